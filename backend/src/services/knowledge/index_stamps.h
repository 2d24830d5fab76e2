#pragma once

// The stamps file beside the knowledge index (`index-stamps.json`): what the last build read, so
// that the next one reads again only the chapter and source files whose stamps changed. It grows
// with the book and is written after every save, so it is written and read in its written layout
// directly; the general JSON reader takes any other layout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_stamp.h"

namespace lf {

// A source file the build read, by its path key.
struct StampedFile {
  std::string path;
  FileStamp stamp;
};

// A chapter file the build read: the names the outline gave it and how many facts it gave, which
// are its share of the fact map (the chapters are in loader order).
struct StampedChapter {
  std::string file;
  std::string id;
  std::string title;
  std::uint64_t fact_count = 0;
  std::optional<FileStamp> stamp;
};

struct IndexStamps {
  std::optional<std::string> source;  // the source folder the build indexed
  std::int64_t built_at_ns = 0;       // taken before any stamp
  std::vector<StampedFile> files;
  std::vector<StampedChapter> chapters;
};

// The file's text: pretty JSON with two-space indentation and no final line break, members in the
// order version (2), source, builtAtNs, files, chapters; a file's members path, size, mtimeNs,
// inode; a chapter's file, id, title, factCount, then its stamp's three when it has one.
std::string index_stamps_text(const IndexStamps& stamps);

// A stamps file's text; nothing when it is not such a file. A list holding an entry that is not
// as written is read as empty, as is a missing `chapters`: nothing of it is trusted.
std::optional<IndexStamps> parse_index_stamps(std::string_view text);

}  // namespace lf
