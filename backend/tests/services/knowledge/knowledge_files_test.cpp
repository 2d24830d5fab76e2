/*
 * Checks the JSON files of a book's knowledge folder as they are written and read: fact map,
 * symbol index, book links, file index and meta. The direct writers are held to the exact text of
 * dump_pretty over to_json, also when a file is put together from separately written parts. On the
 * reading side, the scan functions accept just the written layout, while the parse and load
 * functions also take other valid JSON and report errors with line and column. Most tests write a
 * record, compare its text and read it back.
 */
#include "services/knowledge/knowledge_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// The order of the steps shows in the results. Trimming and turning backslashes come before the
// leading "./" is taken off, or "  .\src\core\main.rs" would keep its dot.
TEST(KnowledgeFilesTest, PathKeysAreTrimmedForwardSlashedWithoutLeadingDotSlash) {
  // Nothing else is changed: "../" stays, letter case stays, and a doubled or trailing slash
  // stays. The prefix is taken off repeatedly, so "./././" ends as an empty key. The last case
  // starts with U+3000, a space outside ASCII, which is trimmed too.
  struct Case {
    std::string written, key;
  } cases[] = {
      {"  .\\src\\core\\main.rs \n", "src/core/main.rs"},
      {"./././a.rs", "a.rs"},
      {"../a.rs", "../a.rs"},
      {"Src/A.rs", "Src/A.rs"},
      {"a//b/", "a//b/"},
      {"/abs/x.c", "/abs/x.c"},
      {"./././", ""},
      {"\u3000./x", "x"},
  };
  for (const Case& test : cases) EXPECT_EQ(normalize_fact_path(test.written), test.key) << test.written;
}

TEST(KnowledgeFilesTest, FactMapLoadsWithBomAndTrailingBlankLinesAndWritesOptionalKeysOnlyWhenPresent) {
  TempDir folder;
  fs::path file = folder / "fact-map.json";
  // The text starts with the three bytes of a UTF-8 byte order mark. Its first fact has an unknown
  // member, a null paragraphId and a start line after its end line; the second has the largest
  // 32-bit number as its end. None of this is an error.
  write_text(file,
             "\xEF\xBB\xBF{\"facts\": [\n"
             " {\"id\": \"c-fact-1\", \"chapterId\": \"c\", \"chapterTitle\": \"C\", \"filePath\": \"a.rs\",\n"
             "  \"startLine\": 3, \"endLine\": 1, \"paragraphId\": null, \"handAdded\": true},\n"
             " {\"id\": \"c-fact-2\", \"chapterId\": \"c\", \"chapterTitle\": \"C\", \"filePath\": \"b.rs\",\n"
             "  \"startLine\": 0, \"endLine\": 4294967295, \"paragraphId\": \"c#block-2\", \"contextSnippet\": \"s\"}\n"
             "]}\n\n\n");
  Result<std::vector<FactMapEntry>> facts = load_fact_map(file);
  ASSERT_TRUE(facts.ok()) << app_error_display(facts.error());
  ASSERT_EQ(facts->size(), 2u);
  // A null member reads the same as a missing one.
  EXPECT_FALSE((*facts)[0].paragraph_id);
  EXPECT_EQ((*facts)[1].end_line, 4294967295u);

  // The folder "deep" does not exist yet, so the writer has to create it.
  ASSERT_TRUE(write_fact_map(folder / "deep" / "fact-map.json", *facts).ok());
  // The null paragraphId of the first fact is now left out rather than written as null, and the
  // unknown handAdded is gone. The line numbers 3 and 1 come back in the order they were read.
  EXPECT_EQ(read_text(folder / "deep" / "fact-map.json"), R"({
  "facts": [
    {
      "id": "c-fact-1",
      "chapterId": "c",
      "chapterTitle": "C",
      "filePath": "a.rs",
      "startLine": 3,
      "endLine": 1
    },
    {
      "id": "c-fact-2",
      "chapterId": "c",
      "chapterTitle": "C",
      "filePath": "b.rs",
      "startLine": 0,
      "endLine": 4294967295,
      "paragraphId": "c#block-2",
      "contextSnippet": "s"
    }
  ]
})");
}

TEST(KnowledgeFilesTest, LoadersReportIoEmptyAndParseFailures) {
  TempDir folder;
  fs::path file = folder / "symbol-index.json";
  // Answers the error's text, or "loaded" when there is none, so that both outcomes fit in one
  // table.
  auto loaded_error = [&](std::string_view content) {
    write_text(file, content);
    Result<std::vector<SymbolIndexEntry>> symbols = load_symbol_index(file);
    return symbols ? std::string("loaded") : app_error_display(symbols.error());
  };
  // The message carries the full path, so the expected texts can be put together only after the
  // temporary folder is known.
  std::string parse_prefix = "Failed to parse JSON file " + file.string() + ": ";
  // An entry complete but for startLine. The cases add that member themselves, in good and bad
  // forms.
  const std::string symbol = R"("filePath": "a.rs", "name": "f", "kind": "function", "endLine": 2)";
  // Columns count from 1 and point at the offending piece. The opening takes 14 characters, the
  // shared members 65 and the text before the number 15, so a bad startLine stands at column 95. A
  // second "kind" starts at 98, and a missing field is reported at the entry's opening brace,
  // column 14.
  struct Case {
    std::string content, error;
  } cases[] = {
      {" \n\t", "File is empty: " + file.string()},
      {"[]", parse_prefix + "invalid type: sequence, expected struct SymbolIndex (line 1 col 1)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": 1.5}]}",
       parse_prefix + "invalid type: floating point `1.5`, expected u32 (line 1 col 95)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": -1}]}",
       parse_prefix + "invalid value: integer `-1`, expected u32 (line 1 col 95)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": 4294967296}]}",
       parse_prefix + "invalid value: integer `4294967296`, expected u32 (line 1 col 95)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": 1, \"kind\": \"class\"}]}",
       parse_prefix + "duplicate field `kind` (line 1 col 98)"},
      {"{\"symbols\": [{" + symbol + "}]}", parse_prefix + "missing field `startLine` (line 1 col 14)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": 1}]} {}", parse_prefix + "trailing characters (line 1 col 100)"},
      {"{\"symbols\": [{" + symbol + ", \"startLine\": 1, \"extra\": [1]}]}", "loaded"},
  };
  for (const Case& test : cases) EXPECT_EQ(loaded_error(test.content), test.error) << test.content;

  Result<std::vector<SymbolIndexEntry>> missing = load_symbol_index(folder / "none.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(app_error_display(missing.error()), "IO error: No such file or directory (os error 2)");
  // A lone 0xE9 byte is no valid UTF-8. It sits in a member the loader would otherwise pass over,
  // so the encoding is checked for the whole file and not just for the values used.
  write_text(file, "{\"symbols\": [], \"x\": \"caf\xE9\"}");
  EXPECT_EQ(app_error_display(load_symbol_index(file).error()), "IO error: stream did not contain valid UTF-8");
}

TEST(KnowledgeFilesTest, TheSymbolIndexReadsBackAsWrittenAndIsNotRewrittenUnchanged) {
  TempDir folder;
  fs::path file = folder / "symbol-index.json";
  // The last entry has a byte that is no valid UTF-8. It is kept out of the loop below, because
  // its name is replaced on writing and could not read back equal.
  const std::vector<SymbolIndexEntry> symbols = {
      {"src/a.rs", "alpha", "function", 1, 3},
      {"src/中.rs", "größe", "struct", 0, 4294967295u},
      {"src/\"odd\"\\name.rs", "tab\there", "function", 7, 7},
      {"src/latin1.rs", "caf\xE9", "function", 2, 2},
  };
  // Joins the entries into one string, so that a single comparison covers every member and the
  // order.
  auto in_short = [](const std::vector<SymbolIndexEntry>& list) {
    std::string out;
    for (const SymbolIndexEntry& s : list) {
      out += s.file_path + "|" + s.name + "|" + s.kind + "|" + std::to_string(s.start_line) + "-" +
             std::to_string(s.end_line) + ";";
    }
    return out;
  };
  // An empty list, two plain entries, and then a third with quotes, a backslash and a tab, which
  // JSON has to escape.
  for (std::size_t count : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
    std::vector<SymbolIndexEntry> written(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(count));
    ASSERT_TRUE(write_symbol_index(file, written).ok());
    EXPECT_EQ(read_text(file), dump_pretty(to_json(SymbolIndex{written})));
    Result<std::vector<SymbolIndexEntry>> read = load_symbol_index(file);
    ASSERT_TRUE(read.ok()) << app_error_display(read.error());
    EXPECT_EQ(in_short(*read), in_short(written));
  }

  // Malformed UTF-8 is replaced the way the general writer replaces it.
  ASSERT_TRUE(write_symbol_index(file, symbols).ok());
  EXPECT_EQ(read_text(file), dump_pretty(to_json(SymbolIndex{symbols})));
  EXPECT_NE(read_text(file).find("caf\uFFFD"), std::string::npos);

  // The same index again leaves the file alone; another one replaces it.
  struct stat before {}, same {}, changed {};
  // The inode tells whether the path still names the same file: rewriting through a new file gives
  // another one, even when the contents are equal.
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  ASSERT_TRUE(write_symbol_index(file, symbols).ok());
  ASSERT_EQ(::stat(file.c_str(), &same), 0);
  EXPECT_EQ(same.st_ino, before.st_ino);
  ASSERT_TRUE(write_symbol_index(file, {symbols[0]}).ok());
  // The old file's inode is compared, not the time, which could be equal for two writes close
  // together.
  ASSERT_EQ(::stat(file.c_str(), &changed), 0);
  EXPECT_NE(changed.st_ino, before.st_ino);

  // Laid out as written but out of range: the general reader's refusal.
  write_text(file, "{\n  \"symbols\": [\n    {\n      \"filePath\": \"a.rs\",\n      \"name\": \"f\",\n"
                   "      \"kind\": \"function\",\n      \"startLine\": 4294967296,\n      \"endLine\": 1\n    }\n  ]\n}");
  // 4294967296 is 2^32, one more than a 32-bit number holds. It must end in an error, not wrap
  // around to 0.
  Result<std::vector<SymbolIndexEntry>> refused = load_symbol_index(file);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(app_error_display(refused.error()).find("invalid value: integer `4294967296`, expected u32"),
            std::string::npos);
}

TEST(KnowledgeFilesTest, TheFactMapFromPartsAndTheBookLinksAreWhatTheGeneralWriterGives) {
  TempDir folder;
  // Between them the three facts have neither, both and one of the optional members, along with
  // quotes, a tab, a line break, a backslash and a malformed byte.
  FactMapEntry plain{"c1-fact-1", "c1", "One", "src/a.rs", 1, 3, std::nullopt, std::nullopt};
  FactMapEntry full{"c1-fact-2", "c1", "One \"quoted\"", "src/中.rs", 0, 4294967295u, "c1#block-2", "tab\there\n"};
  FactMapEntry other{"c2-fact-1", "c2", "caf\xE9", "b\\c.rs", 5, 5, "c2#block-1", std::nullopt};
  // Writes the items of one part without the surrounding object, as fact_map_text_of_items expects
  // them.
  auto part = [](const std::vector<FactMapEntry>& facts) {
    std::string text;
    append_fact_map_items(text, facts);
    return text;
  };
  // The cases below hold views into these strings, so they must stay alive and unchanged until the
  // loop is done.
  const std::string one = part({plain, full}), two = part({other}), none = part({});
  // Parts are joined in the order given, which the last case shows by turning them round. An empty
  // part must add no comma, whether it comes first, in the middle or alone.
  struct Case {
    std::vector<std::string_view> parts;
    std::vector<FactMapEntry> facts;
  } cases[] = {
      {{}, {}},
      {{none, none}, {}},
      {{one}, {plain, full}},
      {{none, one, none, two}, {plain, full, other}},
      {{two, one}, {other, plain, full}},
  };
  for (const Case& test : cases) {
    // The text is not empty beforehand, which shows that the function replaces what it is given
    // instead of appending to it.
    std::string text = "left over from an earlier build";
    fact_map_text_of_items(test.parts, text);
    EXPECT_EQ(text, dump_pretty(to_json(FactMap{test.facts}))) << test.facts.size();
  }

  BookLinkEntry single{"src/a.rs", "alpha", "function", 1, 3, {"c1"}, {"c1-fact-1"}};
  // The fact ids stand in text order, with 10 before 2, and are written just as they come.
  BookLinkEntry many{"src/中.rs", "größe\"", "struct", 0, 4294967295u, {"c1", "c2"}, {"c1-fact-10", "c1-fact-2", "c2-fact-1"}};
  BookLinkEntry odd{"caf\xE9.rs", "tab\there", "function", 7, 7, {}, {}};
  // One file is written three times with growing lists, so each write also has to replace the one
  // before.
  for (const std::vector<BookLinkEntry>& links : {std::vector<BookLinkEntry>{}, std::vector<BookLinkEntry>{single},
                                                  std::vector<BookLinkEntry>{single, many, odd}}) {
    ASSERT_TRUE(write_book_links(folder / "book-links.json", links).ok());
    EXPECT_EQ(read_text(folder / "book-links.json"), dump_pretty(to_json(BookLinks{links}))) << links.size();
  }
  // In parts, one per file, some of them empty.
  auto link_part = [](const std::vector<BookLinkEntry>& links) {
    std::string text;
    append_book_links_items(text, links);
    return text;
  };
  // As above, links_text takes views, so the parts need names that outlive the calls.
  const std::string first = link_part({single, many}), empty = link_part({}), last = link_part({odd});
  auto links_text = [](const std::vector<std::string_view>& parts) {
    std::string text;
    book_links_text_of_items(parts, text);
    return text;
  };
  EXPECT_EQ(links_text({empty, first, empty, last}), dump_pretty(to_json(BookLinks{{single, many, odd}})));
  EXPECT_EQ(links_text({empty}), dump_pretty(to_json(BookLinks{{}})));
}

TEST(KnowledgeFilesTest, TheWrittenLayoutReadsBackExactlyAndLeavesAnyOtherTextToTheGeneralReader) {
  FactMapEntry plain{"c1-fact-1", "c1", "One", "src/a.rs", 1, 3, std::nullopt, std::nullopt};
  FactMapEntry full{"c1-fact-2", "c1", "Ünë", "src/中.rs", 0, 4294967295u, "c1#block-2", "snippet"};
  // A snippet without a paragraph id: the layout reader must cope with the first optional member
  // missing while the second is there.
  FactMapEntry snippet_only{"c2-fact-1", "c2", "Two", "b.rs", 5, 5, std::nullopt, "only the snippet"};
  for (const FactMap& map : {FactMap{}, FactMap{{plain}}, FactMap{{plain, full, snippet_only}}}) {
    std::string text;
    append_fact_map_text(text, map);
    // Settles that the text is the written layout before the scan is tested on it, so a failed
    // scan cannot be blamed on the writer.
    ASSERT_EQ(text, dump_pretty(to_json(map)));
    FactMap read;
    ASSERT_TRUE(scan_fact_map_text(text, read)) << text;
    EXPECT_EQ(read, map);
  }
  // The second link has empty lists, which are laid out differently from filled ones.
  BookLinks links{{{"a.rs", "alpha", "function", 1, 3, {"c1", "c2"}, {"c1-fact-1"}}, {"b.rs", "beta", "struct", 2, 2, {}, {}}}};
  std::string links_text;
  append_book_links_text(links_text, links);
  BookLinks links_read;
  ASSERT_TRUE(scan_book_links_text(links_text, links_read));
  EXPECT_EQ(links_read, links);

  // Each of these is refused by the layout reader and left to the general reader: the first five
  // it reads as the same record, the others it refuses too.
  std::string written;
  append_fact_map_text(written, FactMap{{plain}});
  // Changes the first place where the piece occurs. The piece must be present in the written text,
  // since std::string::replace throws when given the position npos.
  auto replaced = [&written](std::string_view from, std::string_view to) {
    std::string text = written;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The flag says whether the general reader still gets the plain record out of the text. The
  // layout reader must refuse the text either way.
  struct Case {
    std::string text;
    bool same;
  };
  const Case cases[] = {
      {dump_compact(to_json(FactMap{{plain}})), true},
      {replaced("\"One\"", "\"\\u004fne\""), true},
      {written + "\n", true},
      {replaced("\"id\": \"c1-fact-1\",\n      \"chapterId\": \"c1\"", "\"chapterId\": \"c1\",\n      \"id\": \"c1-fact-1\""), true},
      {replaced("\"endLine\": 3", "\"endLine\": 3,\n      \"extra\": true"), true},
      {replaced("\"startLine\": 1", "\"startLine\": 1.0"), false},
      {replaced("\"endLine\": 3", "\"endLine\": 4294967296"), false},
      {replaced("\"endLine\": 3", "\"endLine\": -3"), false},
      {written.substr(0, written.size() - 1), false},
  };
  for (const Case& test : cases) {
    FactMap read;
    EXPECT_FALSE(scan_fact_map_text(test.text, read)) << test.text;
    Result<FactMap> general = parse_fact_map(test.text);
    // Also guards the dereference below, which is allowed only on a successful result.
    ASSERT_EQ(general.ok(), test.same) << test.text;
    if (test.same) {
      EXPECT_EQ(*general, FactMap{{plain}}) << test.text;
    }
  }
}

TEST(KnowledgeFilesTest, ParsersNameTheRecordTheyExpected) {
  // Column 12 is the inner bracket, the entry that should have been an object. For text without a
  // file, the error names the position but no path.
  EXPECT_EQ(app_error_display(parse_book_links("{\"links\": [[]]}").error()),
            "JSON error: invalid type: sequence, expected struct BookLinkEntry at line 1 column 12");
  EXPECT_EQ(app_error_display(parse_file_index("{\"files\": [{\"path\": \"a\", \"lineCount\": 1}]}").error()),
            "JSON error: missing field `language` at line 1 column 12");
  EXPECT_EQ(app_error_display(parse_fact_map("{}").error()), "JSON error: missing field `facts` at line 1 column 1");
  Result<BookLinks> links = parse_book_links(
      R"({"links": [{"filePath": "a", "name": "n", "kind": "k", "startLine": 1, "endLine": 2,
                    "chapterIds": ["c"], "factIds": ["c-fact-10", "c-fact-2"]}]})");
  ASSERT_TRUE(links.ok());
  // The ids keep the order of the text; reading does not sort them.
  EXPECT_EQ(to_json(*links)["links"][0]["factIds"], Json::parse(R"(["c-fact-10", "c-fact-2"])"));
}

TEST(KnowledgeFilesTest, MetaAlwaysWritesSourceHashAndReadsItFromTheBook) {
  TempDir book;
  // A missing file and a hash that is no string both count as no hash, without an error.
  EXPECT_FALSE(read_book_source_hash(book.path()));
  write_text(book / "meta.json", R"({"sourceHash": 7})");
  EXPECT_FALSE(read_book_source_hash(book.path()));
  write_text(book / "meta.json", R"({"sourceHash": "abc"})");
  EXPECT_EQ(read_book_source_hash(book.path()), "abc");

  KnowledgeIndexMeta meta;
  meta.last_built_at = "2026-01-02T03:04:05+00:00";
  meta.fact_count = 2;
  ASSERT_TRUE(write_knowledge_meta(book / "knowledge" / "meta.json", meta).ok());
  // Here the missing hash is written as null, unlike the optional members of a fact. Counts that
  // were not set appear as 0, and the knowledge folder is created on the way.
  EXPECT_EQ(read_text(book / "knowledge" / "meta.json"),
            "{\n  \"version\": 1,\n  \"sourceHash\": null,\n  \"lastBuiltAt\": \"2026-01-02T03:04:05+00:00\",\n"
            "  \"factCount\": 2,\n  \"symbolCount\": 0,\n  \"fileCount\": 0\n}");
}

}  // namespace
}  // namespace lf
