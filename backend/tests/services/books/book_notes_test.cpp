/*
 * Tests saving, listing, deleting and exporting a book's notes, which live together in
 * notes/notes.json inside the book folder. Calls go through the command harness, and some tests
 * write that file themselves to arrange duplicates or damage. Listing and exporting treat a file
 * that does not parse as empty, while saving and deleting refuse it, so that notes which may still
 * be rescued are not overwritten. The last test calls the Markdown builder directly with a fixed
 * time.
 */
#include "services/books/book_notes.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/time.h"
#include "services/books/notes_markdown.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Builds a note that also carries an `updatedAt` from the caller and an unknown field, so a test
// can see that saving replaces the first and drops the second.
Json note(const std::string& id, const std::string& comment, const std::string& created_at = "") {
  return {{"id", id},           {"chapterId", "c1"},        {"chapterTitle", "Chapter 1"},
          {"quote", "q"},       {"comment", comment},       {"color", "yellow"},
          {"createdAt", created_at}, {"updatedAt", "sent-by-caller"}, {"extra", true}};
}

// Gives each test a new book and short calls for the commands expected to succeed. Refusals go
// through `commands.error` in the tests themselves.
class BookNotesTest : public ::testing::Test {
 protected:
  Json save(const Json& sent) { return commands.ok("save_book_note_command", {{"bookPath", book.string()}, {"note", sent}}); }
  Json list() { return commands.ok("load_book_notes_command", {{"bookPath", book.string()}}); }
  Json remove(const std::string& id) {
    return commands.ok("delete_book_note_command", {{"bookPath", book.string()}, {"noteId", id}});
  }
  fs::path notes_file() const { return book / "notes" / "notes.json"; }

  IsolatedHome home;
  CommandHarness commands;
  TempDir folder;
  // Members are initialised in the order they are declared, so `commands` has to stay above this
  // line, which uses it.
  fs::path book = testing::make_data_book(commands);
};

TEST_F(BookNotesTest, SavesInsertAndReplaceInPlaceWithFreshIdsAndTimes) {
  // Neither listing nor a delete that finds nothing may create the notes file.
  EXPECT_EQ(list(), Json::array());
  EXPECT_EQ(remove("none"), false);
  EXPECT_FALSE(fs::exists(notes_file()));

  // An empty or blank id gets a new one, while " kept " is stored with its spaces, since an id
  // that is not blank is never trimmed.
  Json first = save(note("", "one"));
  Json second = save(note("   ", "two"));
  Json third = save(note(" kept ", "three", "2020-01-01T00:00:00Z"));
  // The form of a random (version 4) UUID: the third group starts with 4 and the fourth with 8, 9,
  // a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first["id"].get<std::string>(), uuid)) << first;
  EXPECT_TRUE(std::regex_match(second["id"].get<std::string>(), uuid)) << second;
  EXPECT_NE(first["id"], second["id"]);
  EXPECT_EQ(third["id"], " kept ");
  EXPECT_EQ(third["createdAt"], "2020-01-01T00:00:00Z");
  // With no creation time sent, both fields get the same moment. The third note above keeps the
  // time it was sent with.
  EXPECT_EQ(first["createdAt"], first["updatedAt"]);
  EXPECT_TRUE(testing::is_written_time(first["updatedAt"].get<std::string>())) << first["updatedAt"];
  EXPECT_NE(third["updatedAt"], "sent-by-caller");
  EXPECT_FALSE(first.contains("extra"));

  // Re-saving an id replaces that note where it stands, with exactly what was sent.
  Json edited = save(note(first["id"], "edited", first["createdAt"]));
  Json notes = list();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].dump(), edited.dump());
  EXPECT_EQ(notes[0]["comment"], "edited");
  EXPECT_EQ(notes[2]["id"], " kept ");
  EXPECT_EQ(read_text(notes_file()), dump_pretty(notes));

  // Ids are compared exactly, so "kept" does not match the stored " kept ".
  EXPECT_EQ(remove("kept"), false);
  EXPECT_EQ(remove(" kept "), true);
  EXPECT_EQ(remove(first["id"]), true);
  EXPECT_EQ(remove(second["id"]), true);
  // Deleting the last note leaves an empty array in the file instead of removing the file.
  EXPECT_EQ(read_text(notes_file()), "[]");
}

TEST_F(BookNotesTest, DuplicateIdsReplaceTheFirstAndDeleteAll) {
  Json a = note("same", "a", "t");
  a["updatedAt"] = "t";
  Json b = note("other", "b", "t");
  b["updatedAt"] = "t";
  Json c = note("same", "c", "t");
  c["updatedAt"] = "t";
  for (Json* item : {&a, &b, &c}) item->erase("extra");
  // The reader has to accept a byte order mark, a blank first line and trailing newlines around
  // the JSON.
  write_text(notes_file(), "\xEF\xBB\xBF\r\n" + Json::array({a, b, c}).dump() + "\n\n");
  EXPECT_EQ(list().size(), 3u);

  // Only the first of the two notes with this id changes. The later one keeps its comment "c".
  save(note("same", "new"));
  Json notes = list();
  EXPECT_EQ(notes[0]["comment"], "new");
  EXPECT_EQ(notes[2]["comment"], "c");
  EXPECT_EQ(remove("same"), true);
  // Deleting takes both notes with the id, so of the three only "other" is left.
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(BookNotesTest, AnUnparsableNotesFileListsEmptyAndIsNeverOverwritten) {
  // In turn: an object instead of an array, a note that lacks fields, JSON that breaks off, and a
  // note with a repeated key.
  for (const std::string& content : {std::string("{}"), std::string(R"([{"id": "x"}])"), std::string("[1,"),
                                     std::string(R"([{"id":"a","id":"b","chapterId":"","chapterTitle":"","quote":"","comment":"","color":"","createdAt":"","updatedAt":""}])")}) {
    write_text(notes_file(), content);
    EXPECT_EQ(list(), Json::array()) << content;
    std::string error = commands.error("save_book_note_command", {{"bookPath", book.string()}, {"note", note("n", "c")}});
    // rfind with position 0 tests for a prefix only. The rest of the message depends on what is
    // wrong with the content.
    EXPECT_EQ(error.rfind("Failed to parse JSON file " + notes_file().string() + ": ", 0), 0u) << error;
    error = commands.error("delete_book_note_command", {{"bookPath", book.string()}, {"noteId", "x"}});
    EXPECT_EQ(error.rfind("Failed to parse JSON file ", 0), 0u) << error;
    EXPECT_EQ(read_text(notes_file()), content);
  }
  // The file still holds the last content of the loop. In it the second "id" key opens at column
  // 12, which is the position reported.
  EXPECT_EQ(commands.error("save_book_note_command", {{"bookPath", book.string()}, {"note", note("n", "c")}}),
            "Failed to parse JSON file " + notes_file().string() +
                ": duplicate field `id` (line 1 col 12)");

  // A blank file holds no notes, so saving over it loses nothing.
  write_text(notes_file(), " \n");
  save(note("n", "c"));
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(BookNotesTest, UnreadableNotesAndInvalidArgumentsAreRefused) {
  // A folder in place of the file makes the read itself fail. Unlike content that does not parse,
  // this is reported by listing and not shown as an empty list.
  fs::create_directories(notes_file());
  EXPECT_EQ(commands.error("load_book_notes_command", {{"bookPath", book.string()}}),
            "读取笔记文件失败: Is a directory (os error 21)");
  fs::remove(notes_file());
  write_text(notes_file(), "[\"\xFF\"]");
  EXPECT_EQ(commands.error("load_book_notes_command", {{"bookPath", book.string()}}),
            "读取笔记文件失败: stream did not contain valid UTF-8");

  // The notes file is still unreadable here, yet the errors name the argument: the note is checked
  // before the file is touched.
  Json missing_color = note("n", "c");
  missing_color.erase("color");
  Json numeric_quote = note("n", "c");
  numeric_quote["quote"] = 3;
  const std::string prefix = "invalid args `note` for command `save_book_note_command`: ";
  EXPECT_EQ(commands.error("save_book_note_command", {{"bookPath", book.string()}, {"note", missing_color}}),
            prefix + "missing field `color`");
  EXPECT_EQ(commands.error("save_book_note_command", {{"bookPath", book.string()}, {"note", numeric_quote}}),
            prefix + "invalid type: integer `3`, expected a string");
  EXPECT_EQ(read_text(notes_file()), "[\"\xFF\"]");
}

std::string export_markdown(CommandHarness& commands, const fs::path& book, const std::string& title) {
  return commands.ok("export_book_notes_markdown_command", {{"bookPath", book.string()}, {"bookTitle", title}})
      .get<std::string>();
}

// The export line carries the time of the export; tests compare everything around it.
std::string without_export_time(const std::string& markdown) {
  // Replaces only a time in exactly this form. Any other form stays in the text and fails the
  // comparison, so the format is tested as well.
  static const std::regex time("> 导出时间：\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} UTC ·");
  return std::regex_replace(markdown, time, "> 导出时间：<time> ·");
}

TEST_F(BookNotesTest, MarkdownExportGroupsByChapterTitleInByteOrder) {
  // A blank title falls back to a default name, whereas "  Loops  " below is trimmed and used.
  EXPECT_EQ(without_export_time(export_markdown(commands, book, " \t")),
            "# 《Lanternfly 书籍》个人阅读笔记\n\n> 导出时间：<time> · 全书共 0 条笔记\n\n---\n\n*暂无阅读笔记。*\n");
  write_text(notes_file(), "not json");
  EXPECT_EQ(without_export_time(export_markdown(commands, book, "  Loops  ")),
            "# 《Loops》个人阅读笔记\n\n> 导出时间：<time> · 全书共 0 条笔记\n\n---\n\n*暂无阅读笔记。*\n");

  auto stored = [](std::string chapter, std::string quote, std::string comment, std::string created) {
    return Json{{"id", "i"}, {"chapterId", "c"}, {"chapterTitle", std::move(chapter)}, {"quote", std::move(quote)},
                {"comment", std::move(comment)}, {"color", "y"}, {"createdAt", std::move(created)}, {"updatedAt", "u"}};
  };
  // The titles differ in small ways on purpose: the last one has a trailing space and forms a
  // group of its own, and the blank one goes under the heading for notes without a chapter.
  Json notes = Json::array({
      stored("第2章 起步", "first line\nsecond line\n", "  thought\nmore  ", "t1"),
      stored("第10章 深入", "  ", "", "t2"),
      stored(" ", "q", "c", "t3"),
      stored("第2章 起步", "", "again", "t4"),
      stored("第2章 起步 ", "q", "c", "t5"),
  });
  write_text(notes_file(), notes.dump());
  // Notes keep their file order inside a group and are numbered from 1 again in each: t1 and t4
  // become #1 and #2. A blank quote drops its block, an empty comment keeps its heading, and each
  // line of a longer quote gets its own "> ".
  EXPECT_EQ(without_export_time(export_markdown(commands, book, "Book")),
            "# 《Book》个人阅读笔记\n\n> 导出时间：<time> · 全书共 5 条笔记\n\n---\n\n"
            // 未 (U+672A) sorts before 第 (U+7B2C), and "第10章" before "第2章".
            "## 未分类章节\n\n### 批注 #1\n\n> 📖 原文：\n> q\n\n**💭 我的心得**：\n\nc\n\n*记录于：t3*\n\n---\n\n"
            "## 第10章 深入\n\n### 批注 #1\n\n**💭 我的心得**：\n\n\n\n*记录于：t2*\n\n---\n\n"
            "## 第2章 起步\n\n### 批注 #1\n\n> 📖 原文：\n> first line\n> second line\n\n"
            "**💭 我的心得**：\n\nthought\nmore\n\n*记录于：t1*\n\n---\n\n"
            "### 批注 #2\n\n**💭 我的心得**：\n\nagain\n\n*记录于：t4*\n\n---\n\n"
            "## 第2章 起步 \n\n### 批注 #1\n\n> 📖 原文：\n> q\n\n**💭 我的心得**：\n\nc\n\n*记录于：t5*\n\n---\n\n");
}

TEST(NotesMarkdownTest, TheExportTimeIsUtcToTheSecond) {
  using namespace std::chrono;
  // 03:04:05.999 at +02:00.
  SystemTime at = sys_days{2026y / January / 2} + 1h + 4min + 5s + 999ms;
  // The 999 milliseconds are cut off, not rounded, so the second stays at 05.
  std::string markdown = notes_markdown({}, "T", at);
  EXPECT_NE(markdown.find("> 导出时间：2026-01-02 01:04:05 UTC · 全书共 0 条笔记\n\n"), std::string::npos) << markdown;
}

}  // namespace
}  // namespace lf
