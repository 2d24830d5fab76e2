#include "services/storage/chapter_files.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const LoadedChapter& chapter) {
  Json out = Json::object();
  out["id"] = chapter.id;
  out["order"] = chapter.order;
  out["title"] = chapter.title;
  out["fileName"] = chapter.file_name;
  out["content"] = chapter.content;
  return out;
}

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

// The text value of `key` in the first outline chapter with this order whose `key` is a text.
std::optional<std::string> outline_text(const Json* outline, std::uint32_t order, const char* key) {
  if (!outline || !outline->is_object()) return std::nullopt;
  auto chapters = outline->find("chapters");
  if (chapters == outline->end() || !chapters->is_array()) return std::nullopt;
  for (const Json& chapter : *chapters) {
    if (!chapter.is_object()) continue;
    auto entry_order = chapter.find("order");
    if (entry_order == chapter.end() || !entry_order->is_number_integer()) continue;
    if (entry_order->is_number_unsigned() ? entry_order->get<std::uint64_t>() != order
                                          : entry_order->get<std::int64_t>() != static_cast<std::int64_t>(order)) {
      continue;
    }
    auto value = chapter.find(key);
    if (value != chapter.end() && value->is_string()) return value->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

Result<std::vector<LoadedChapter>> load_book_chapters(const fs::path& book) {
  std::vector<LoadedChapter> chapters;
  fs::path folder = book / kChaptersFolder;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return chapters;

  // Listed by name first so that chapters of equal order come out in a stable order.
  std::vector<fs::directory_entry> entries;
  for (auto it = fs::begin(listing); it != fs::end(listing); it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
    return a.path().filename().native() < b.path().filename().native();
  });

  Result<Json> outline_file = read_json_file(book / kOutlineFile);
  const Json* outline = outline_file ? &*outline_file : nullptr;

  for (const fs::directory_entry& entry : entries) {
    // Links are not followed: a chapter is a regular file of the folder itself.
    std::error_code status_error;
    if (entry.symlink_status(status_error).type() != fs::file_type::regular || status_error) continue;
    std::string name = path_to_text(entry.path().filename());
    if (name.size() < 3 || name.compare(name.size() - 3, 3, ".md") != 0) continue;
    // The failure names the chapter file, so a reader can tell which file of the book is damaged.
    Result<std::string> read = read_file_bytes(entry.path());
    if (!read) return AppError::io(read.error().detail + " (" + path_to_text(entry.path()) + ")");
    std::string content = std::move(*read);
    if (!is_valid_utf8(content)) return AppError::io("stream did not contain valid UTF-8 (" + path_to_text(entry.path()) + ")");
    if (is_blank(content)) continue;
    LoadedChapter chapter;
    chapter.order = order_from_name(name);
    std::string stem = stem_of(name);
    chapter.title = outline_text(outline, chapter.order, "title").value_or(stem);
    chapter.id = outline_text(outline, chapter.order, "id").value_or(stem);
    chapter.file_name = std::move(name);
    chapter.content = std::move(content);
    chapters.push_back(std::move(chapter));
  }
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const LoadedChapter& a, const LoadedChapter& b) { return a.order < b.order; });
  return chapters;
}

}  // namespace lf
