/*
 * Checks that the owning handles around libzip objects release them exactly when libzip has not
 * taken them over. One test drops an archive unclosed, closes another and reads it back; the other
 * copies and moves a reference-counted source. When a libzip call succeeds in taking over a
 * handle, release() has to follow, or the owner would free the object a second time.
 */
#include "services/book_export/zip_handles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Opens a new archive at `path` with one stored entry "a.txt" holding `text`.
ZipArchive archive_with_one_entry(const fs::path& path, const std::string& text) {
  int error = 0;
  ZipArchive archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error));
  EXPECT_NE(archive, nullptr) << "zip error " << error;
  if (!archive) return archive;
  // The last argument 0 means libzip does not take over the buffer, so `text` has to outlive the
  // close that reads it.
  ZipSource source(zip_source_buffer(archive.get(), text.data(), text.size(), 0));
  EXPECT_NE(source, nullptr);
  // zip_file_add owns the source only when it succeeds and returns an index of 0 or more. After a
  // failure the handle still has to free it.
  if (source && zip_file_add(archive.get(), "a.txt", source.get(), ZIP_FL_ENC_UTF_8) >= 0) (void)source.release();
  EXPECT_EQ(source, nullptr) << "the archive took the source";
  return archive;
}

TEST(ZipHandlesTest, AnArchiveDroppedWithoutCloseWritesNothingAndAClosedOneReadsBack) {
  testing::TempDir dir;
  const std::string text = "owned bytes";
  { ZipArchive dropped = archive_with_one_entry(dir / "dropped.zip", text); }
  EXPECT_FALSE(fs::exists(dir / "dropped.zip")) << "an owner discards what was never closed";

  ZipArchive written = archive_with_one_entry(dir / "written.zip", text);
  // A successful close writes the file and frees the archive, hence the release below. After a
  // failed close the archive is still owned here.
  ASSERT_EQ(zip_close(written.get()), 0);
  (void)written.release();
  ASSERT_TRUE(fs::exists(dir / "written.zip"));

  int error = 0;
  ZipArchive reading(zip_open((dir / "written.zip").c_str(), ZIP_RDONLY, &error));
  ASSERT_NE(reading, nullptr);
  ZipFile file(zip_fopen(reading.get(), "a.txt", 0));
  ASSERT_NE(file, nullptr);
  std::string back(text.size(), '\0');
  EXPECT_EQ(zip_fread(file.get(), back.data(), back.size()), static_cast<zip_int64_t>(text.size()));
  EXPECT_EQ(back, text);
}

TEST(ZipHandlesTest, SharedReferencesKeepTheObjectUntilTheLastOneGoes) {
  using SharedSource = CRef<zip_source_t, zip_source_keep, zip_source_free>;
  const std::string text = "shared";
  ZipError error;
  // Declared outside the block so that it outlives both other owners.
  SharedSource kept;
  {
    SharedSource first = SharedSource::adopt(zip_source_buffer_create(text.data(), text.size(), 0, error.get()));
    ASSERT_TRUE(first);
    SharedSource copy = first;  // a reference of its own
    kept = copy;
    EXPECT_EQ(kept.get(), first.get());
  }
  // Both owners above are gone; the source is still whole (a use after free shows under ASan).
  ASSERT_EQ(zip_source_open(kept.get()), 0);
  std::string back(text.size(), '\0');
  EXPECT_EQ(zip_source_read(kept.get(), back.data(), back.size()), static_cast<zip_int64_t>(text.size()));
  zip_source_close(kept.get());
  EXPECT_EQ(back, text);

  SharedSource moved = std::move(kept);
  EXPECT_FALSE(kept) << "a moved-from owner holds nothing";  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace lf
