#pragma once

#include <filesystem>

namespace lf::testing {

// A certificate authority made for this test process with OpenSSL, and a server certificate it
// signed for 127.0.0.1, ::1 and localhost. Keys live in a temporary folder for the life of the
// process only; nothing of it is committed or trusted outside the tests that name `ca_file`.
class TestCertificateAuthority {
 public:
  ~TestCertificateAuthority();
  TestCertificateAuthority(const TestCertificateAuthority&) = delete;
  TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;
  const std::filesystem::path& ca_file() const { return ca_file_; }
  const std::filesystem::path& server_certificate_file() const { return server_certificate_; }
  const std::filesystem::path& server_key_file() const { return server_key_; }
  bool ready() const { return ready_; }

 private:
  friend const TestCertificateAuthority& test_certificate_authority();
  TestCertificateAuthority();
  std::filesystem::path folder_;
  std::filesystem::path ca_file_;
  std::filesystem::path server_certificate_;
  std::filesystem::path server_key_;
  bool ready_ = false;
};

// Made on first use, once per test process; `ready()` is false (and the failure was reported to
// the test) when OpenSSL could not make it.
const TestCertificateAuthority& test_certificate_authority();

}  // namespace lf::testing
