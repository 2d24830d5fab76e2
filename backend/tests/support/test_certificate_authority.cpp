/*
 * Makes a throwaway certificate authority and a server certificate with the openssl program, for
 * tests that speak TLS. The constructor writes the extension file, then runs three commands: a
 * self-signed authority, a key with a signing request for the server, and the signature on that
 * request. One static instance keeps the folder until the process exits, so callers share its
 * paths and should check ready() before using them.
 */
#include "support/test_certificate_authority.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hash.h"
#include "core/process.h"
#include "support/test_support.h"

namespace lf::testing {

namespace {

namespace fs = std::filesystem;

bool run_openssl(const std::vector<std::string>& arguments) {
  ProcessSpec spec;
  spec.argv.push_back("openssl");
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  Result<ProcessOutput> output = run_process(spec);
  // Without an output the program never ran, so there is error text to show only in the second
  // case.
  if (!output || !output->success()) {
    ADD_FAILURE() << "openssl " << arguments.front() << " failed: " << (output ? output->stderr_text : "not started");
    return false;
  }
  return true;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority()
    : folder_(fs::temp_directory_path() / ("lanternfly-test-ca-" + uuid_v4())) {
  fs::create_directories(folder_);
  // The keys are written without a passphrase (-nodes), so the folder is closed to other users
  // before any key is created.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
  ca_file_ = folder_ / "ca.pem";
  server_certificate_ = folder_ / "server.pem";
  server_key_ = folder_ / "server.key";
  const fs::path ca_key = folder_ / "ca.key";
  const fs::path request = folder_ / "server.csr";
  const fs::path extensions = folder_ / "server.ext";
  write_text(extensions,
             "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n"
             "basicConstraints=critical,CA:FALSE\n"
             "keyUsage=critical,digitalSignature\n"
             "extendedKeyUsage=serverAuth\n");
  // The chain stops at the first failure, since the signing command needs the files of the two
  // before it.
  ready_ = run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-keyout", ca_key.string(), "-out", ca_file_.string(), "-days", "2", "-subj",
                        "/CN=Lanternfly Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
           run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        server_key_.string(), "-out", request.string(), "-subj", "/CN=127.0.0.1"}) &&
           run_openssl({"x509", "-req", "-in", request.string(), "-CA", ca_file_.string(), "-CAkey", ca_key.string(),
                        "-CAcreateserial", "-out", server_certificate_.string(), "-days", "2", "-extfile",
                        extensions.string()});
  // The authority's key is no longer needed once the server certificate is signed.
  std::error_code ignored;
  fs::remove(ca_key, ignored);
}

TestCertificateAuthority::~TestCertificateAuthority() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

const TestCertificateAuthority& test_certificate_authority() {
  // Built once even when several threads ask at the same moment; its destructor removes the folder
  // at normal process exit.
  static const TestCertificateAuthority authority;
  return authority;
}

}  // namespace lf::testing
