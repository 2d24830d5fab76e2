/*
 * Tests merging a book into full-book.md and publishing a copy with an index entry under
 * .lanternfly/books in the source tree. Most tests make a book through the outline command, run
 * the merge command, then compare the files on disk and the text on stderr. Trouble with
 * publishing is only reported on stderr and the command still succeeds, whereas broken records or
 * chapters of the book itself make it fail. Published names end in the day, which today() derives
 * again for the expected values.
 */
#include "services/books/book_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>

#include "core/time.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Cuts the digits out of the timestamp: a time starting "2026-01-02T" gives "20260102", from
// offsets 0 to 3, 5 to 6 and 8 to 9.
std::string today() {
  std::string now = now_rfc3339();
  return now.substr(0, 4) + now.substr(5, 2) + now.substr(8, 2);
}

// A book of `source` with the given metadata and outline, created through the outline command.
fs::path make_book(CommandHarness& commands, const fs::path& source, Json meta, Json chapters = Json::array()) {
  // Overwrites any path in the metadata, so that it and the argument below name the same tree.
  meta["sourcePath"] = source.string();
  Json args = {{"sourcePath", source.string()},
               {"meta", meta},
               {"outline", {{"chapters", std::move(chapters)}}},
               {"glossary", Json::object()}};
  return commands.ok("save_book_outline_command", args)["bookPath"].get<std::string>();
}

// Derives the chapter id from the order, so order 1 becomes "c1", the id the outlines in these
// tests use.
void save_chapter(CommandHarness& commands, const fs::path& book, std::uint32_t order, const std::string& title,
                  const std::string& content) {
  commands.ok("save_chapter_command", {{"bookPath", book.string()},
                                       {"chapterId", "c" + std::to_string(order)},
                                       {"order", order},
                                       {"title", title},
                                       {"content", content}});
}

// Parts a test does not name are sent as empty text. The reading path is sent even when empty,
// which replaces a stored one instead of keeping it.
Json merge_args(const fs::path& book, const std::string& preface = "", const std::string& prerequisites = "",
                Json reading_path = Json::array()) {
  return {{"bookPath", book.string()}, {"prefaceMd", preface}, {"prerequisitesAppendixMd", prerequisites},
          {"glossaryAppendixMd", ""},  {"aboutProjectMd", ""}, {"readingPath", std::move(reading_path)}};
}

TEST(BookMergeTest, MergedTextJoinsNonEmptyPartsWithChapterBreaks) {
  LoadedChapter setup{"c1", 1, "Setup", "01-setup.md", "Body\n"};
  // The preface is trimmed, while the chapter gets a numbered heading and keeps its final newline.
  // The two empty appendices and the empty prerequisites add neither text nor a break.
  EXPECT_EQ(merge_book_text({"  Intro  ", "", "", ""}, {setup}, export_texts("zh-CN")),
            "Intro\n\n<!-- chapter-break -->\n\n## 第 1 章 Setup\n\nBody\n");
  // The break belongs to the part that follows it, so it stands even when the blank preface leaves
  // nothing before it.
  EXPECT_EQ(merge_book_text({" \n", "Read first", "", ""}, {}, export_texts("zh-CN")), "<!-- chapter-break -->\n\nRead first");
  EXPECT_EQ(merge_book_text({"", "", "", ""}, {}, export_texts("zh-CN")), "");
  // This chapter shares id and order with the first one but has another file name. Both are merged
  // in the order given, and the body keeps its leading spaces and blank lines, unlike the trimmed
  // "\tG\n".
  LoadedChapter renamed{"c1", 1, "Setup", "01-old.md", "  Old\n\n"};
  EXPECT_EQ(merge_book_text({"P", "R", "\tG\n", "A"}, {setup, renamed}, export_texts("zh-CN")),
            "P\n\n<!-- chapter-break -->\n\nR\n\n<!-- chapter-break -->\n\n## 第 1 章 Setup\n\nBody\n"
            "\n\n<!-- chapter-break -->\n\n## 第 1 章 Setup\n\n  Old\n\n"
            "\n\n<!-- chapter-break -->\n\nG\n\n<!-- chapter-break -->\n\nA");
}

TEST(BookMergeTest, MergeWritesTheBookPublishesACopyAndStoresTheReadingPath) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  fs::path book = make_book(commands, source.path(), {{"id", "b1"}, {"title", "Event Loop!"}, {"sourceHash", "h1"}},
                            Json::parse(R"([{"id": "c1", "order": 1, "title": "Setup"}])"));
  save_chapter(commands, book, 1, "Setup", "Body\n");

  Json answer =
      commands.ok("merge_full_book_command", merge_args(book, "  Intro  ", "", Json::array({"preface", "c1"})));
  EXPECT_EQ(answer.dump(), Json({{"fullBookPath", (book / "full-book.md").string()}, {"chapterCount", 1}}).dump());
  std::string merged = "Intro\n\n<!-- chapter-break -->\n\n## 第 1 章 Setup\n\nBody\n";
  EXPECT_EQ(read_text(book / "full-book.md"), merged);
  EXPECT_EQ(Json::parse(read_text(book / "outline.json"))["readingPath"], Json::array({"preface", "c1"}));

  fs::path published = source / ".lanternfly" / "books";
  // The title "Event Loop!" becomes "event-loop": lower case, a hyphen for the space and nothing
  // for the final mark.
  std::string name = "event-loop_" + today() + ".md";
  EXPECT_EQ(read_text(published / name), merged);
  Json index = Json::parse(read_text(published / "index.json"));
  // Stops the test here if the entry is missing, because the lines below index into the array.
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0]["fileName"], name);
  EXPECT_EQ(index[0]["id"], "b1");
  // The published copy carries the book's stored hash: the change check's fingerprint of the tree,
  // which replaced the page's "h1" when the book was made from the tree.
  const Json stored = Json::parse(read_text(book / "meta.json"));
  EXPECT_EQ(stored["sourceHash"].get<std::string>().size(), 64u) << stored["sourceHash"];
  EXPECT_EQ(index[0]["sourceHash"], stored["sourceHash"]);
  EXPECT_EQ(index[0]["title"], "Event Loop!");
  EXPECT_TRUE(testing::is_written_time(index[0]["updatedAt"].get<std::string>())) << index[0]["updatedAt"];
  EXPECT_TRUE(fs::is_regular_file(book / "knowledge" / "meta.json"));

  // The same book again on the same day: one file, one entry; an empty reading path is stored.
  commands.ok("merge_full_book_command", merge_args(book));
  EXPECT_EQ(Json::parse(read_text(published / "index.json")).size(), 1u);
  // The two entries are the Markdown copy and index.json, so a repeated merge leaves no second
  // copy and no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(published), fs::directory_iterator()), 2);
  EXPECT_EQ(Json::parse(read_text(book / "outline.json"))["readingPath"], Json::array());
}

TEST(BookMergeTest, BooksOfOneProjectMergedAtOnceAllKeepTheirIndexEntries) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  constexpr int kBooks = 8;
  std::vector<fs::path> books;
  for (int i = 0; i < kBooks; ++i) {
    books.push_back(make_book(commands, source.path(), {{"id", "b" + std::to_string(i)}, {"title", "T" + std::to_string(i)}},
                              Json::parse(R"([{"id": "c1", "order": 1, "title": "Setup"}])")));
    save_chapter(commands, books.back(), 1, "Setup", "Body\n");
  }

  // Holds the threads until all eight have arrived, so that the merges really overlap and compete
  // for the one index.json.
  std::latch start(kBooks);
  std::vector<std::thread> merges;
  std::atomic<int> failures{0};
  for (const fs::path& book : books) {
    merges.emplace_back([&, book] {
      start.arrive_and_wait();
      // Calls the publishing function directly from the threads. Failures are only counted here
      // and checked in the main thread after the joins.
      if (!publish_full_book(book, {}, {})) failures.fetch_add(1);
    });
  }
  // The index is complete only after the last merge has ended, so it must not be read before these
  // joins.
  for (std::thread& merge : merges) merge.join();

  EXPECT_EQ(failures.load(), 0);
  Json index = Json::parse(read_text(source / ".lanternfly" / "books" / "index.json"));
  // The entries stand in whatever order the threads finished, so the ids are sorted before
  // comparing. If two merges had read the same old index, the later write would drop an entry and
  // its id would be missing here.
  std::vector<std::string> ids;
  for (const Json& entry : index) ids.push_back(entry["id"].get<std::string>());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7"})) << index.dump(2);
  // The lock lives with the books, not in the source tree.
  for (const auto& entry : fs::directory_iterator(source / ".lanternfly" / "books")) {
    EXPECT_EQ(entry.path().filename().string().find("lock"), std::string::npos) << entry.path();
  }
}

TEST(BookMergeTest, BooksWithTheSameTitleOnOneDayKeepTheirOwnCopies) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  fs::path published = source / ".lanternfly" / "books";
  // Seeds the index with an entry of another book and with a bare number, to show that publishing
  // keeps elements it did not write, even ones that are not objects.
  write_text(published / "index.json", R"([{"title": "Old", "id": "old", "fileName": "old_20200101.md"}, 7])");
  fs::path first = make_book(commands, source.path(), {{"id", "b1"}, {"title", "Guide"}});
  fs::path second = make_book(commands, source.path(), {{"id", "b2"}, {"title", "Guide"}});
  save_chapter(commands, first, 1, "One", "first book");
  save_chapter(commands, second, 1, "One", "second book");

  // The second round checks that a book finds its own earlier copy again: the first keeps the
  // plain name and the second its "-2" name, instead of swapping names or moving on to "-3".
  commands.ok("merge_full_book_command", merge_args(first));
  commands.ok("merge_full_book_command", merge_args(second));
  commands.ok("merge_full_book_command", merge_args(first));
  commands.ok("merge_full_book_command", merge_args(second));

  std::string base = "guide_" + today();
  EXPECT_NE(read_text(published / (base + ".md")).find("first book"), std::string::npos);
  EXPECT_NE(read_text(published / (base + "-2.md")).find("second book"), std::string::npos);
  Json index = Json::parse(read_text(published / "index.json"));
  // Two seeded elements plus one entry for each of the two books. Merging again replaced the
  // entries and added none.
  ASSERT_EQ(index.size(), 4u);
  EXPECT_EQ(index[0].dump(), R"({"fileName":"old_20200101.md","id":"old","title":"Old"})");
  EXPECT_EQ(index[1], 7);
  EXPECT_EQ(index[2]["id"], "b1");
  EXPECT_EQ(index[2]["fileName"], base + ".md");
  EXPECT_EQ(index[3]["id"], "b2");
  EXPECT_EQ(index[3]["fileName"], base + "-2.md");
  // Two copies and index.json. The seeded entry names a file that was never there, and the entry
  // stays all the same.
  EXPECT_EQ(std::distance(fs::directory_iterator(published), fs::directory_iterator()), 3);
}

TEST(BookMergeTest, TitlesWithoutLatinLettersAndMissingTitlesStillGetAName) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  fs::path chinese = make_book(commands, source.path(), {{"id", "zh"}, {"title", "事件循环"}});
  fs::path untitled = make_book(commands, source.path(), {{"id", "none"}});
  commands.ok("merge_full_book_command", merge_args(chinese, "x"));
  commands.ok("merge_full_book_command", merge_args(untitled, "y"));
  fs::path published = source / ".lanternfly" / "books";
  // A title without Latin letters leaves nothing before the underscore, while a missing title
  // falls back to "book". Neither book has chapters, so the preface alone is the whole text.
  EXPECT_EQ(read_text(published / ("_" + today() + ".md")), "x");
  EXPECT_EQ(read_text(published / ("book_" + today() + ".md")), "y");
  EXPECT_EQ(Json::parse(read_text(published / "index.json"))[1]["title"], "book");
}

TEST(BookMergeTest, PublishingNeverFollowsLinksOutOfTheSourceTree) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source, outside;
  fs::path book = make_book(commands, source.path(), {{"id", "b"}, {"title", "T"}});

  // `arrange` puts one obstacle in the source tree, and `reason` is the end of the message
  // expected for it.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string reason;
  } cases[] = {
      {"hidden folder is a link", [&] { fs::create_directory_symlink(outside.path(), source / ".lanternfly"); },
       (source / ".lanternfly").string() + " is a symbolic link"},
      {"books folder is a link",
       [&] {
         fs::create_directory(source / ".lanternfly");
         fs::create_directory_symlink(outside.path(), source / ".lanternfly" / "books");
       },
       (source / ".lanternfly" / "books").string() + " is a symbolic link"},
      {"hidden folder is a file", [&] { write_text(source / ".lanternfly", "x"); },
       (source / ".lanternfly").string() + " is not a directory"},
  };
  for (const Case& test : cases) {
    // Clears what the case before arranged. remove_all deletes a symbolic link itself and does not
    // touch the folder it points to.
    fs::remove_all(source / ".lanternfly");
    test.arrange();
    ::testing::internal::CaptureStderr();
    // The command has to succeed in spite of the obstacle, since only the published copy is lost
    // and full-book.md is still written.
    commands.ok("merge_full_book_command", merge_args(book, "text"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Failed to create .lanternfly/books in project: " + test.reason + "\n")
        << test.name;
    // A file in here would mean that the publishing step had written through the link.
    EXPECT_TRUE(fs::is_empty(outside.path())) << test.name;
    EXPECT_EQ(read_text(book / "full-book.md"), "text");
  }
}

TEST(BookMergeTest, LinksAtThePublishedNamesAreReplacedOrLeftAloneButNeverFollowed) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source, outside;
  fs::path book = make_book(commands, source.path(), {{"id", "b"}, {"title", "T"}});
  fs::path published = source / ".lanternfly" / "books";
  fs::create_directories(published);
  write_text(outside / "secret.md", "keep");
  write_text(outside / "index.json", "[]");
  std::string name = "t_" + today() + ".md";
  // The link sits at exactly the name this merge will use: title "T" gives "t_" and the day.
  fs::create_symlink(outside / "secret.md", published / name);
  fs::create_symlink(outside / "index.json", published / "index.json");

  ::testing::internal::CaptureStderr();
  commands.ok("merge_full_book_command", merge_args(book, "merged"));
  // Only the index link is reported. The link at the copy's name is simply replaced by a regular
  // file, as the checks below show.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Not updating " + (published / "index.json").string() + ": not a regular file\n");
  EXPECT_EQ(read_text(outside / "secret.md"), "keep");
  EXPECT_EQ(read_text(outside / "index.json"), "[]");
  EXPECT_FALSE(fs::is_symlink(published / name));
  EXPECT_EQ(read_text(published / name), "merged");
  EXPECT_TRUE(fs::is_symlink(published / "index.json"));
}

TEST(BookMergeTest, AnIndexThatIsNotAnArrayIsLeftUntouched) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  fs::path book = make_book(commands, source.path(), {{"id", "b"}, {"title", "T"}});
  fs::path index = source / ".lanternfly" / "books" / "index.json";
  // One index is valid JSON of another shape and the other cannot be parsed. Both get the same
  // "Not updating" message with a different reason.
  struct Case {
    std::string content, reason;
  } cases[] = {
      {R"({"entries": []})", "it does not hold a JSON array"},
      {"[{broken", "Failed to parse JSON file " + index.string() +
                       ": syntax error while parsing object key - invalid "
                       "literal; last read: '[{b'; expected string literal (line 1 col 3)"},
  };
  for (const Case& test : cases) {
    write_text(index, test.content);
    ::testing::internal::CaptureStderr();
    commands.ok("merge_full_book_command", merge_args(book, "merged"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Not updating " + index.string() + ": " + test.reason + "\n");
    // The bytes must be the same as before, because a fresh index written over this one would lose
    // whatever it held.
    EXPECT_EQ(read_text(index), test.content);
    // The copy is published even though no index entry could be added for it.
    EXPECT_EQ(read_text(index.parent_path() / ("t_" + today() + ".md")), "merged");
  }
}

TEST(BookMergeTest, MissingSourceSkipsPublishingAndRecordErrorsAreReturned) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  // The source folder is never created. Merging has to work without it, stay silent and not create
  // the folder just to publish into it.
  fs::path book = make_book(commands, source / "gone", {{"id", "b"}});
  ::testing::internal::CaptureStderr();
  commands.ok("merge_full_book_command", merge_args(book, "p", "", Json::array({"preface"})));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(fs::exists(source / "gone"));
  EXPECT_EQ(Json::parse(read_text(book / "outline.json"))["readingPath"], Json::array({"preface"}));

  // An array is valid JSON but cannot hold a reading path, so the command fails when it updates
  // the outline.
  write_text(book / "outline.json", "[]");
  EXPECT_EQ(commands.error("merge_full_book_command", merge_args(book, "again")),
            "Expected a JSON object in " + (book / "outline.json").string());
  // full-book.md already has the new text although the command failed: it is written before the
  // outline is updated, and the failure does not undo it.
  EXPECT_EQ(read_text(book / "full-book.md"), "again");
  // The byte 0xFF never occurs in valid UTF-8. The outline is still broken at this point, so
  // getting the chapter's error shows that chapters are read before the outline is updated.
  write_text(book / "chapters" / "01-x.md", "\xFF");
  EXPECT_EQ(commands.error("merge_full_book_command", merge_args(book)),
            "IO error: stream did not contain valid UTF-8 (" + (book / "chapters" / "01-x.md").string() + ")");
}

}  // namespace
}  // namespace lf
