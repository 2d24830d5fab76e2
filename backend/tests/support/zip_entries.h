#pragma once

// The entries of a written ZIP package (an exported EPUB), read whole for a test to look at.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lf::testing {

struct ZipEntryInfo {
  std::string name;
  std::uint16_t method = 0;  // the compression method the entry was stored with
  std::string bytes;
};

// Every entry in package order; a package that cannot be opened fails the running test and gives none.
std::vector<ZipEntryInfo> read_zip_entries(const std::filesystem::path& path);

}  // namespace lf::testing
