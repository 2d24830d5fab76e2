#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "services/storage/book_folder.records.h"

namespace lf {

// Publishes a merged book into the source tree it explains: a dated copy in
// <source>/.lanternfly/books and an entry in that folder's index.json (one entry per book id).
//
// The source tree may be an untrusted clone, so nothing here follows a link the tree provides:
// `.lanternfly` and `.lanternfly/books` must be real folders (a link or a file there skips
// publishing with one standard-error line), the folder must lie inside the canonical source root,
// and files are replaced by renaming a temporary file over them. An index.json that cannot be read
// or holds no array is left untouched. Two books with the same title on the same day get distinct
// file names. Never fails; the published file's path is returned when the copy was written.
//
// Books of one project are merged on their own queues, in this process or another, so the index's
// read-change-write holds a lock kept in `lock_folder` (inside the data directory, never the
// source tree), one per publish folder: no book's entry is lost to another's update.
std::optional<std::filesystem::path> publish_book_copy(const std::filesystem::path& source_root, const BookMeta& meta,
                                                       std::string_view text, const std::filesystem::path& lock_folder);

}  // namespace lf
