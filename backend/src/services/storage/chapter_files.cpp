#include "services/storage/chapter_files.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "core/file_stamp.h"
#include "core/file_descriptor.h"
#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/storage/book_folder.h"
#include "services/storage/book_memory.h"

namespace lf {

namespace fs = std::filesystem;

Json write_chapter_list(const std::vector<LoadedChapter>& chapters) {
  Json out = Json::array();
  for (const LoadedChapter& chapter : chapters) out.push_back(to_json(chapter));
  return out;
}

std::string slugify_title(std::string_view title) {
  std::string slug;
  for (std::size_t pos = 0; pos < title.size();) {
    char32_t c = next_code_point(title, pos);
    if (c >= 'A' && c <= 'Z') {
      slug.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug.push_back(static_cast<char>(c));
    } else if (is_unicode_white_space(c) || c == '-' || c == '_') {
      if (!slug.empty() && slug.back() != '-') slug.push_back('-');
    }
  }
  std::size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return {};
  slug = slug.substr(first, slug.find_last_not_of('-') - first + 1);
  if (slug.size() > 40) slug.resize(40);
  return slug;
}

std::string chapter_file_name(std::uint32_t order, std::string_view title) {
  std::string number = std::to_string(order);
  if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
  return number + "-" + slugify_title(title) + ".md";
}

namespace {

// The number before the first "-" of a file name, or 0 when it is not an unsigned 32-bit number.
std::uint32_t order_from_name(std::string_view name) {
  std::string_view head = name.substr(0, name.find('-'));
  if (!head.empty() && head.front() == '+') head.remove_prefix(1);
  std::uint32_t order = 0;
  auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), order);
  if (head.empty() || error != std::errc() || end != head.data() + head.size()) return 0;
  return order;
}

std::string stem_of(std::string name) {
  while (name.size() >= 3 && name.compare(name.size() - 3, 3, ".md") == 0) name.resize(name.size() - 3);
  return name;
}

// The outline chapter's id and title by order: for each order, the first chapter with that order
// whose key is a text.
struct OutlineNames {
  std::unordered_map<std::uint32_t, std::string> ids, titles;
};

OutlineNames outline_names(const BookOutline& outline) {
  OutlineNames names;
  if (!outline.chapters) return names;
  for (const OutlineChapter& chapter : *outline.chapters) {
    if (!chapter.order || *chapter.order > UINT32_MAX) continue;  // matches no file's order
    auto order = static_cast<std::uint32_t>(*chapter.order);
    if (chapter.id) names.ids.try_emplace(order, *chapter.id);
    if (chapter.title) names.titles.try_emplace(order, *chapter.title);
  }
  return names;
}

}  // namespace

std::vector<ChapterFileEntry> list_book_chapter_files(const fs::path& book) {
  Result<BookOutline> outline = read_book_outline_file(book);
  return list_book_chapter_files(book, outline ? *outline : BookOutline{});
}

std::vector<ChapterFileEntry> list_book_chapter_files(const fs::path& book, const BookOutline& outline) {
  std::vector<ChapterFileEntry> chapters;
  fs::path folder = book / kChaptersFolder;
  FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.get() < 0) return chapters;
  DIR* listing = ::fdopendir(folder_fd.get());
  if (!listing) return chapters;
  folder_fd.release();  // the listing owns it now
  // Each entry is examined relative to the open folder: one short lookup per chapter file.
  std::vector<std::pair<std::string, FileStamp>> files;
  while (const dirent* entry = ::readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name.size() < 3 || name.substr(name.size() - 3) != ".md") continue;
    // Links are not followed: a chapter is a regular file of the folder itself.
    std::optional<FileStamp> stamp = regular_file_stamp_at(::dirfd(listing), entry->d_name);
    if (stamp) files.emplace_back(std::string(name), *stamp);
  }
  ::closedir(listing);
  // Listed by name first so that chapters of equal order come out in a stable order.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  OutlineNames names = outline_names(outline);
  chapters.reserve(files.size());
  for (auto& [native_name, stamp] : files) {
    std::string name = utf8_lossy(native_name);
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".md") != 0) continue;
    fs::path path = folder / native_name;
    ChapterFileEntry chapter;
    chapter.order = order_from_name(name);
    std::string stem = stem_of(name);
    auto title = names.titles.find(chapter.order);
    chapter.title = title != names.titles.end() ? title->second : stem;
    auto id = names.ids.find(chapter.order);
    chapter.id = id != names.ids.end() ? id->second : stem;
    chapter.file_name = std::move(name);
    chapter.path = std::move(path);
    chapter.stamp = stamp;
    chapters.push_back(std::move(chapter));
  }
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const ChapterFileEntry& a, const ChapterFileEntry& b) { return a.order < b.order; });
  return chapters;
}

Result<std::string> read_chapter_file(const ChapterFileEntry& entry) {
  // The failure names the chapter file, so a reader can tell which file of the book is damaged.
  Result<std::string> read = read_file_bytes(entry.path);
  if (!read) return AppError::io(read.error().detail + " (" + path_to_text(entry.path) + ")");
  if (!is_valid_utf8(*read)) return AppError::io("stream did not contain valid UTF-8 (" + path_to_text(entry.path) + ")");
  return read;
}

namespace {

// Whether each chapter file read lately was blank, by its stamp at the time: a writing run counts
// its book's chapters after every save, and only the files whose stamps changed are read again.
class ChapterCensus {
 public:
  std::optional<bool> blank(const fs::path& file, const FileStamp& stamp) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = files_.find(file.native());
    if (found == files_.end() || found->second.stamp != stamp || !stamp_settled(stamp, found->second.read_at_ns)) {
      return std::nullopt;
    }
    return found->second.blank;
  }
  void record(const fs::path& file, const FileStamp& stamp, std::int64_t read_at_ns, bool blank) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (files_.size() >= kFilesKept) files_.clear();
    files_.insert_or_assign(file.native(), Seen{stamp, read_at_ns, blank});
  }

 private:
  struct Seen {
    FileStamp stamp;
    std::int64_t read_at_ns = 0;
    bool blank = false;
  };
  static constexpr std::size_t kFilesKept = 20000;
  std::mutex mutex_;
  std::unordered_map<std::string, Seen> files_;
};

ChapterCensus& chapter_census() {
  static ChapterCensus census;
  return census;
}

}  // namespace

Result<std::size_t> count_book_chapters(const fs::path& book) {
  return count_listed_chapters(list_book_chapter_files(book, BookOutline{}));
}

Result<std::size_t> count_listed_chapters(const std::vector<ChapterFileEntry>& listed) {
  std::size_t count = 0;
  for (const ChapterFileEntry& entry : listed) {
    std::optional<bool> blank = chapter_census().blank(entry.path, entry.stamp);
    if (!blank) {
      const std::int64_t read_at = wall_clock_ns();
      TRY_ASSIGN(std::string content, read_chapter_file(entry));
      blank = is_blank(content);
      chapter_census().record(entry.path, entry.stamp, read_at, *blank);
    }
    if (!*blank) ++count;
  }
  return count;
}

namespace {

// A chapter file's content as a load read it, with the file's stamp as listed before the read.
struct ReadChapter {
  FileStamp stamp;
  std::int64_t read_at_ns = 0;
  std::string content;
};
using ReadChapters = std::unordered_map<std::string, ReadChapter>;  // by file name

// What the last load of each of a few books read: a writing run reloads its book after every save,
// and only the chapter files whose stamps changed since are read again.
BookMemory<ReadChapters>& chapter_memory() {
  static BookMemory<ReadChapters> memory;
  return memory;
}

}  // namespace

Result<std::vector<LoadedChapter>> load_book_chapters(const fs::path& book) {
  ReadChapters previous = chapter_memory().take(book).value_or(ReadChapters{});
  ReadChapters read;
  std::vector<LoadedChapter> chapters;
  for (ChapterFileEntry& entry : list_book_chapter_files(book)) {
    auto found = previous.find(entry.file_name);
    ReadChapter chapter;
    if (found != previous.end() && found->second.stamp == entry.stamp &&
        stamp_settled(entry.stamp, found->second.read_at_ns)) {
      chapter = std::move(found->second);
    } else {
      chapter = {entry.stamp, wall_clock_ns(), {}};
      TRY_ASSIGN(chapter.content, read_chapter_file(entry));
    }
    if (!is_blank(chapter.content)) {
      chapters.push_back({std::move(entry.id), entry.order, std::move(entry.title), entry.file_name, chapter.content});
    }
    read.insert_or_assign(std::move(entry.file_name), std::move(chapter));
  }
  chapter_memory().keep(book, std::move(read));
  return chapters;
}

}  // namespace lf
