#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lf {

// The fixed words an exported book carries besides what the model and the user wrote: chapter
// headings of the merged book, section labels, the inference label, diagram alt texts, the
// watermark and the print document's cover and contents. One table per book language, so that a
// book is exported in the language it was written in.
struct ExportTexts {
  std::string_view language;         // the book language these texts belong to ("en-US")
  std::string_view chapter_number;   // "Chapter {}" — the chapter heading without its title
  std::string_view title_separator;  // between the chapter number and the title (": ")
  bool separator_without_title;      // whether a blank title still gets the separator
  std::string_view section_number;   // "Section {}" — a section without a heading line
  std::string_view inference_label;  // "[INFERENCE]" is replaced by this, in strong emphasis
  std::string_view diagram_alt;      // alt text of a diagram image
  std::string_view generated_book;   // "AI-generated book", after "Lanternfly · "
  std::string_view full_export;      // "Full export", the watermark's last part
  std::string_view section_count;    // the print cover's count of sections, "{}" the number
  std::string_view contents_title;   // the print document's table of contents
  std::string_view navigation_title; // the EPUB's navigation page and its contents entry
};

// "{}" in `pattern` filled with `number` in decimal.
std::string fill_number(std::string_view pattern, std::size_t number);

// The heading line text of a chapter in the merged book, without the leading "## ".
std::string chapter_heading(const ExportTexts& texts, std::size_t order, std::string_view title);

// The title of a section that has no heading line, `position` counted from 1.
std::string section_label(const ExportTexts& texts, std::size_t position);

// The watermark's words after "Lanternfly": "· AI-generated book · Full export" without markup.
std::string watermark_text(const ExportTexts& texts);

// The texts of a book language: a blank or missing tag is Simplified Chinese (a book written
// before the language was stored); any other tag goes to the nearest of the ten book languages
// by its prefix, and English where none fits.
const ExportTexts& export_texts(std::string_view book_language);

// The texts of the book in this folder, from meta.json's `bookLanguage` (Simplified Chinese when
// meta.json or its member is missing or unreadable).
const ExportTexts& export_texts_of_book(const std::filesystem::path& book);

}  // namespace lf
