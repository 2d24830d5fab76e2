/*
 * Checks the text form of IndexStamps in both directions. index_stamps_text is compared with the
 * text general_form builds member by member through the JSON type, and parse_index_stamps must
 * bring the same record back from that layout and from others. Edited records then show how far
 * damage reaches: a bad entry empties its own list, while a bad source, time, file list or root
 * refuses the whole text. The large round trip also calls scan_index_stamps_text directly, which
 * tests the reader of the written layout apart from parse_index_stamps.
 */
#include "services/knowledge/index_stamps.h"

#include <gtest/gtest.h>

#include "core/json.h"

namespace lf {
namespace {

// The record as the general JSON writer lays it out: the text the direct writer must give.
Json general_form(const IndexStamps& stamps) {
  // Puts the stamp's members straight into the entry, not into an object of their own. Their order
  // counts, because the dumped text is compared as a whole and members stay in the order they were
  // added.
  auto put_stamp = [](Json& entry, const FileStamp& stamp) {
    entry["size"] = stamp.size;
    entry["mtimeNs"] = stamp.mtime_ns;
    entry["inode"] = stamp.inode;
  };
  Json files = Json::array();
  for (const StampedFile& file : stamps.files) {
    Json entry = {{"path", file.path}};
    put_stamp(entry, file.stamp);
    files.push_back(std::move(entry));
  }
  Json chapters = Json::array();
  for (const StampedChapter& chapter : stamps.chapters) {
    Json entry = {{"file", chapter.file}, {"id", chapter.id}, {"title", chapter.title}, {"factCount", chapter.fact_count}};
    // A chapter without a stamp lacks the three members altogether. Zeros in their place would
    // read back as a stamp.
    if (chapter.stamp) put_stamp(entry, *chapter.stamp);
    chapters.push_back(std::move(entry));
  }
  // A missing source is written as null rather than left out, so the record has the same five
  // members with or without one.
  return {{"version", 2},
          {"source", stamps.source ? Json(*stamps.source) : Json(nullptr)},
          {"builtAtNs", stamps.built_at_ns},
          {"files", std::move(files)},
          {"chapters", std::move(chapters)}};
}

// Compares member by member, so a failure names what differs. The size checks must be ASSERTs,
// since the loops index both lists by the length of the first; a mismatch leaves this helper, but
// the calling test goes on.
void expect_same(const IndexStamps& read, const IndexStamps& written) {
  EXPECT_EQ(read.source, written.source);
  EXPECT_EQ(read.built_at_ns, written.built_at_ns);
  ASSERT_EQ(read.files.size(), written.files.size());
  for (std::size_t i = 0; i < read.files.size(); ++i) {
    EXPECT_EQ(read.files[i].path, written.files[i].path);
    EXPECT_EQ(read.files[i].stamp, written.files[i].stamp);
  }
  ASSERT_EQ(read.chapters.size(), written.chapters.size());
  for (std::size_t i = 0; i < read.chapters.size(); ++i) {
    EXPECT_EQ(read.chapters[i].file, written.chapters[i].file);
    EXPECT_EQ(read.chapters[i].id, written.chapters[i].id);
    EXPECT_EQ(read.chapters[i].title, written.chapters[i].title);
    EXPECT_EQ(read.chapters[i].fact_count, written.chapters[i].fact_count);
    EXPECT_EQ(read.chapters[i].stamp, written.chapters[i].stamp);
  }
}

TEST(IndexStampsTest, WrittenAsTheGeneralWriterWouldAndReadBackWhole) {
  // The time lies above 2^53, so a reader that went through a double would lose its last digits.
  const FileStamp stamp{4096, 1'700'000'000'123'456'789, 42};
  // The cases hold values that are easily lost on the way: a stamp of zeros beside a chapter with
  // none, a control character that JSON must escape, times below zero down to INT64_MIN, and
  // UINT64_MAX, which no signed 64-bit number can hold.
  struct Case {
    const char* name;
    IndexStamps stamps;
  } cases[] = {
      {"empty, no source", {std::nullopt, 0, {}, {}}},
      {"one of each", {"/src/tree", 17, {{"src/a.rs", stamp}}, {{"01-one.md", "c1", "One", 3, stamp}}}},
      {"a chapter without a stamp among others",
       {"/t", 5, {{"a", stamp}, {"b", {0, 0, 0}}}, {{"01-a.md", "c1", "A", 0, std::nullopt}, {"02-b.md", "c2", "B", 7, stamp}}}},
      {"texts the writer escapes",
       {"/src/\"quoted\"\\tree", 1, {{"dir\\file\n.rs", stamp}}, {{"01-tab\t.md", "c\"1", "Title \x01 ctl", 1, stamp}}}},
      {"non-ASCII texts", {"/源码/ツリー", 2, {{"src/数据.rs", stamp}}, {{"01-.md", "第1章", "概述 — überblick", 2, stamp}}}},
      {"extreme numbers",
       {"/s", -1'000'000'000'000, {{"x", {UINT64_MAX, INT64_MIN, UINT64_MAX}}}, {{"f", "i", "t", UINT64_MAX, FileStamp{0, -1, 0}}}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string text = index_stamps_text(test.stamps);
    // Byte for byte, indentation of two spaces included: the direct writer may differ from the
    // general one in nothing.
    EXPECT_EQ(text, general_form(test.stamps).dump(2));
    std::optional<IndexStamps> read = parse_index_stamps(text);
    // Must stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(read);
    expect_same(*read, test.stamps);
    // Any other layout of the same record reads alike.
    std::optional<IndexStamps> compact = parse_index_stamps(general_form(test.stamps).dump());
    ASSERT_TRUE(compact);
    expect_same(*compact, test.stamps);
  }
}

TEST(IndexStampsTest, AListWithABadEntryIsNotTrustedAndABadRootNotAtAll) {
  // Parses a fresh good record for each call, so an edit never carries over into the next check.
  // The result is dumped with the indentation the writer uses.
  auto with = [](const std::function<void(Json&)>& edit) {
    Json root = Json::parse(R"({"version": 2, "source": "/s", "builtAtNs": 9,
      "files": [{"path": "a", "size": 1, "mtimeNs": 2, "inode": 3}],
      "chapters": [{"file": "01-a.md", "id": "c1", "title": "A", "factCount": 1, "size": 1, "mtimeNs": 2, "inode": 3}]})");
    edit(root);
    return root.dump(2);
  };
  // A size is unsigned, so -1 makes the entry bad. The file list then comes back empty, while the
  // chapter list beside it is kept.
  std::optional<IndexStamps> bad_file = parse_index_stamps(with([](Json& root) { root["files"][0]["size"] = -1; }));
  ASSERT_TRUE(bad_file);
  EXPECT_TRUE(bad_file->files.empty());
  EXPECT_EQ(bad_file->chapters.size(), 1u);

  std::optional<IndexStamps> bad_chapter =
      parse_index_stamps(with([](Json& root) { root["chapters"][0].erase("title"); }));
  ASSERT_TRUE(bad_chapter);
  // The reverse of the case above: a chapter without its title costs the chapter list and leaves
  // the files alone.
  EXPECT_EQ(bad_chapter->files.size(), 1u);
  EXPECT_TRUE(bad_chapter->chapters.empty());

  // A record without chapters is still a record and reads as one with an empty list. The file list
  // has no such allowance, as the refusals below show.
  std::optional<IndexStamps> no_chapters = parse_index_stamps(with([](Json& root) { root.erase("chapters"); }));
  ASSERT_TRUE(no_chapters);
  EXPECT_TRUE(no_chapters->chapters.empty());

  // A chapter's stamp with a member of another type leaves the chapter without a stamp.
  std::optional<IndexStamps> odd_stamp =
      parse_index_stamps(with([](Json& root) { root["chapters"][0]["inode"] = "3"; }));
  ASSERT_TRUE(odd_stamp);
  ASSERT_EQ(odd_stamp->chapters.size(), 1u);
  EXPECT_FALSE(odd_stamp->chapters[0].stamp);

  // The source may be a string or null, but a number refuses the whole record. So does a time that
  // is no integer.
  EXPECT_FALSE(parse_index_stamps(with([](Json& root) { root["source"] = 1; })));
  EXPECT_FALSE(parse_index_stamps(with([](Json& root) { root["builtAtNs"] = 1.5; })));
  EXPECT_FALSE(parse_index_stamps(with([](Json& root) { root.erase("files"); })));
  EXPECT_FALSE(parse_index_stamps("[]"));
  EXPECT_FALSE(parse_index_stamps(""));
  // A written file cut short is no stamps file.
  IndexStamps stamps{"/s", 1, {{"a", {1, 2, 3}}}, {}};
  // The text ends in the root's closing brace, so dropping the last character leaves the object
  // open.
  std::string text = index_stamps_text(stamps);
  EXPECT_FALSE(parse_index_stamps(text.substr(0, text.size() - 1)));
}

// Files as earlier builds or other writers left them read through the general reader alike.
TEST(IndexStampsTest, OlderAndOtherLayoutsReadAsTheirRecords) {
  // The negative time is legal, because mtimeNs is signed while size and inode are not.
  const std::string entry = R"({"path": "src/a.rs", "size": 1, "mtimeNs": -2, "inode": 3})";
  const std::string chapter = R"({"file": "01-a.md", "id": "c1", "title": "A", "factCount": 4})";
  const std::string stamped = R"({"file": "01-a.md", "id": "c1", "title": "A", "factCount": 4, "size": 5, "mtimeNs": 6, "inode": 7})";
  // In the short form a null source shows as a dash and a bar parts files from chapters: "/s 9
  // src/a.rs@1/-2/3 |" is source /s, time 9, one file with size 1, time -2 and inode 3, and no
  // chapters. Several texts carry no version and are read all the same. The time
  // 18446744073709551615 is 2^64 - 1, which as a signed number is -1, while 9.0 is refused
  // although its value is whole.
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // source, builtAtNs, files and chapters in short; "refused" for none
  } cases[] = {
      {"the first version, without chapters, as the general writer laid it out",
       Json::parse(R"({"version": 1, "source": "/s", "builtAtNs": 9, "files": [)" + entry + "]}").dump(2),
       "/s 9 src/a.rs@1/-2/3 |"},
      {"a chapter written before chapters kept stamps", R"({"version": 2, "source": null, "builtAtNs": 9, "files": [],
         "chapters": [)" + chapter + "]}",
       "- 9 | 01-a.md:c1:A:4"},
      {"members in another order, an unknown one passed over, a compact list",
       R"({"chapters": [)" + stamped + R"(], "files": [)" + entry + R"(], "builtAtNs": 9, "note": {}, "source": "/s"})",
       "/s 9 src/a.rs@1/-2/3 | 01-a.md:c1:A:4@5/6/7"},
      {"an escaped path, which the written layout's reader hands over",
       "{\n  \"version\": 2,\n  \"source\": \"/s\",\n  \"builtAtNs\": 9,\n  \"files\": [\n    {\n      \"path\": "
       "\"a\\\"b\",\n      \"size\": 1,\n      \"mtimeNs\": 2,\n      \"inode\": 3\n    }\n  ],\n  \"chapters\": []\n}",
       "/s 9 a\"b@1/2/3 |"},
      {"chapters that are no list", R"({"source": "/s", "builtAtNs": 9, "files": [], "chapters": {"a": 1}})", "/s 9 |"},
      {"a chapter that is no object", R"({"source": "/s", "builtAtNs": 9, "files": [], "chapters": [)" + chapter + ", 3]}",
       "/s 9 |"},
      {"a file's stamp cut short", R"({"source": "/s", "builtAtNs": 9, "files": [{"path": "a", "size": 1, "inode": 3}]})",
       "/s 9 |"},
      {"a time beyond the largest signed number, as the general reader's cast gives it",
       R"({"source": "/s", "builtAtNs": 18446744073709551615, "files": []})", "/s -1 |"},
      {"files that are no list", R"({"source": "/s", "builtAtNs": 9, "files": {}})", "refused"},
      {"a time with a fraction", R"({"source": "/s", "builtAtNs": 9.0, "files": []})", "refused"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<IndexStamps> read = parse_index_stamps(test.text);
    // Stays as it is when nothing is read, so one string comparison covers refusals and contents
    // alike.
    std::string got = "refused";
    if (read) {
      got = read->source.value_or("-") + " " + std::to_string(read->built_at_ns);
      for (const StampedFile& file : read->files) {
        got += " " + file.path + "@" + std::to_string(file.stamp.size) + "/" + std::to_string(file.stamp.mtime_ns) + "/" +
               std::to_string(file.stamp.inode);
      }
      // Added even when both lists are empty, which makes a dropped list visible in the
      // comparison.
      got += " |";
      for (const StampedChapter& chapter : read->chapters) {
        got += " " + chapter.file + ":" + chapter.id + ":" + chapter.title + ":" + std::to_string(chapter.fact_count);
        // The second @ group appears only with a stamp, so a chapter that lost its stamp differs
        // from one that kept it.
        if (chapter.stamp) {
          got += "@" + std::to_string(chapter.stamp->size) + "/" + std::to_string(chapter.stamp->mtime_ns) + "/" +
                 std::to_string(chapter.stamp->inode);
        }
      }
    }
    EXPECT_EQ(got, test.expected);
  }
}

// A large book's stamps come back whole from their written layout, and a stamp-less chapter among
// stamped ones keeps its place.
TEST(IndexStampsTest, ALargeBooksStampsRoundTrip) {
  IndexStamps stamps{"/src", 1'700'000'000'000'000'000, {}, {}};
  // Gives 200 folders of 100 files. For i = 12345 the path is src/dir123/file12345.rs and the size
  // 197520.
  for (std::uint64_t i = 0; i < 20'000; ++i) {
    stamps.files.push_back({"src/dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".rs",
                            {i * 16, 1'699'999'999'000'000'000 + static_cast<std::int64_t>(i), 1'000'000 + i}});
  }
  for (std::uint64_t c = 0; c < 300; ++c) {
    std::optional<FileStamp> stamp;
    // Leaves chapters 3, 10, 17 and so on without a stamp. The times run from -150 to 149, so both
    // signs and zero occur.
    if (c % 7 != 3) stamp = FileStamp{c, static_cast<std::int64_t>(c) - 150, c * 3};
    stamps.chapters.push_back({std::to_string(c) + "-c.md", "c" + std::to_string(c), "Chapter " + std::to_string(c), c, stamp});
  }
  std::string text = index_stamps_text(stamps);
  IndexStamps scanned;
  // Asked directly, because parse_index_stamps could also succeed through the general reader and
  // hide that the layout was not recognized.
  ASSERT_TRUE(scan_index_stamps_text(text, scanned)) << "the written layout is read as written";
  EXPECT_EQ(scanned, stamps);
  std::optional<IndexStamps> read = parse_index_stamps(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, stamps);
}

}  // namespace
}  // namespace lf
