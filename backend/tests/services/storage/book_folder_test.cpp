#include "services/storage/book_folder.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

TEST(BookFolderTest, SourcePathIsTakenOnlyFromATextMember) {
  TempDir book;
  EXPECT_FALSE(book_source_path(book.path()));
  for (const char* meta : {"{not json", "{\"sourcePath\": 5}", "[\"/src\"]", "  "}) {
    write_text(book.path() / "meta.json", meta);
    EXPECT_FALSE(book_source_path(book.path())) << meta;
  }
  write_text(book.path() / "meta.json", "\xEF\xBB\xBF{\"sourcePath\": \"/src/tree\"}");
  EXPECT_EQ(book_source_path(book.path()), "/src/tree");
}

TEST(BookFolderTest, EnsureBookDirsCreatesFourFoldersAndAcceptsExistingOnes) {
  TempDir root;
  fs::path book = root.path() / "p" / "b";
  ASSERT_TRUE(ensure_book_dirs(book).ok());
  ASSERT_TRUE(ensure_book_dirs(book).ok());
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) EXPECT_TRUE(fs::is_directory(book / folder));
  write_text(root.path() / "q" / "chapters", "a file where a folder belongs");
  EXPECT_FALSE(ensure_book_dirs(root.path() / "q").ok());
  EXPECT_FALSE(fs::exists(root.path() / "q" / "assets"));
  // A link where a folder belongs is left for the writers, which refuse to write through it.
  fs::create_directories(root.path() / "r");
  fs::create_directory_symlink(root.path() / "elsewhere", root.path() / "r" / "notes");
  EXPECT_TRUE(ensure_book_dirs(root.path() / "r").ok());
  EXPECT_TRUE(fs::is_symlink(root.path() / "r" / "notes"));
}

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

TEST(BookFolderTest, OutlineSimpleIsReadStrictly) {
  Result<OutlineSimple> outline = parse_outline_simple(R"({"bookTitle": "B", "chapters": [
    {"id": "c1", "order": 1, "title": "One", "keyFiles": ["a.rs"], "dependsOn": ["c0"], "extra": {}},
    {"id": "c2", "order": 2, "title": "Two", "dependsOn": null}
  ]})");
  ASSERT_TRUE(outline.ok()) << outline.error().detail;
  ASSERT_EQ(outline->chapters.size(), 2u);
  EXPECT_EQ(outline->chapters[0].key_files, std::vector<std::string>{"a.rs"});
  EXPECT_EQ(outline->chapters[0].depends_on, std::vector<std::string>{"c0"});
  EXPECT_TRUE(outline->chapters[1].key_files.empty());
  EXPECT_FALSE(outline->chapters[1].depends_on);
  ASSERT_TRUE(parse_outline_simple("{}").ok());
  EXPECT_TRUE(parse_outline_simple("{}")->chapters.empty());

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
  };
  for (const Case& test : cases) {
    Result<OutlineSimple> refused = parse_outline_simple(test.text);
    ASSERT_FALSE(refused.ok()) << test.text;
    EXPECT_EQ(app_error_display(refused.error()), std::string("JSON error: ") + test.error);
  }
}

}  // namespace
}  // namespace lf
