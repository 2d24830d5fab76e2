/*
 * Opens a ZIP package read-only with libzip and copies each entry's name, compression method and
 * unpacked bytes into memory, reporting trouble as non-fatal failures of the running test.
 */
#include "support/zip_entries.h"

#include <gtest/gtest.h>

#include "services/book_export/zip_handles.h"

namespace lf::testing {

std::vector<ZipEntryInfo> read_zip_entries(const std::filesystem::path& path) {
  std::vector<ZipEntryInfo> entries;
  int error = 0;
  ZipArchive archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
  EXPECT_NE(archive, nullptr) << "cannot open " << path;
  // EXPECT_NE records the failure but does not leave the function, so a null archive must return
  // here before libzip is handed it.
  if (!archive) return entries;
  for (zip_int64_t index = 0; index < zip_get_num_entries(archive.get(), 0); ++index) {
    auto position = static_cast<zip_uint64_t>(index);
    zip_stat_t stat;
    zip_stat_index(archive.get(), position, 0, &stat);
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    ZipFile file(zip_fopen_index(archive.get(), position, 0));
    EXPECT_NE(file, nullptr) << stat.name;
    if (file) {
      EXPECT_EQ(zip_fread(file.get(), bytes.data(), bytes.size()), static_cast<zip_int64_t>(stat.size)) << stat.name;
    }
    entries.push_back({stat.name, stat.comp_method, bytes});
  }
  return entries;
}

}  // namespace lf::testing
