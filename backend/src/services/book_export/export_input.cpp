/*
 * Gathers what an export contains: a title, the sections and the fixed words of the book's
 * language. read_book_export_input converts a prepared JSON value through RecordMembers and stops
 * at the first complaint. collect_export_sections uses such input when given; otherwise it takes
 * the merged book file or joins the chapters, and both of these go through cut_merged_text, so
 * they are split and titled in one way.
 */
#include "services/book_export/export_input.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/json_read.h"
#include "core/text.h"
#include "services/storage/book_folder.h"
#include "services/storage/chapter_files.h"

namespace lf {
namespace {

constexpr std::string_view kChapterBreak = "<!-- chapter-break -->";

AppError complaint(std::string text) { return AppError::invalid_argument(std::move(text)); }

// A record given as an object with named members, or as an array of exactly its member values.
class RecordMembers {
 public:
  // Keeps a reference to the JSON value, which must outlive this object. The order of the names is
  // also the order of the values in the array form.
  RecordMembers(const Json& value, std::vector<std::string_view> names) : value_(value), names_(std::move(names)) {}

  // Must succeed before member is called, since member indexes an array without a check of its
  // own. A section given as ["a", "b", "c"] fails with "invalid length 3, expected struct
  // BookExportSection with 2 elements".
  Status check(std::string_view record_name) const {
    if (value_.is_object()) return {};
    if (value_.is_array()) {
      if (value_.size() == names_.size()) return {};
      return complaint("invalid length " + std::to_string(value_.size()) + ", expected struct " +
                       std::string(record_name) + " with " + std::to_string(names_.size()) + " elements");
    }
    return complaint(invalid_type(value_, "struct " + std::string(record_name)));
  }

  // The pointer leads into the original JSON and is valid only as long as that value. A member set
  // to null counts as present here; the type checks in read_text and read_sequence refuse it.
  Result<const Json*> member(std::size_t index) const {
    if (value_.is_array()) return &value_[index];
    auto found = value_.find(std::string(names_[index]));
    if (found == value_.end()) return complaint("missing field `" + std::string(names_[index]) + "`");
    return &*found;
  }

 private:
  const Json& value_;
  std::vector<std::string_view> names_;
};

Result<std::string> read_text(const RecordMembers& record, std::size_t index) {
  TRY_ASSIGN(const Json* value, record.member(index));
  if (!value->is_string()) return complaint(invalid_type(*value, "a string"));
  return value->get<std::string>();
}

Result<const Json*> read_sequence(const RecordMembers& record, std::size_t index) {
  TRY_ASSIGN(const Json* value, record.member(index));
  if (!value->is_array()) return complaint(invalid_type(*value, "a sequence"));
  return value;
}

Result<BookExportSection> read_section(const Json& value) {
  RecordMembers record(value, {"title", "markdown"});
  TRY(record.check("BookExportSection"));
  BookExportSection section;
  TRY_ASSIGN(section.title, read_text(record, 0));
  TRY_ASSIGN(section.markdown, read_text(record, 1));
  return section;
}

Result<MermaidExportAsset> read_asset(const Json& value) {
  RecordMembers record(value, {"id", "pngBase64"});
  TRY(record.check("MermaidExportAsset"));
  MermaidExportAsset asset;
  TRY_ASSIGN(asset.id, read_text(record, 0));
  TRY_ASSIGN(asset.png_base64, read_text(record, 1));
  return asset;
}

}  // namespace

Result<BookExportInput> read_book_export_input(const Json& value) {
  RecordMembers record(value, {"sections", "mermaidAssets"});
  TRY(record.check("BookExportInput"));
  BookExportInput input;
  // Both members are looked up before either is read, so a missing `sections` is named first.
  TRY_ASSIGN(const Json* sections, read_sequence(record, 0));
  TRY_ASSIGN(const Json* assets, read_sequence(record, 1));
  for (const Json& item : *sections) {
    TRY_ASSIGN(BookExportSection section, read_section(item));
    input.sections.push_back(std::move(section));
  }
  for (const Json& item : *assets) {
    TRY_ASSIGN(MermaidExportAsset asset, read_asset(item));
    input.mermaid_assets.push_back(std::move(asset));
  }
  return input;
}

std::string book_title_from_meta(const std::filesystem::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  // Only an absent title or a failed read becomes "book"; a title that is present but empty is
  // kept.
  return meta ? meta->title.value_or("book") : "book";
}

std::string section_title_from_markdown(std::string_view markdown, std::size_t position, const ExportTexts& texts) {
  std::size_t start = 0;
  while (start <= markdown.size()) {
    std::size_t end = markdown.find('\n', start);
    if (end == std::string_view::npos) end = markdown.size();
    // Trimming first lets an indented heading count, and a bare "#" cannot match because its
    // trailing space is gone. "### Notes" fails both prefixes below, so deeper headings are passed
    // over.
    std::string_view line = trim(markdown.substr(start, end - start));
    for (std::string_view prefix : {"# ", "## "}) {
      if (line.substr(0, prefix.size()) == prefix) return std::string(trim(line.substr(prefix.size())));
    }
    start = end + 1;
  }
  return section_label(texts, position);
}

std::vector<BookExportSection> cut_merged_text(std::string_view text, const ExportTexts& texts) {
  std::vector<BookExportSection> sections;
  std::size_t start = 0;
  // After a marker at the very end, start equals the size: the last piece is empty and the loop
  // breaks.
  while (start <= text.size()) {
    std::size_t marker = text.find(kChapterBreak, start);
    std::size_t end = marker == std::string_view::npos ? text.size() : marker;
    std::string_view piece = trim(text.substr(start, end - start));
    if (!piece.empty()) {
      // The position counts kept sections, so a blank piece uses up no number: with two untitled
      // pieces around a blank one, the labels carry 1 and 2.
      sections.push_back({section_title_from_markdown(piece, sections.size() + 1, texts), std::string(piece)});
    }
    if (marker == std::string_view::npos) break;
    start = marker + kChapterBreak.size();
  }
  return sections;
}

Result<ExportMaterial> collect_export_sections(const std::filesystem::path& book, const BookExportInput* input) {
  // The texts pointer refers to a row of a constant table, so it stays valid after this function
  // returns.
  ExportMaterial material{book_title_from_meta(book), {}, &export_texts_of_book(book)};
  if (input) {
    // Given input decides alone: an empty section list is an error and does not fall back to the
    // book's files.
    if (input->sections.empty()) return AppError::message(std::string(kNothingToExport));
    material.sections = input->sections;
    return material;
  }

  const std::filesystem::path merged = book / kFullBookFile;
  if (regular_file_exists(merged)) {
    TRY_ASSIGN(std::string text, read_file_bytes(merged));
    if (!is_valid_utf8(text)) {
      return AppError::io(path_to_text(merged) + ": stream did not contain valid UTF-8");
    }
    material.sections = cut_merged_text(text, *material.texts);
  } else {
    TRY_ASSIGN(std::vector<LoadedChapter> chapters, load_book_chapters(book));
    std::string joined;
    for (const LoadedChapter& chapter : chapters) {
      // This literal must contain kChapterBreak exactly, or cut_merged_text would return all
      // chapters as one section. The heading added next gives each chapter its section title and
      // also means that joined is empty only before the first chapter.
      if (!joined.empty()) joined += "\n\n<!-- chapter-break -->\n\n";
      joined += "## " + chapter_heading(*material.texts, chapter.order, chapter.title) + "\n\n" + chapter.content;
    }
    material.sections = cut_merged_text(joined, *material.texts);
  }
  if (material.sections.empty()) return AppError::message(std::string(kNothingToExport));
  return material;
}

}  // namespace lf
