// slice_chapter_sources_command: whole files, cut-down files (head, skeleton, windows), the budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/text.h"
#include "services/slicing/chapter_source_slice.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Drives slice_chapter_sources_command through the command harness against files written to a
// temporary folder, and pins the text, block order, line counts, symbols and coverage note it
// answers. source_with builds files of an exact length with functions at known lines, so the
// expected ranges can be worked out by hand; slice sends the request, and headers pulls the block
// titles out of the answer. Where a budget has to fall on an exact edge, a test first measures the
// answer for single files and derives the budget from those sizes. The last test calls
// number_source_lines directly.
struct Function {
  std::string name;
  std::uint32_t start;
  std::uint32_t end;
};

// `line_count` lines of filler with the given functions ("fn name() {" … "}") in place.
std::string source_with(std::uint32_t line_count, const std::vector<Function>& functions = {}) {
  std::vector<std::string> lines(line_count);
  for (std::uint32_t i = 0; i < line_count; ++i) lines[i] = "  value += " + std::to_string(i + 1) + ";";
  for (const Function& function : functions) {
    // Nothing checks these indexes, so start must be at least 1 and end at most line_count. With
    // start equal to end, the closing brace would overwrite the opening line.
    lines[function.start - 1] = "fn " + function.name + "() {";
    lines[function.end - 1] = "}";
  }
  std::string text;
  // The last line gets a newline too; the command counts no extra empty line for it, so
  // source_with(10) is reported as 1-10.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The "### File: …" header lines of the content, in order.
std::vector<std::string> headers(const std::string& content) {
  std::vector<std::string> found;
  for (std::string_view line : split_lines(content)) {
    // Copying the line into a string lets the result outlive content, which is often a temporary,
    // as in headers(slice(...)["content"]).
    if (line.starts_with("### File: ")) found.emplace_back(line);
  }
  return found;
}

// Googletest builds a new fixture object for each test, so files written under root_ by one test
// are not there for the next.
class SliceChapterSourcesTest : public ::testing::Test {
 protected:
  // Without max_chars the maxChars argument is left out, which leaves the budget to the command's
  // default. A value of 0 is still sent and means that no source fits.
  Json slice(const std::vector<std::string>& key_files, std::optional<std::uint64_t> max_chars = std::nullopt) {
    Json args{{"sourcePath", root_.path().string()}, {"keyFiles", key_files}};
    if (max_chars) args["maxChars"] = *max_chars;
    return harness_.ok("slice_chapter_sources_command", args);
  }
  testing::TempDir root_;
  testing::CommandHarness harness_;
};

// Key files that are missing, folders, outside the root or links leading out of it vanish without
// an error or an entry. CRLF endings do not reach the content, and a file without a final newline
// still counts its only line.
TEST_F(SliceChapterSourcesTest, GivesSmallFilesWholeWithLineNumbers) {
  testing::write_text(root_ / "src/lib.rs", "fn run() {\r\n  go();\r\n}\r\n");
  testing::write_text(root_ / "notes.txt", "only line");
  fs::create_directories(root_ / "folder.rs");
  testing::TempDir elsewhere;
  testing::write_text(elsewhere / "outside.rs", "secret\n");
  fs::create_symlink(elsewhere / "outside.rs", root_ / "link.rs");
  std::string outside = (fs::relative(elsewhere.path(), root_.path()) / "outside.rs").string();
  // Makes sure the path really climbs out of the root; otherwise its absence from the answer would
  // prove nothing about paths that leave the tree.
  ASSERT_TRUE(outside.starts_with("../"));
  // The last key file names the first again: it is given once, where it was first named.
  Json answer = slice({"src\\lib.rs", "missing.rs", "folder.rs", outside, (elsewhere / "outside.rs").string(), "link.rs",
                       "notes.txt", "src/lib.rs"});
  const char* expected = R"J({
  "coverageNote": "本章源码材料为 keyFiles 完整内容（每行附带绝对行号 L{num}: ）。",
  "content": "### File: src/lib.rs (1-3)\n```\nL1: fn run() {\nL2:   go();\nL3: }\n```\n\n### File: notes.txt (1-1)\n```\nL1: only line\n```",
  "fileLineCounts": [
    {
      "path": "src/lib.rs",
      "lineCount": 3
    },
    {
      "path": "notes.txt",
      "lineCount": 1
    }
  ],
  "symbols": [
    {
      "path": "src/lib.rs",
      "symbols": [
        {
          "name": "run",
          "kind": "function",
          "startLine": 1,
          "endLine": 3
        }
      ]
    },
    {
      "path": "notes.txt",
      "symbols": []
    }
  ]
})J";
  // The whole record is compared as text, so member order and the blank line between blocks are
  // pinned along with the values.
  EXPECT_EQ(dump_pretty(answer), expected);
}

// Duplicates are recognised by the file they lead to, not by spelling: "src/../a.rs" and "a.rs"
// add nothing after "./a.rs". The path answered is the first spelling, with backslashes turned
// into slashes, which is why "./a.rs" keeps its dot.
TEST_F(SliceChapterSourcesTest, EachKeyFileCountsOnceWhereItIsFirstNamed) {
  testing::write_text(root_ / "a.rs", source_with(3, {{"alpha", 1, 3}}));
  testing::write_text(root_ / "src/b.rs", source_with(2));
  auto copies = [](std::vector<std::string> names, std::size_t times) {
    std::vector<std::string> out;
    out.reserve(names.size() * times);
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), names.begin(), names.end());
    return out;
  };
  struct Case {
    std::string what;
    std::vector<std::string> key_files;
    std::vector<std::string> paths;  // the files given, in order
  };
  // The last two cases run under the default budget with 100,000 names each, so a repeat that was
  // given or charged again would show in the answer.
  const Case cases[] = {
      {"repeated", {"src/b.rs", "a.rs", "src/b.rs", "a.rs"}, {"src/b.rs", "a.rs"}},
      {"spelled apart", {"src\\b.rs", "./a.rs", "src/b.rs", "a.rs", "src//b.rs", "src/../a.rs"}, {"src/b.rs", "./a.rs"}},
      {"missing ones among them", {"gone.rs", "gone.rs", "a.rs", "gone.rs"}, {"a.rs"}},
      {"a hundred thousand copies of one", copies({"a.rs"}, 100'000), {"a.rs"}},
      {"fifty thousand copies of two", copies({"a.rs", "src/b.rs"}, 50'000), {"a.rs", "src/b.rs"}},
  };
  for (const Case& test : cases) {
    Json answer = slice(test.key_files);
    std::vector<std::string> counted, symbols;
    for (const Json& entry : answer["fileLineCounts"]) counted.push_back(entry["path"].get<std::string>());
    for (const Json& entry : answer["symbols"]) symbols.push_back(entry["path"].get<std::string>());
    EXPECT_EQ(counted, test.paths) << test.what;
    EXPECT_EQ(symbols, test.paths) << test.what;
    std::vector<std::string> given;
    for (const std::string& header : headers(answer["content"].get<std::string>())) {
      // "### File: " is 10 characters long, and whole files have their range after the path. In
      // "### File: a.rs (1-3)" the " (" is found at 14, so 4 characters are taken: "a.rs".
      given.push_back(header.substr(10, header.find(" (") - 10));
    }
    EXPECT_EQ(given, test.paths) << test.what;
  }
}

// An empty list is a valid request: it answers empty content with the same note as for whole
// files. The source folder is checked even when there are no key files to read.
TEST_F(SliceChapterSourcesTest, EmptyListsAndMissingFolders) {
  EXPECT_EQ(dump_compact(slice({})),
            R"J({"coverageNote":"本章源码材料为 keyFiles 完整内容（每行附带绝对行号 L{num}: ）。","content":"","fileLineCounts":[],"symbols":[]})J");
  std::string missing = (root_ / "missing").string();
  EXPECT_EQ(harness_.error("slice_chapter_sources_command", Json{{"sourcePath", missing}, {"keyFiles", Json::array()}}),
            "Not a directory: " + missing);
  testing::write_text(root_ / "file", "x");
  std::string file = (root_ / "file").string();
  EXPECT_EQ(harness_.error("slice_chapter_sources_command", Json{{"sourcePath", file}, {"keyFiles", Json::array()}}),
            "Not a directory: " + file);
  // The budget is a non-negative whole number.
  for (Json bad : {Json(-1), Json(1.5), Json("10")}) {
    // Only the presence of an error is checked, not its wording.
    EXPECT_NE(harness_.error("slice_chapter_sources_command",
                             Json{{"sourcePath", root_.path().string()}, {"keyFiles", Json::array()}, {"maxChars", bad}}),
              "");
  }
}

TEST_F(SliceChapterSourcesTest, LeavesOutWhatNoLongerFits) {
  testing::write_text(root_ / "a.rs", source_with(10));
  testing::write_text(root_ / "big.rs", source_with(400));
  testing::write_text(root_ / "c.rs", source_with(5));

  // With no budget each file is still named with an omission line, and its line count and symbols
  // are still answered; only the source text is held back.
  Json none = slice({"a.rs", "big.rs"}, 0);
  EXPECT_EQ(none["content"], "### File: a.rs\n> 已省略：超出本章源码 Token 预算\n\n### File: big.rs\n> 已省略：超出本章源码 Token 预算");
  EXPECT_EQ(none["fileLineCounts"].size(), 2u);
  EXPECT_EQ(none["symbols"].size(), 2u);

  // The big file does not fit what a.rs leaves; c.rs after it still does.
  std::size_t a_size = slice({"a.rs"})["content"].get<std::string>().size();
  std::size_t c_size = slice({"c.rs"})["content"].get<std::string>().size();
  Json answer = slice({"a.rs", "big.rs", "c.rs"}, a_size + c_size);
  // A header without a range marks an omitted file. As a.rs and c.rs use up the budget between
  // them, neither the omission text of big.rs nor the separators can be charged to it.
  EXPECT_EQ(headers(answer["content"]), (std::vector<std::string>{"### File: a.rs (1-10)", "### File: big.rs",
                                                                 "### File: c.rs (1-5)"}));
  // Exactly at the budget still fits; one byte less leaves c.rs out.
  EXPECT_EQ(headers(slice({"a.rs", "c.rs"}, a_size + c_size - 1)["content"]).back(), "### File: c.rs");

  // The note names what the model got and what it did not.
  EXPECT_EQ(none["coverageNote"], "以下文件超出本章源码 Token 预算，未提供源码：a.rs, big.rs");
  EXPECT_EQ(answer["coverageNote"],
            "以下文件为完整内容（每行附带绝对行号 L{num}: ）：a.rs, c.rs\n以下文件超出本章源码 Token 预算，未提供源码：big.rs");
}

TEST_F(SliceChapterSourcesTest, AVeryLargeFirstKeyFileLeavesRoomForTheOthers) {
  // A first key file of 10,821 lines with a function every 300 lines, then three ordinary ones.
  std::vector<Function> functions;
  // The starts run 100, 400, up to 10600; the next one, 10900, would end at 10930, past the last
  // line.
  for (std::uint32_t start = 100; start + 30 <= 10821; start += 300) functions.push_back({"f" + std::to_string(start), start, start + 30});
  testing::write_text(root_ / "src" / "server.c", source_with(10821, functions));
  testing::write_text(root_ / "src" / "a.c", source_with(600));
  testing::write_text(root_ / "src" / "b.c", source_with(900));
  testing::write_text(root_ / "src" / "c.c", source_with(1200));
  const std::uint64_t budget = 100000;
  std::size_t others = 0;
  for (const char* file : {"src/a.c", "src/b.c", "src/c.c"}) others += slice({file})["content"].get<std::string>().size();
  // On its own the large file's cut-down block leaves too little for the others: without a limit
  // it would be the only file the model got.
  std::size_t alone = slice({"src/server.c"}, budget)["content"].get<std::string>().size();
  // These two checks keep the scenario meaningful: the large file fits when it is alone, but not
  // together with the complete text of the other three.
  ASSERT_GT(alone + others, budget);
  ASSERT_LE(alone, budget);

  Json answer = slice({"src/server.c", "src/a.c", "src/b.c", "src/c.c"}, budget);
  std::string content = answer["content"];
  std::vector<std::string> found = headers(content);
  EXPECT_EQ(found.front(), "### File: src/server.c (head 1-80)");
  // The large file keeps windows around its best-ranked functions.
  EXPECT_GT(std::count_if(found.begin(), found.end(), [](const std::string& h) { return h.find(":: [function") != std::string::npos; }), 0);
  // The three ordinary files come last, whole and in the order they were asked for, so the large
  // file is the one that gave way.
  EXPECT_EQ(std::vector<std::string>(found.end() - 3, found.end()),
            (std::vector<std::string>{"### File: src/a.c (1-600)", "### File: src/b.c (1-900)", "### File: src/c.c (1-1200)"}));
  EXPECT_EQ(content.find("已省略"), std::string::npos);
  // The large file's blocks open the content, so the position of the separator before a.c is also
  // their total size in bytes.
  std::size_t large = content.find("\n\n### File: src/a.c");
  ASSERT_NE(large, std::string::npos);
  EXPECT_LE(large, budget - others);
  // Blocks are joined by two newlines that the budget does not count. With n headers there are n -
  // 1 joins, hence 2 * (n - 1) extra bytes.
  EXPECT_LE(content.size(), budget + 2 * (found.size() - 1));
  EXPECT_EQ(answer["coverageNote"],
            "以下文件采用「文件头 + 符号骨架大纲 + 核心数据结构与主干函数」精选切片（每行附带绝对行号 L{num}: ）：src/server.c\n"
            "以下文件为完整内容（每行附带绝对行号 L{num}: ）：src/a.c, src/b.c, src/c.c");

  // Files up to 2500 lines cannot shrink: when they need more than an equal share, the large file
  // takes what they leave (at least its head), so none of them is pushed out.
  testing::write_text(root_ / "src" / "d.c", source_with(2000));
  testing::write_text(root_ / "src" / "e.c", source_with(2400));
  std::size_t rigid = 0;
  for (const char* file : {"src/d.c", "src/e.c"}) rigid += slice({file})["content"].get<std::string>().size();
  // The two files that cannot shrink get exactly their measured size, which leaves 6000 bytes for
  // the large one.
  Json tight = slice({"src/server.c", "src/d.c", "src/e.c"}, rigid + 6000);
  std::string tight_content = tight["content"];
  EXPECT_EQ(tight_content.find("已省略"), std::string::npos) << tight["coverageNote"];
  // If the d.c block were missing, find would answer npos, the largest size_t, and this check
  // would fail as well.
  EXPECT_LE(tight_content.find("\n\n### File: src/d.c"), 6000u);
  EXPECT_EQ(headers(tight_content).front(), "### File: src/server.c (head 1-80)");

  // With the budget to spare, nothing changes: the large file gets all 35 windows' worth.
  Json roomy = slice({"src/server.c", "src/a.c", "src/b.c", "src/c.c"}, 10'000'000);
  // Compares with the size measured when the file was asked for alone: neighbours cost it nothing
  // when the budget is ample.
  EXPECT_EQ(roomy["content"].get<std::string>().find("\n\n### File: src/a.c"), alone);
}

// Three ranges are pinned at their edges. Up to 2500 lines a file is given whole or not at all;
// from 2501 to 3500 it is whole if it fits and cut down otherwise; from 3501 on it is cut down
// even when the budget would hold all of it.
TEST_F(SliceChapterSourcesTest, LineCountsDecideWhenAFileIsCutDown) {
  testing::write_text(root_ / "l2500.rs", source_with(2500, {{"f", 100, 110}}));
  testing::write_text(root_ / "l2501.rs", source_with(2501, {{"f", 100, 110}}));
  testing::write_text(root_ / "l3500.rs", source_with(3500, {{"f", 100, 110}}));
  testing::write_text(root_ / "l3501.rs", source_with(3501, {{"f", 100, 110}}));
  auto first_header = [&](const std::string& file, std::uint64_t budget) {
    // at(0) throws when there is no header, so an empty answer fails the test instead of reading
    // past the end.
    return headers(slice({file}, budget)["content"]).at(0);
  };
  const std::uint64_t large = 10'000'000;
  EXPECT_EQ(first_header("l2500.rs", large), "### File: l2500.rs (1-2500)");
  EXPECT_EQ(first_header("l2500.rs", 1000), "### File: l2500.rs");  // always whole, so left out
  EXPECT_EQ(first_header("l2501.rs", large), "### File: l2501.rs (1-2501)");
  EXPECT_EQ(first_header("l2501.rs", 20000), "### File: l2501.rs (head 1-80)");
  EXPECT_EQ(first_header("l3500.rs", large), "### File: l3500.rs (1-3500)");
  EXPECT_EQ(first_header("l3501.rs", large), "### File: l3501.rs (head 1-80)");

  Json cut = slice({"l2500.rs", "l3501.rs"}, large);
  EXPECT_EQ(cut["coverageNote"],
            "以下文件采用「文件头 + 符号骨架大纲 + 核心数据结构与主干函数」精选切片（每行附带绝对行号 L{num}: ）：l3501.rs\n"
            "以下文件为完整内容（每行附带绝对行号 L{num}: ）：l2500.rs");
}

// A window takes 40 lines on each side of a function, clamped to the file: first (10-15) gives
// 1-55 and tail (3590-3595) stops at 3600. Windows that overlap or lie up to 10 lines apart are
// joined. gap_a ends at 2060 and gap_b starts at 2071, leaving 10 lines between, so they share a
// block; apart_a ends at 2560 and apart_b starts at 2572, leaving 11, so they do not.
TEST_F(SliceChapterSourcesTest, CutsALargeFileIntoHeadSkeletonAndWindows) {
  testing::write_text(root_ / "big.rs", source_with(3600, {{"first", 10, 15},
                                                          {"merged_a", 1000, 1020},
                                                          {"merged_b", 1065, 1080},
                                                          {"gap_a", 2000, 2020},
                                                          {"gap_b", 2111, 2130},
                                                          {"apart_a", 2500, 2520},
                                                          {"apart_b", 2612, 2630},
                                                          {"tail", 3590, 3595}}));
  testing::write_text(root_ / "whole.rs", source_with(3000));
  testing::write_text(root_ / "small.rs", source_with(3));
  const std::uint64_t budget = 40000;
  Json answer = slice({"big.rs", "whole.rs", "small.rs"}, budget);
  std::string content = answer["content"];

  EXPECT_EQ(headers(content), (std::vector<std::string>{
                                  "### File: big.rs (head 1-80)",
                                  "### File: big.rs :: 符号骨架概览 (共 8 个符号)",
                                  "### File: big.rs :: [function first] (L1-L55)",
                                  "### File: big.rs :: [function merged_a, function merged_b] (L960-L1120)",
                                  "### File: big.rs :: [function gap_a, function gap_b] (L1960-L2170)",
                                  "### File: big.rs :: [function apart_a] (L2460-L2560)",
                                  "### File: big.rs :: [function apart_b] (L2572-L2670)",
                                  "### File: big.rs :: [function tail] (L3550-L3600)",
                                  "### File: whole.rs (head 1-80)",  // 3000 lines that do not fit whole: cut down
                                  "### File: small.rs (1-3)",
                              }));
  // These searches include the fences, so they pin the first and last line of a block and not just
  // that the lines occur somewhere.
  EXPECT_NE(content.find("```\nL1:   value += 1;\n"), std::string::npos);
  EXPECT_NE(content.find("\nL80:   value += 80;\n```\n\n### File: big.rs :: 符号骨架概览"), std::string::npos);
  EXPECT_NE(content.find("(共 8 个符号)\n```\n- function first (L10-L15)\n- function merged_a (L1000-L1020)\n"),
            std::string::npos);
  EXPECT_NE(content.find("- function tail (L3590-L3595)\n```"), std::string::npos);
  EXPECT_NE(content.find("(L960-L1120)\n```\nL960:   value += 960;\n"), std::string::npos);
  EXPECT_NE(content.find("\nL1120:   value += 1120;\n```"), std::string::npos);
  EXPECT_NE(content.find("\nL3600:   value += 3600;\n```"), std::string::npos);
  EXPECT_EQ(answer["coverageNote"],
            "以下文件采用「文件头 + 符号骨架大纲 + 核心数据结构与主干函数」精选切片（每行附带绝对行号 L{num}: ）：big.rs, whole.rs\n"
            "以下文件为完整内容（每行附带绝对行号 L{num}: ）：small.rs");
  EXPECT_EQ(dump_compact(answer["fileLineCounts"]),
            R"J([{"path":"big.rs","lineCount":3600},{"path":"whole.rs","lineCount":3000},{"path":"small.rs","lineCount":3}])J");
  EXPECT_EQ(answer["symbols"][0]["symbols"].size(), 8u);

  // The budget holds up to the separators between blocks.
  std::size_t blocks = 1;
  for (std::size_t at = content.find("\n\n### File: "); at != std::string::npos; at = content.find("\n\n### File: ", at + 1)) {
    ++blocks;
  }
  EXPECT_LE(content.size(), budget + 2 * (blocks - 1));
}

TEST_F(SliceChapterSourcesTest, SkeletonListsFiftySymbolsAndCountsTheRest) {
  std::vector<Function> functions;
  for (std::uint32_t i = 0; i < 120; ++i) functions.push_back({"f" + std::to_string(i), 100 + i * 20, 105 + i * 20});
  testing::write_text(root_ / "many.rs", source_with(3600, functions));
  testing::write_text(root_ / "plain.txt", source_with(3600));
  std::string content = slice({"many.rs", "plain.txt"})["content"];
  EXPECT_NE(content.find("### File: many.rs :: 符号骨架概览 (共 120 个符号)\n```\n- function f0 (L100-L105)\n"),
            std::string::npos);
  EXPECT_NE(content.find("\n- function f49 (L1080-L1085)\n- ... 另有 70 个符号未列出\n```"), std::string::npos);
  // The leading dash limits the search to skeleton entries; window headers also name functions,
  // but after a bracket or a comma.
  EXPECT_EQ(content.find("- function f50 "), std::string::npos);
  // Without declarations a cut-down file is its head alone.
  std::vector<std::string> all = headers(content);
  EXPECT_EQ(all.back(), "### File: plain.txt (head 1-80)");
  // The header before plain.txt's only one must be a window of many.rs, so the omitted part of the
  // skeleton does not replace the windows.
  EXPECT_EQ(all[all.size() - 2].rfind("### File: many.rs :: [", 0), 0u);
}

// The second argument is the number given to the first line. Lines are joined without a final
// newline, an empty line keeps its prefix with the trailing space, and no lines give an empty
// text.
TEST(NumberSourceLinesTest, NumbersFromTheFirstLine) {
  std::vector<std::string_view> lines{"a", "", "c"};
  EXPECT_EQ(number_source_lines(lines, 41), "L41: a\nL42: \nL43: c");
  EXPECT_EQ(number_source_lines({}, 1), "");
}

}  // namespace
}  // namespace lf
