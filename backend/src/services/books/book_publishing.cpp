/*
 * Publishes a book's merged text as a dated Markdown file in its source tree and records it in an
 * index beside the copies. publish_book_copy prepares the folder, takes a lock for it, reads the
 * index, picks a file name from it, writes the copy and then the new index. The name depends on
 * the entries read, so these steps must stay in this order under one lock. Failures give no path
 * rather than an error, and an index that cannot be read is left untouched while the copy is still
 * written.
 */
#include "services/books/book_publishing.h"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <system_error>

#include "core/file_lock.h"
#include "core/fs.h"
#include "core/hash.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/books/book_publishing.records.h"
#include "services/source/source_paths.h"
#include "services/storage/chapter_files.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexFile = "index.json";

// Creates `.lanternfly/books` under the canonical root without following any link found there.
Result<fs::path> prepare_publish_folder(const fs::path& source_root) {
  std::error_code error;
  // The source root itself may be reached through a link, which is resolved here; only the two
  // folders below it must be real directories.
  fs::path root = fs::canonical(source_root, error);
  if (error) return AppError::io(error);
  fs::path folder = root;
  for (const char* part : {".lanternfly", "books"}) {
    folder /= part;
    struct stat info {};
    // lstat reports the link itself and not its target, so even a dangling link is seen here and
    // refused below instead of being taken for a missing folder.
    if (::lstat(folder.c_str(), &info) != 0) {
      if (errno != ENOENT) return AppError::io_errno(errno);
      // EEXIST means something created the name since the lstat above. That is accepted, and the
      // second lstat finds out what is there now.
      if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return AppError::io_errno(errno);
      if (::lstat(folder.c_str(), &info) != 0) return AppError::io_errno(errno);
    }
    if (S_ISLNK(info.st_mode)) return AppError::io(path_to_text(folder) + " is a symbolic link");
    if (!S_ISDIR(info.st_mode)) return AppError::io(path_to_text(folder) + " is not a directory");
  }
  fs::path canonical = fs::canonical(folder, error);
  if (error) return AppError::io(error);
  // The loop looked at each part by name and at different moments, so the fully resolved path is
  // compared with the root once more.
  if (!lies_inside_lexically(canonical, root))
    return AppError::io(path_to_text(canonical) + " lies outside the source folder").with_code(AppError::Code::InvalidArgument);
  return canonical;
}

// The index's entries, or nothing when index.json exists but must be left alone.
std::optional<std::vector<PublishedBookEntry>> read_index(const fs::path& index) {
  struct stat info {};
  if (::lstat(index.c_str(), &info) != 0) {
    // A missing index is an empty list, which lets the first publication create it. Every other
    // problem gives nullopt, which tells the caller not to write the file.
    if (errno == ENOENT) return std::vector<PublishedBookEntry>{};
    std::cerr << "Not updating " << path_to_text(index) << ": " << describe_os_error(errno) << "\n";
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    std::cerr << "Not updating " << path_to_text(index) << ": not a regular file\n";
    return std::nullopt;
  }
  Result<Json> entries = read_json_file(index);
  if (!entries) {
    std::cerr << "Not updating " << path_to_text(index) << ": " << app_error_display(entries.error()) << "\n";
    return std::nullopt;
  }
  if (!entries->is_array()) {
    std::cerr << "Not updating " << path_to_text(index) << ": it does not hold a JSON array\n";
    return std::nullopt;
  }
  std::vector<PublishedBookEntry> read;
  read.reserve(entries->size());
  for (const Json& entry : *entries) read.push_back(read_published_book_entry(entry));
  return read;
}

bool is_entry_of(const PublishedBookEntry& entry, const std::string& id) { return entry.id == id; }

// "<stem>.md" or "<stem>-<n>.md": the names one book may take on one day.
bool is_name_of_stem(const std::string& name, const std::string& stem) {
  if (name == stem + ".md") return true;
  // The shortest numbered name adds five characters to the stem: a dash, one digit and ".md". With
  // stem "s", "s-.md" has 5 characters and is refused, while "s-2.md" has 6 and leaves "2" as the
  // number.
  if (name.size() <= stem.size() + 4 || name.compare(0, stem.size() + 1, stem + "-") != 0) return false;
  if (name.compare(name.size() - 3, 3, ".md") != 0) return false;
  std::string_view number(name.data() + stem.size() + 1, name.size() - stem.size() - 4);
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Today's name for this book: its own entry's name when it already published today, else the
// first name of the day that no other book's entry holds.
std::string choose_file_name(const std::string& stem, const std::string& id,
                             const std::vector<PublishedBookEntry>* entries) {
  if (!entries) return stem + ".md";
  auto taken_by_other = [&](const std::string& name) {
    for (const PublishedBookEntry& entry : *entries) {
      if (!is_entry_of(entry, id) && entry.file_name == name) return true;
    }
    return false;
  };
  for (const PublishedBookEntry& entry : *entries) {
    if (!is_entry_of(entry, id)) continue;
    std::string own = entry.file_name.value_or("");
    // Publishing again on the same day overwrites the book's own copy. An entry from another day
    // carries another date in its name, fails the stem test and leads to a new file, so the older
    // copy stays.
    if (is_name_of_stem(own, stem) && !taken_by_other(own)) return own;
  }
  std::string name = stem + ".md";
  // Numbering starts at 2: if another book holds "s.md", this one gets "s-2.md", then "s-3.md".
  // The loop ends because the entries are finite.
  for (int suffix = 2; taken_by_other(name); ++suffix) name = stem + "-" + std::to_string(suffix) + ".md";
  return name;
}

}  // namespace

std::optional<fs::path> publish_book_copy(const fs::path& source_root, const BookMeta& meta, std::string_view text,
                                          const fs::path& lock_folder) {
  Result<fs::path> folder = prepare_publish_folder(source_root);
  if (!folder) {
    std::cerr << "Failed to create .lanternfly/books in project: " << folder.error().detail << "\n";
    return std::nullopt;
  }
  // The lock's name comes from a hash of the canonical folder, so different spellings of one
  // source path meet at the same lock. It is held until return, covering the index from reading to
  // writing.
  Result<FileLock> index_lock =
      FileLock::exclusive(lock_folder / (".publish-" + sha256_hex(path_to_text(*folder)).substr(0, 16) + ".lock"));
  if (!index_lock) {
    std::cerr << "Not publishing into " << path_to_text(*folder) << ": " << app_error_display(index_lock.error())
              << "\n";
    return std::nullopt;
  }

  std::string id = meta.id.value_or("");
  std::string title = meta.title.value_or("book");
  std::string now = now_rfc3339();
  // Cuts year, month and day out of the "YYYY-MM-DD" start of the timestamp, which gives YYYYMMDD.
  std::string date = now.substr(0, 4) + now.substr(5, 2) + now.substr(8, 2);  // UTC, from the same instant
  std::string stem = slugify_title(title) + "_" + date;

  fs::path index = *folder / kIndexFile;
  std::optional<std::vector<PublishedBookEntry>> entries = read_index(index);
  std::string name = choose_file_name(stem, id, entries ? &*entries : nullptr);
  fs::path copy = *folder / name;
  // The copy is written before the index, so a failure here leaves the index without an entry for
  // a file that was not written.
  if (!write_file_atomic(copy, text)) return std::nullopt;
  if (!entries) return copy;

  // Drops every old entry of this book and appends one new entry, so duplicates shrink to one and
  // the book moves to the end of the list.
  Json kept = Json::array();
  for (const PublishedBookEntry& entry : *entries) {
    if (!is_entry_of(entry, id)) kept.push_back(to_json(entry));
  }
  PublishedBookEntry entry;
  entry.file_name = name;
  entry.id = id;
  entry.source_hash = meta.source_hash.value_or("");
  entry.title = title;
  entry.updated_at = now;
  kept.push_back(to_json(entry));
  (void)write_json_pretty(index, sort_keys(kept));  // a failed index write does not undo the copy
  return copy;
}

}  // namespace lf
