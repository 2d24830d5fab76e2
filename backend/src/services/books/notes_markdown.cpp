/*
 * Renders a book's notes as one Markdown string: a title and summary header, then a section per
 * chapter title holding that group's numbered notes. The exporting function loads the notes, takes
 * the current time and hands both to the renderer, which reads no clock or disk itself, so equal
 * arguments give equal text.
 */
#include "services/books/notes_markdown.h"

#include <chrono>
#include <map>

#include "core/text.h"

namespace lf {

namespace {

constexpr std::string_view kUngroupedChapter = "未分类章节";
constexpr std::string_view kDefaultBookTitle = "Lanternfly 书籍";

// "2026-01-02 03:04:05 UTC", cut from the RFC 3339 text of the same instant.
std::string export_time_text(SystemTime time) {
  std::string stamp = format_rfc3339(time);
  // The slices drop the "T" at index 10 and whatever follows the seconds, such as a fraction or
  // zone suffix.
  return stamp.substr(0, 10) + " " + stamp.substr(11, 8) + " UTC";
}

// Every line of the quote becomes a block-quote line.
std::string block_quoted(std::string_view quote) { return replace_all(trim(quote), "\n", "\n> "); }

}  // namespace

std::string notes_markdown(const std::vector<BookNote>& notes, std::string_view book_title, SystemTime exported_at) {
  std::string_view title = trim(book_title);
  if (title.empty()) title = kDefaultBookTitle;

  std::string out;
  out += "# 《" + std::string(title) + "》个人阅读笔记\n\n";
  out += "> 导出时间：" + export_time_text(exported_at) + " · 全书共 " + std::to_string(notes.size()) + " 条笔记\n\n";
  out += "---\n\n";
  if (notes.empty()) {
    out += "*暂无阅读笔记。*\n";
    return out;
  }

  // std::string compares by unsigned bytes, which is the byte order of the UTF-8 titles.
  std::map<std::string, std::vector<const BookNote*>> groups;
  for (const BookNote& note : notes) {
    // Notes with a blank title share one group, which sorts among the others by its bytes instead
    // of going last.
    std::string group = is_blank(note.chapter_title) ? std::string(kUngroupedChapter) : note.chapter_title;
    groups[group].push_back(&note);
  }
  for (const auto& [group, members] : groups) {
    out += "## " + group + "\n\n";
    std::size_t number = 0;
    for (const BookNote* note : members) {
      out += "### 批注 #" + std::to_string(++number) + "\n\n";
      // The literal supplies the marker for the quote's first line and block_quoted adds the later
      // ones: "a\nb" comes out as "> a\n> b".
      if (!is_blank(note->quote)) out += "> 📖 原文：\n> " + block_quoted(note->quote) + "\n\n";
      out += "**💭 我的心得**：\n\n" + std::string(trim(note->comment)) + "\n\n";
      out += "*记录于：" + note->created_at + "*\n\n---\n\n";
    }
  }
  return out;
}

Result<std::string> export_book_notes_markdown(const std::filesystem::path& book, std::string_view book_title) {
  TRY_ASSIGN(std::vector<BookNote> notes, load_book_notes(book));
  return notes_markdown(notes, book_title, std::chrono::system_clock::now());
}

}  // namespace lf
