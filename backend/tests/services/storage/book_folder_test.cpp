/*
 * Checks how a book's JSON records are read into typed views and written back, and how a book's
 * folders are made. The open readers accept any JSON value and hold what they don't understand, so
 * reading and writing unchanged must reproduce the input, while setting a member must alter just
 * its key. The strict outline parser instead refuses the first bad value with an exact position.
 * Most comparisons pass through one helper that sorts keys and pretty-prints, which makes key
 * order irrelevant.
 */
#include "services/storage/book_folder.h"

#include <gtest/gtest.h>

#include "core/json_file.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A book as the page stored it through the real back end, with keys a newer page added at every
// level (coverTheme, layout, difficulty, reviewedBy, seeAlso) and a fractional estimate.
const fs::path kStoredBook = fs::path(LANTERNFLY_SHARED_TEST_DATA_DIR) / "books" / "scheduler";

// The text write_record gives for a record's view.
std::string written(const Json& record) { return dump_pretty(sort_keys(record)); }

// Comparing with the raw file text, not with parsed JSON, also catches changes in indentation,
// number format or a final newline. It works because the stored files already have sorted keys.
TEST(BookRecordViews, StoredFilesComeBackByteForByteThroughTheirViews) {
  Result<BookMeta> meta = read_book_meta_file(kStoredBook);
  Result<BookOutline> outline = read_book_outline_file(kStoredBook);
  Result<BookGlossary> glossary = read_book_glossary_file(kStoredBook);
  ASSERT_TRUE(meta && outline && glossary);
  EXPECT_EQ(written(to_json(*meta)), read_text(kStoredBook / "meta.json"));
  EXPECT_EQ(written(to_json(*outline)), read_text(kStoredBook / "outline.json"));
  EXPECT_EQ(written(to_json(*glossary)), read_text(kStoredBook / "glossary.json"));

  // The members are read, and only what the back end does not read stays aside.
  EXPECT_EQ(meta->status, "draft");
  EXPECT_EQ(meta->chapter_count, 3u);
  EXPECT_EQ(meta->book_language, "en-US");
  EXPECT_EQ(meta->tech_stack, (std::vector<std::string>{"Rust", "Tokio"}));
  // Keys without a member of their own are gathered in extra under their JSON names, with nested
  // values intact. The writer needs them from there to reproduce the file.
  EXPECT_EQ(meta->extra.at("coverTheme"), Json::parse(R"({"accent": "amber", "pattern": 2})"));
  EXPECT_EQ(meta->extra.at("estimatedCostCny"), Json(0.85));
  // A key that was read into a member must not sit in extra as well, or the writer would have two
  // values for it.
  EXPECT_FALSE(meta->extra.contains("status"));
  ASSERT_TRUE(outline->chapters);
  ASSERT_EQ(outline->chapters->size(), 3u);
  const OutlineChapter& queue = (*outline->chapters)[1];
  EXPECT_EQ(queue.order, 2u);
  EXPECT_EQ(queue.depends_on, (std::vector<std::string>{"intro"}));
  EXPECT_EQ(queue.extra.at("difficulty"), Json(2.5));
  // A stored null is kept as null, which is different from a missing key: dropping it would change
  // the file on the next save.
  EXPECT_TRUE((*outline->chapters)[2].extra.at("reviewedBy").is_null());
  ASSERT_TRUE(glossary->terms);
  EXPECT_EQ((*glossary->terms)[0].aliases, (std::vector<std::string>{"task queue"}));
  EXPECT_EQ((*glossary->terms)[0].extra.at("seeAlso"), Json::array({"Socket"}));
}

// The expected text is built apart from the views, by editing the raw JSON at the same keys. Any
// other key the views touched, lost or reformatted would show as a difference between the two
// texts.
TEST(BookRecordViews, SettingAMemberChangesOnlyItsKey) {
  Result<BookMeta> meta = read_book_meta_file(kStoredBook);
  Result<BookOutline> outline = read_book_outline_file(kStoredBook);
  ASSERT_TRUE(meta && outline);
  meta->status = "generating";
  meta->completed_chapter_count = 2;
  (*outline->chapters)[1].status = "completed";
  // Replaces the whole list, so nothing from a stored reading path should remain in the output.
  outline->reading_path = std::vector<std::string>{"preface", "queue"};

  Json expected_meta = sort_keys(Json::parse(read_text(kStoredBook / "meta.json")));
  expected_meta["status"] = "generating";
  expected_meta["completedChapterCount"] = 2;
  EXPECT_EQ(written(to_json(*meta)), written(expected_meta));
  Json expected_outline = sort_keys(Json::parse(read_text(kStoredBook / "outline.json")));
  expected_outline["chapters"][1]["status"] = "completed";
  expected_outline["readingPath"] = Json::array({"preface", "queue"});
  EXPECT_EQ(written(to_json(*outline)), written(expected_outline));
}

// A value of the wrong type leaves its member empty but is not lost: chapterCount 1.5 gives no
// chapter_count, and yet 1.5 is written back. The same holds when the whole record is a list, a
// text or null.
TEST(BookRecordViews, ValuesOfAnotherTypeStayAsTheyWere) {
  struct Case {
    const char* name;
    const char* text;
  };
  // Order matters here, since entries 0 and 4 are used again by index after the loop.
  const Case metas[] = {
      {"members of other types", R"({"chapterCount": 1.5, "status": null, "techStack": ["Rust", 3], "title": 5, "version": -1})"},
      {"a list", R"(["a", 1])"},
      {"a text", R"("meta")"},
      {"null", "null"},
      {"a count past 32 bits", R"({"completedChapterCount": 4294967298})"},
  };
  for (const Case& item : metas) {
    SCOPED_TRACE(item.name);
    Json value = Json::parse(item.text);
    BookMeta meta = read_book_meta(value);
    // The checked members are empty in all five cases. The large count belongs to
    // completedChapterCount, which is why it is checked separately below.
    EXPECT_FALSE(meta.title || meta.version || meta.status || meta.chapter_count);
    EXPECT_EQ(written(to_json(meta)), written(value));
  }
  // A list with items of another type gives its texts, and is written back as it was.
  BookMeta mixed = read_book_meta(Json::parse(metas[0].text));
  EXPECT_EQ(mixed.tech_stack, std::vector<std::string>{"Rust"});
  // Until it is set, techStack is written back with its stray 3, although the member shows just
  // "Rust". Assigning the member replaces the stored list, and the 3 goes.
  mixed.tech_stack = std::vector<std::string>{"Rust", "C"};
  EXPECT_EQ(to_json(mixed).at("techStack"), Json::array({"Rust", "C"}));
  // 4294967298 is 2^32 + 2, so a member held in 32 bits would wrap to 2.
  EXPECT_EQ(read_book_meta(Json::parse(metas[4].text)).completed_chapter_count, 4294967298u);

  // The number 1 and the null are not chapters, yet they keep their places, so the real chapter
  // stays at index 1 and positions match the file. Its order is 2^32, which 32 bits would turn
  // into 0.
  Json outline = Json::parse(R"({"chapters": [1, {"id": "a", "order": 4294967296, "keyFiles": "src/a.rs"}, null]})");
  BookOutline view = read_book_outline(outline);
  ASSERT_TRUE(view.chapters);
  ASSERT_EQ(view.chapters->size(), 3u);
  EXPECT_FALSE((*view.chapters)[0].id);
  EXPECT_EQ((*view.chapters)[1].order, 4294967296u);
  // keyFiles is a text, not a list, so the member is empty instead of becoming a list of one.
  EXPECT_FALSE((*view.chapters)[1].key_files);
  EXPECT_EQ(written(to_json(view)), written(outline));
}

// Tells an absent list from an empty one: "completedChapterIds": [] gives a list with no items,
// while a record that is itself a list or null gives no value. A mixed list such as ["c1", 2]
// gives its texts alone, and the 2 still comes back in the written text.
TEST(BookRecordViews, GenerationStatesKeepWhatThePageWrote) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> phase;
    std::optional<std::vector<std::string>> completed;
  } cases[] = {
      {"as the page writes it, with a key of a newer page",
       R"({"bookId": "b", "cancelled": false, "completedChapterIds": ["c1"], "currentChapterId": null,
           "failedChapterIds": [{"id": "c2", "cause": "timeout"}], "phase": "writing", "resumeHint": {"at": 3},
           "updatedAt": "2026-01-02T03:04:05.000Z"})",
       "writing", std::vector<std::string>{"c1"}},
      {"optional keys missing", R"({"bookId": "b", "phase": "architecture", "completedChapterIds": []})", "architecture",
       std::vector<std::string>{}},
      {"members of other types", R"({"bookId": 7, "phase": ["done"], "completedChapterIds": ["c1", 2], "updatedAt": null})",
       std::nullopt, std::vector<std::string>{"c1"}},
      {"a list", R"(["writing"])", std::nullopt, std::nullopt},
      {"null", "null", std::nullopt, std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    Json value = Json::parse(item.text);
    GenerationState state = read_generation_state(value);
    EXPECT_EQ(state.phase, item.phase);
    EXPECT_EQ(state.completed_chapter_ids, item.completed);
    EXPECT_EQ(written(to_json(state)), written(value));
  }
  // The page's own keys stay aside, and setting members changes only their keys.
  GenerationState state = read_generation_state(Json::parse(cases[0].text));
  EXPECT_EQ(state.failed_chapter_ids, Json::parse(R"([{"id": "c2", "cause": "timeout"}])"));
  // bookId and updatedAt are missing from this expected value because they have members of their
  // own, as does failedChapterIds, which is kept as raw JSON with its nested objects.
  EXPECT_EQ(state.extra, Json::parse(R"({"cancelled": false, "currentChapterId": null, "resumeHint": {"at": 3}})"));
  state.phase = "done";
  // Changes the list in place. This needs the optional to hold a value, which the loop has checked
  // for this first case.
  state.completed_chapter_ids->push_back("c2");
  Json expected = Json::parse(cases[0].text);
  expected["phase"] = "done";
  expected["completedChapterIds"] = Json::array({"c1", "c2"});
  EXPECT_EQ(written(to_json(state)), written(expected));
}

TEST(BookFolderTest, SourcePathIsTakenOnlyFromATextMember) {
  TempDir book;
  EXPECT_FALSE(book_source_path(book.path()));
  // Covers text that is not JSON, a number where a text belongs, a list instead of an object, and
  // a file of blanks. Like a missing file, they give no path instead of an error.
  for (const char* meta : {"{not json", "{\"sourcePath\": 5}", "[\"/src\"]", "  "}) {
    write_text(book.path() / "meta.json", meta);
    EXPECT_FALSE(book_source_path(book.path())) << meta;
  }
  // The leading three bytes are a UTF-8 mark, which a strict JSON parser may reject, so this shows
  // that it is dropped before parsing.
  write_text(book.path() / "meta.json", "\xEF\xBB\xBF{\"sourcePath\": \"/src/tree\"}");
  EXPECT_EQ(book_source_path(book.path()), "/src/tree");
}

TEST(BookFolderTest, EnsureBookDirsCreatesFourFoldersAndAcceptsExistingOnes) {
  TempDir root;
  fs::path book = root.path() / "p" / "b";
  ASSERT_TRUE(ensure_book_dirs(book).ok());
  ASSERT_TRUE(ensure_book_dirs(book).ok());
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) EXPECT_TRUE(fs::is_directory(book / folder));
  // A plain file already has the name chapters, so creation fails there. That assets is absent
  // afterwards shows that work stopped at the failure and that chapters is handled before assets.
  write_text(root.path() / "q" / "chapters", "a file where a folder belongs");
  EXPECT_FALSE(ensure_book_dirs(root.path() / "q").ok());
  EXPECT_FALSE(fs::exists(root.path() / "q" / "assets"));
  // A link where a folder belongs is left for the writers, which refuse to write through it.
  fs::create_directories(root.path() / "r");
  // The target is not created in this test, so the link dangles. is_symlink looks at the link
  // itself, whereas is_directory would follow it and say no.
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "r" / "notes");
  EXPECT_TRUE(ensure_book_dirs(root.path() / "r").ok());
  EXPECT_TRUE(fs::is_symlink(root.path() / "r" / "notes"));
}

// A null record counts as an object with no keys, so callers can add to it. Any other value that
// is not an object is an error naming the file, which keeps a caller from overwriting content it
// did not understand.
TEST(BookFolderTest, RecordObjectsTakeNullAsEmptyAndRefuseOtherValues) {
  TempDir book;
  write_text(book.path() / "meta.json", "null");
  Result<Json> empty = read_record_object(book.path() / "meta.json");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, Json::object());
  write_text(book.path() / "meta.json", "[1]");
  Result<Json> refused = read_record_object(book.path() / "meta.json");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(app_error_display(refused.error()), "Expected a JSON object in " + (book.path() / "meta.json").string());
}

// Two readers share one result type. The strict one checks the fields it needs and leaves the rest
// unset, so its result must not be written back: summary and unknown keys would be lost.
TEST(BookFolderTest, TheOutlineIsReadStrictlyForTheChangeRadar) {
  const char* text = R"({"bookTitle": "B", "chapters": [
    {"id": "c1", "order": 1, "title": "One", "summary": "S", "keyFiles": ["a.rs"], "dependsOn": ["c0"], "extra": {}},
    {"id": "c2", "order": 2, "title": "Two", "dependsOn": null}
  ]})";
  Result<BookOutline> outline = parse_outline_strict(text);
  ASSERT_TRUE(outline.ok()) << outline.error().detail;
  ASSERT_TRUE(outline->chapters);
  ASSERT_EQ(outline->chapters->size(), 2u);
  const OutlineChapter& first = (*outline->chapters)[0];
  EXPECT_EQ(first.id, "c1");
  EXPECT_EQ(first.order, 1u);
  EXPECT_EQ(first.title, "One");
  EXPECT_EQ(first.key_files, std::vector<std::string>{"a.rs"});
  EXPECT_EQ(first.depends_on, std::vector<std::string>{"c0"});
  // Only what the radar reads is taken: the rest is the open reader's.
  EXPECT_FALSE(first.summary);
  EXPECT_EQ(first.extra, Json::object());
  // In this chapter keyFiles is missing and dependsOn is null, and both members are empty. The two
  // keys differ all the same: a null keyFiles is refused in the cases below.
  EXPECT_FALSE((*outline->chapters)[1].key_files);
  EXPECT_FALSE((*outline->chapters)[1].depends_on);
  // The members the strict reading takes are those the open reader takes from the same text.
  BookOutline open = read_book_outline(Json::parse(text));
  // Keeps the two readers from drifting apart on valid input; they part ways on bad input, where
  // the open reader keeps the value and this one fails.
  for (std::size_t i = 0; i < 2; ++i) {
    const OutlineChapter& strict = (*outline->chapters)[i];
    const OutlineChapter& kept = (*open.chapters)[i];
    EXPECT_EQ(strict.id, kept.id);
    EXPECT_EQ(strict.order, kept.order);
    EXPECT_EQ(strict.title, kept.title);
    EXPECT_EQ(strict.key_files, kept.key_files);
    EXPECT_EQ(strict.depends_on, kept.depends_on);
  }
  ASSERT_TRUE(parse_outline_strict("{}").ok());
  // A missing chapters key is accepted and gives no value, whereas an explicit null is refused
  // below.
  EXPECT_FALSE(parse_outline_strict("{}")->chapters);

  // A position names the first character of the faulty value, counted from 1. In the first case
  // the minus sign of -1 is the 36th character. A duplicate is reported at the second key, a
  // missing field at the opening brace of its chapter. The value 4294967296 is one above the
  // largest u32, though the open reader accepts it.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"chapters": [{"id": "c", "order": -1, "title": "T"}]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 36"},
      {R"({"chapters": [{"id": "c", "order": 2.5, "title": "T"}]})",
       "invalid type: floating point `2.5`, expected u32 at line 1 column 36"},
      {R"({"chapters": [{"id": "c", "order": 4294967296, "title": "T"}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 36"},
      {"{\"chapters\": [\n  {\"id\": \"c\", \"id\": \"d\", \"order\": 1, \"title\": \"T\"}]}",
       "duplicate field `id` at line 2 column 15"},
      {R"({"chapters": [{"id": "c", "order": 1}]})", "missing field `title` at line 1 column 15"},
      {R"({"chapters": [{"id": "c", "order": 1, "title": "T", "keyFiles": null}]})",
       "invalid type: null, expected a sequence at line 1 column 65"},
      {R"({"chapters": null})", "invalid type: null, expected a sequence at line 1 column 14"},
      {R"({"chapters": [{"id": "c", "order": 1, "title": "T", "dependsOn": [1]}]})",
       "invalid type: integer `1`, expected a string at line 1 column 67"},
      {R"({"chapters": [3]})", "invalid type: integer `3`, expected struct OutlineChapter at line 1 column 15"},
      {R"([])", "invalid type: sequence, expected struct BookOutline at line 1 column 1"},
  };
  for (const Case& test : cases) {
    // The outcome must be a single error, not a partly filled outline, so one bad chapter refuses
    // the whole text.
    Result<BookOutline> refused = parse_outline_strict(test.text);
    ASSERT_FALSE(refused.ok()) << test.text;
    EXPECT_EQ(app_error_display(refused.error()), std::string("JSON error: ") + test.error);
  }
}

}  // namespace
}  // namespace lf
