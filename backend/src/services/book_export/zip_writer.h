#pragma once

#include <string>
#include <vector>

#include "core/result.h"

namespace lf {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool stored = false;  // written without compression (the EPUB's mimetype); deflated otherwise
};

// A ZIP archive built in memory, entries in the given order. A failure is a plain description
// "could not create file '{name}' in epub: {cause}" or "error writing zip file: {cause}".
Result<std::string> build_zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace lf
