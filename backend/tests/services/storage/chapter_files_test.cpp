/*
 * Checks how chapter Markdown files are named, loaded and counted. A title goes through
 * slugify_title into chapter_file_name; in the other direction load_book_chapters reads the files
 * in a book's chapters folder, takes the order from the file name and the id and title from
 * outline.json. count_book_chapters has to agree with the loader on which files are chapters, so
 * some tests call both on one folder. The last two tests write a file, read it, change its text or
 * times and read again, so the order of their steps is itself what they test.
 */
#include "services/storage/chapter_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

TEST(ChapterFilesTest, SlugKeepsAsciiLettersAndDigitsJoinedBySingleDashes) {
  struct Case {
    std::string title, slug;
  } cases[] = {
      {"Hello, World! 2nd_try", "hello-world-2nd-try"},
      {"  --Intro--  ", "intro"},
      {"事件循环", ""},
      {"Café\u3000Über\tloop", "caf-ber-loop"},
      {"A__B  - C", "a-b-c"},
      // The 40th character is the dash between the two words: the cut keeps it.
      {std::string(39, 'a') + " bcd", std::string(39, 'a') + "-"},
      {std::string(50, 'X'), std::string(40, 'x')},
  };
  for (const Case& test : cases) EXPECT_EQ(slugify_title(test.title), test.slug) << test.title;

  // The order is padded to at least two digits and is not cut: 3 gives "03", 100 stays "100". An
  // empty slug still leaves the dash, so the number can be read back from "04-.md".
  EXPECT_EQ(chapter_file_name(3, "Event Loop"), "03-event-loop.md");
  EXPECT_EQ(chapter_file_name(0, "x"), "00-x.md");
  EXPECT_EQ(chapter_file_name(7, "x"), "07-x.md");
  EXPECT_EQ(chapter_file_name(100, "x"), "100-x.md");
  EXPECT_EQ(chapter_file_name(4, "事件循环"), "04-.md");
}

TEST(ChapterFilesTest, LoaderTakesNonBlankMarkdownFilesInOrderWithOutlineTitles) {
  TempDir book;
  fs::path chapters = book.path() / "chapters";
  write_text(chapters / "02-b.md", "Second");
  write_text(chapters / "01-a.md", "First");
  write_text(chapters / "notes.txt", "not a chapter");
  // Holds only spaces, a line break and a tab, so it counts as blank and has no place in the
  // expected list.
  write_text(chapters / "03-c.md", "  \n\t");
  write_text(chapters / "sub.md" / "04-d.md", "inside a folder");
  write_text(chapters / "10-old.md", "Ten, old title");
  write_text(chapters / "10-new.md", "Ten, new title");
  write_text(chapters / "intro.md.md", "No number");
  write_text(book.path() / "elsewhere.md", "Outside");
  // The target is a readable, non-blank Markdown file, so only the fact that 05-link.md is a
  // symbolic link can keep it out.
  fs::create_symlink(book.path() / "elsewhere.md", chapters / "05-link.md");
  // The first two entries could also claim order 1, but 1.0 is not an integer and 7 is not a text.
  // The expected title of 01-a.md is "Alpha", so neither may be used. The entry for order 2 has no
  // title, which makes that chapter fall back to its file name, "02-b".
  write_text(book.path() / "outline.json", R"({"chapters": [
    {"id": "x", "order": 1.0, "title": "Fraction order"},
    {"order": 1, "title": 7},
    {"id": "ch-a", "order": 1, "title": "Alpha"},
    {"id": "ch-b", "order": 2}
  ]})");

  Result<std::vector<LoadedChapter>> loaded = load_book_chapters(book.path());
  ASSERT_TRUE(loaded.ok());
  Json listed = write_chapter_list(*loaded);
  // Sorted by order, then by file name, which puts 10-new before 10-old. Without an outline entry
  // both id and title come from the file name; intro.md.md loses both endings and, having no dash,
  // gets order 0.
  EXPECT_EQ(listed, Json::parse(R"([
    {"id": "intro", "order": 0, "title": "intro", "fileName": "intro.md.md", "content": "No number"},
    {"id": "ch-a", "order": 1, "title": "Alpha", "fileName": "01-a.md", "content": "First"},
    {"id": "ch-b", "order": 2, "title": "02-b", "fileName": "02-b.md", "content": "Second"},
    {"id": "10-new", "order": 10, "title": "10-new", "fileName": "10-new.md", "content": "Ten, new title"},
    {"id": "10-old", "order": 10, "title": "10-old", "fileName": "10-old.md", "content": "Ten, old title"}
  ])"));
  Result<std::size_t> counted = count_book_chapters(book.path());
  ASSERT_TRUE(counted.ok());
  EXPECT_EQ(*counted, loaded->size());
}

TEST(ChapterFilesTest, OrderIsTheUnsignedNumberBeforeTheFirstDash) {
  TempDir book;
  // "-3-z.md" has nothing before its first dash and "1.md" has no dash, so both get 0. A leading
  // plus is accepted. 4294967295 is the largest 32-bit value; one more does not fit and falls back
  // to 0 instead of wrapping or failing.
  const char* names[] = {"07-x.md", "+8-y.md", "1.md", "-3-z.md", "4294967296-big.md", "4294967295-max.md"};
  for (const char* name : names) write_text(book.path() / "chapters" / name, name);
  Result<std::vector<LoadedChapter>> loaded = load_book_chapters(book.path());
  ASSERT_TRUE(loaded.ok());
  std::vector<std::pair<std::string, std::uint32_t>> orders;
  for (const LoadedChapter& chapter : *loaded) orders.emplace_back(chapter.file_name, chapter.order);
  EXPECT_EQ(orders, (std::vector<std::pair<std::string, std::uint32_t>>{{"-3-z.md", 0},
                                                                        {"1.md", 0},
                                                                        {"4294967296-big.md", 0},
                                                                        {"07-x.md", 7},
                                                                        {"+8-y.md", 8},
                                                                        {"4294967295-max.md", 4294967295u}}));
}

TEST(ChapterFilesTest, MissingFolderIsEmptyAndInvalidUtf8FailsTheLoad) {
  TempDir book;
  Result<std::vector<LoadedChapter>> none = load_book_chapters(book.path());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(count_book_chapters(book.path()).value(), 0u);
  // The byte E9 opens a three-byte sequence in UTF-8, but the text ends there. One such file fails
  // the whole load and the whole count, both with the same message naming the file.
  write_text(book.path() / "chapters" / "01-a.md", "caf\xE9");
  const std::string invalid =
      "IO error: stream did not contain valid UTF-8 (" + (book.path() / "chapters" / "01-a.md").string() + ")";
  Result<std::vector<LoadedChapter>> broken = load_book_chapters(book.path());
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(app_error_display(broken.error()), invalid);
  Result<std::size_t> uncounted = count_book_chapters(book.path());
  ASSERT_FALSE(uncounted.ok());
  EXPECT_EQ(app_error_display(uncounted.error()), invalid);
}

// Moves a file's time back by `seconds`, or puts back the times of `before`.
void set_time(const fs::path& file, const struct stat& before, int seconds) {
  // Access and modification time move together. A negative `seconds` moves them forward.
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  // Acts on a link itself, matching the lstat calls that supply `before`. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Writes `text` dated `seconds` back, as a file written a while before it is read.
void write_aged(const fs::path& file, const char* text, int seconds) {
  write_text(file, text);
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  set_time(file, info, seconds);
}

// Writes `text` over the start of the file in place, as an editor that keeps the file might.
void overwrite_in_place(const fs::path& file, const char* text) {
  // "r+" does not truncate, so a text as long as the old one keeps the file size the same.
  std::FILE* stream = std::fopen(file.c_str(), "r+");
  ASSERT_TRUE(stream);
  std::fputs(text, stream);
  std::fclose(stream);
}

TEST(ChapterFilesTest, TheCountReadsAgainEveryChapterWhoseStampChanged) {
  TempDir book;
  fs::path a = book.path() / "chapters" / "01-a.md", b = book.path() / "chapters" / "02-b.md";
  struct stat info {};
  write_aged(a, "A", 120);
  write_aged(b, "BBB", 120);
  EXPECT_EQ(count_book_chapters(book.path()).value(), 2u);

  // Blank now, with a new stamp: no longer counted.
  write_aged(b, "   ", 60);
  EXPECT_EQ(count_book_chapters(book.path()).value(), 1u);

  // Written in place with the old stamp put back: taken as unchanged, as the knowledge index does ...
  ASSERT_EQ(::lstat(b.c_str(), &info), 0);
  // "BBB" is as long as the three blanks it replaces, so once the times are back neither size nor
  // modification time shows the change. The count therefore stays at 1 although the file now has
  // text.
  overwrite_in_place(b, "BBB");
  set_time(b, info, 0);
  EXPECT_EQ(count_book_chapters(book.path()).value(), 1u);
  // ... while any other time makes it read again.
  set_time(b, info, -30);
  // `info` was taken with the file dated 60 seconds back, so -30 dates it 30 seconds back. That
  // new time alone brings the rewritten text into the count.
  EXPECT_EQ(count_book_chapters(book.path()).value(), 2u);
  EXPECT_EQ(count_book_chapters(book.path()).value(), load_book_chapters(book.path())->size());

  // The file was counted before, yet the count has to fail now instead of answering from the
  // earlier reading.
  write_text(a, "caf\xE9");
  EXPECT_FALSE(count_book_chapters(book.path()).ok());
}

TEST(ChapterFilesTest, TheLoaderReadsAgainEveryChapterWhoseStampChanged) {
  TempDir book;
  fs::path a = book.path() / "chapters" / "01-a.md", b = book.path() / "chapters" / "02-b.md";
  struct stat info {};
  // Uses EXPECT and not ASSERT because a fatal assertion needs a function returning void. A failed
  // load gives an empty list, which then also fails the caller's comparison.
  auto contents = [&] {
    std::vector<std::string> texts;
    Result<std::vector<LoadedChapter>> loaded = load_book_chapters(book.path());
    EXPECT_TRUE(loaded.ok());
    if (loaded) {
      for (const LoadedChapter& chapter : *loaded) texts.push_back(chapter.content);
    }
    return texts;
  };
  write_aged(a, "A", 120);
  write_aged(b, "B", 120);
  EXPECT_EQ(contents(), (std::vector<std::string>{"A", "B"}));

  // Rewritten by another writer, with another stamp: its new text, or none once it is blank.
  write_aged(b, "Other", 60);
  EXPECT_EQ(contents(), (std::vector<std::string>{"A", "Other"}));
  write_aged(b, "   ", 30);
  EXPECT_EQ(contents(), (std::vector<std::string>{"A"}));

  // A file changed just before it was read is read again even with its stamp put back.
  write_text(a, "Fresh");
  ASSERT_EQ(::lstat(a.c_str(), &info), 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"Fresh"}));
  // "Again" has the five bytes of "Fresh" and gets its times back, as in the count test. The
  // difference is age: there the file was dated a minute back when first read, here it was written
  // just before, so an equal stamp proves nothing and the text is read again.
  overwrite_in_place(a, "Again");
  set_time(a, info, 0);
  EXPECT_EQ(contents(), (std::vector<std::string>{"Again"}));
}

}  // namespace
}  // namespace lf
