#pragma once

#include <zip.h>

#include <string>

#include "core/c_owner.h"

namespace lf {

// Owners of libzip's handles. An archive that is still owned when it goes out of scope is
// discarded: only an explicit, successful zip_close (then `release()`) writes it.
using ZipArchive = COwner<zip_t, zip_discard>;
using ZipSource = COwner<zip_source_t, zip_source_free>;
using ZipFile = COwner<zip_file_t, zip_fclose>;

// A zip_error_t, initialised on construction and finished on destruction.
class ZipError {
 public:
  ZipError() { zip_error_init(&error_); }
  ~ZipError() { zip_error_fini(&error_); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;

  zip_error_t* get() { return &error_; }
  std::string text() { return zip_error_strerror(&error_); }

 private:
  zip_error_t error_;
};

}  // namespace lf
