// The change radar through the dispatcher: the change check over books written with the book
// commands, and the git diff impact over repositories the tests build with the real git.

#include <gtest/gtest.h>

#include "core/text.h"
#include "core/process.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::commit_all;
using testing::git_ok;
using testing::IsolatedHome;
using testing::TempDir;
using testing::write_text;

// A Rust file whose function parse_args begins on line 39 and holds lines 40 to 50.
std::string main_rs(bool edited) {
  std::string text = "use std::env;\n\n";
  for (int line = 3; line <= 37; ++line) text += "// line " + std::to_string(line) + "\n";
  text += "\nfn parse_args() {\n";
  for (int line = 40; line <= 50; ++line) {
    text += "    let a" + std::to_string(line) + " = " + std::to_string(line) + ";\n";
    if (edited && line == 42) text += "    let inserted = 0;\n";
  }
  return text + "}\n";
}

// A book folder written by hand: its chapters as the chapter loader reads them.
fs::path write_book(const fs::path& folder, const std::string& chapter_text) {
  write_text(folder / "meta.json", R"({"id": "b1"})");
  write_text(folder / "outline.json",
             R"({"chapters": [{"id": "ch-parse", "order": 1, "title": "Parsing", "keyFiles": []}]})");
  // The chapter file carries neither an id nor a title of its own. The "ch-parse" and "Parsing"
  // that a test finds in the touched facts can only come from outline.json.
  write_text(folder / "chapters/01-parsing.md", chapter_text);
  return folder;
}

// Each test gets a fresh home and a fresh root folder, and builds its own repository below the
// root. The members are built in the order they are declared, so the isolated home is in place
// before the harness starts and goes away after it.
class GitDiffImpactCommand : public ::testing::Test {
 protected:
  // The topic stays fixed because the summaries quote it. An empty key file list does not mean "no
  // files": the tests below show that every changed file then counts as belonging to the topic.
  Json impact(const fs::path& source, Json key_files = Json::array(), std::optional<fs::path> book = std::nullopt) {
    Json args{{"sourcePath", source.string()}, {"topic", "参数解析"}, {"keyFiles", std::move(key_files)}};
    // bookPath is left out altogether when no book is given, so the calls without one also show
    // that the argument is optional.
    if (book) args["bookPath"] = book->string();
    return harness_.ok("query_git_diff_impact_command", args);
  }

  IsolatedHome home_;
  TempDir root_;
  CommandHarness harness_;
};

TEST_F(GitDiffImpactCommand, AFolderThatIsNoRepositoryAnswersWithoutGit) {
  write_text(root_ / "plain/a.rs", "fn a() {}\n");
  // Comparing the whole dumped reply pins the field names, their order and the empty lists, not
  // just the values. With no repository the reply still has its full shape, and hasGit is false.
  EXPECT_EQ(dump_compact(impact(root_ / "plain", Json::array({"a.rs"}))),
            R"({"topic":"参数解析","totalChangedFiles":0,"topicChangedFiles":[],"modifiedSymbols":[],)"
            R"("touchedFacts":[],"diffSnippet":"",)"
            R"("summary":"本地尚未检测到 Git 仓库版本控制，已基于本地 AST 文件指纹进行比对。","hasGit":false})");
  // A source folder that does not exist is an error, unlike a folder that exists but holds no
  // repository, which gets a normal answer.
  EXPECT_EQ(harness_.error("query_git_diff_impact_command",
                           {{"sourcePath", (root_ / "missing").string()}, {"topic", "t"}, {"keyFiles", Json::array()}}),
            "源码目录不存在: " + (root_ / "missing").string());
}

TEST_F(GitDiffImpactCommand, WorkingTreeChangeNamesTheSymbolAndTheTouchedFacts) {
  fs::path repo = root_ / "repo";
  fs::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_text(repo / "src/main.rs", main_rs(false));
  write_text(repo / "README.md", "readme\n");
  commit_all(repo, "first");
  write_text(repo / "src/main.rs", main_rs(true));
  write_text(repo / "README.md", "readme changed\n");
  fs::path book = write_book(root_ / "book",
                             "Arguments [FACT:src/main.rs:L44-L40] and [fact:./src/main.rs#45], "
                             "far away [FACT:src/main.rs:1-3], elsewhere [FACT:README.md:1].\n");

  // The key file has a backslash and a trailing blank, and must still match the path git reports
  // as src/main.rs.
  Json report = impact(repo, Json::array({"src\\main.rs "}), book);
  // The total counts README.md too, while the topic list is narrowed to the key files.
  EXPECT_EQ(report["totalChangedFiles"], 2);
  EXPECT_EQ(report["topicChangedFiles"], Json::array({"src/main.rs"}));
  // The symbol name is the text git prints after the second @@ of the hunk header, brace included,
  // and the line range is the part between the two @@ marks.
  EXPECT_EQ(report["modifiedSymbols"],
            Json::parse(R"([{"filePath":"src/main.rs","symbolName":"fn parse_args() {","changeType":"modified",)"
                        R"("lineRange":"-40,6 +40,7"}])"));
  std::vector<std::string> raws;
  for (const Json& fact : report["touchedFacts"]) raws.push_back(fact["raw"].get<std::string>());
  // The raw texts are rebuilt in one normal form: FACT in capitals, the path cleaned, the smaller
  // line first, and a single line written as a range, so "#45" becomes "45-45". They follow the
  // order of the chapter's text, not that of the diff, where README.md comes first.
  EXPECT_EQ(raws, (std::vector<std::string>{"[FACT:src/main.rs:40-44]", "[FACT:src/main.rs:45-45]",
                                            "[FACT:README.md:1-1]"}));
  EXPECT_EQ(report["touchedFacts"][0]["chapterId"], "ch-parse");
  EXPECT_EQ(report["touchedFacts"][0]["chapterTitle"], "Parsing");
  EXPECT_TRUE(report["touchedFacts"][0]["diffHunk"].get<std::string>().starts_with(
      "@@ -40,6 +40,7 @@ fn parse_args() {\n     let a40 = 40;\n"));
  // The snippet is not narrowed to the key files: it opens with README.md, which sorts before
  // src/main.rs.
  EXPECT_TRUE(report["diffSnippet"].get<std::string>().starts_with("diff --git a/README.md b/README.md\n"));
  EXPECT_EQ(report["summary"],
            "检测到 1 个涉及主题的关键文件发生改动，影响了 1 处核心符号逻辑，直接触及专著中 3 处 FACT 事实锚点。"
            "建议在合并 AI 代码前重点审查这些受影响的锚点与上下文。");
  EXPECT_EQ(report["hasGit"], true);

  // A book that cannot be loaded only costs the touched facts.
  write_text(book / "chapters/02-bad.md", std::string("\xff\xfe", 2));
  // The first chapter is still good and gave three facts above, but one unreadable chapter empties
  // the whole list. The call itself must still succeed, since the harness asks for an ok answer.
  EXPECT_EQ(impact(repo, Json::array(), book)["touchedFacts"], Json::array());
}

TEST_F(GitDiffImpactCommand, CleanTreesReportTheLastCommitOrNothing) {
  fs::path repo = root_ / "repo";
  fs::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_text(repo / "a.rs", "one\n");
  commit_all(repo, "first");
  // The tree is clean and the only commit has no parent to compare with, so the reply has no
  // changed files although that commit added a.rs.
  Json single = impact(repo);
  EXPECT_EQ(single["hasGit"], true);
  EXPECT_EQ(single["totalChangedFiles"], 0);
  EXPECT_EQ(single["summary"], "近期变更未波及「参数解析」主题的设定关键文件，该主题知识内容依然完全有效。");

  write_text(repo / "b.rs", "two\n");
  commit_all(repo, "second");
  // A plain git diff leaves untracked files out, so the tree still counts as unchanged. The report
  // falls back to the second commit compared with the first, which adds just b.rs.
  write_text(repo / "untracked.rs", "never reported\n");
  EXPECT_EQ(impact(repo)["topicChangedFiles"], Json::array({"b.rs"}));

  // Staged changes alone leave the working tree's diff blank: the last commit is reported.
  write_text(repo / "a.rs", "one staged\n");
  // After the add, a.rs is the same in the index and in the working tree, and git diff compares
  // those two. The edit to a.rs therefore does not show up, and b.rs from the last commit does.
  git_ok(repo, {"add", "a.rs"});
  EXPECT_EQ(impact(repo)["topicChangedFiles"], Json::array({"b.rs"}));
}

TEST_F(GitDiffImpactCommand, NamesAreCreditedToThemselvesAndASubfolderSeesOnlyItsOwnFiles) {
  fs::path repo = root_ / "repo";
  fs::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  // Git by default prints paths with non-ASCII bytes or a tab in quotes with escapes. These two
  // names check that the reply gives the real path and not git's quoted form.
  write_text(repo / "app/src/中/b.rs", "fn b() {}\n");
  write_text(repo / "app/src/tab\tname.rs", "x\n");
  write_text(repo / "other/c.rs", "fn c() {}\n");
  commit_all(repo, "first");
  write_text(repo / "app/src/中/b.rs", "fn b() { 1 }\n");
  write_text(repo / "app/src/tab\tname.rs", "y\n");
  write_text(repo / "other/c.rs", "fn c() { 2 }\n");

  // The key file is written relative to app, while the repository is read from its top. It matches
  // app/src/中/b.rs by the end of the path, and the reply keeps the full path.
  Json whole = impact(repo, Json::array({"src/中/b.rs"}));
  EXPECT_EQ(whole["totalChangedFiles"], 3);
  EXPECT_EQ(whole["topicChangedFiles"], Json::array({"app/src/中/b.rs"}));

  // Asked from app, the names lose the "app/" prefix and other/c.rs drops out, although it is
  // changed in the same repository.
  Json app = impact(repo / "app");
  EXPECT_EQ(app["topicChangedFiles"], Json::array({"src/tab\tname.rs", "src/中/b.rs"}));
}

TEST_F(GitDiffImpactCommand, RepositoryConfigurationRunsNoProgram) {
  fs::path repo = root_ / "repo";
  fs::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  write_text(repo / "a.rs", "one\n");
  // The attributes tie every .rs file to a diff driver and a filter called "evil". They do nothing
  // until the configuration below gives those names a program, which happens after the commit so
  // that the commit itself runs none.
  write_text(repo / ".gitattributes", "*.rs diff=evil filter=evil\n");
  commit_all(repo, "first");
  // The new text is as long as the old one, so git cannot settle by size whether the file changed.
  // It has to read the content, which takes it through the clean filter.
  write_text(repo / "a.rs", "two\n");

  fs::path marker = root_ / "ran";
  fs::path hook = root_ / "hook.sh";
  // The script leaves a trace by adding its name and arguments to the marker file, then fails. One
  // marker serves all the settings, so its mere existence shows that some program ran.
  write_text(hook, "#!/bin/sh\necho \"$0 $*\" >> '" + marker.string() + "'\nexit 1\n");
  // Without the execute permission git could not start the script, and the marker would stay
  // absent for the wrong reason.
  fs::permissions(hook, fs::perms::owner_all);
  git_ok(repo, {"config", "core.fsmonitor", hook.string()});
  git_ok(repo, {"config", "diff.external", hook.string()});
  git_ok(repo, {"config", "diff.evil.textconv", hook.string()});
  git_ok(repo, {"config", "filter.evil.clean", hook.string()});
  // A required filter turns a failing clean program into an error for git instead of letting the
  // content through unfiltered.
  git_ok(repo, {"config", "filter.evil.required", "true"});
  // This setting and the next one start no program but change the text of a diff: colour codes are
  // added, and the a/ and b/ prefixes vanish. Code that parses the diff would misread both.
  git_ok(repo, {"config", "color.diff", "always"});
  git_ok(repo, {"config", "diff.noprefix", "true"});

  // The configuration does run the programs for a plain git.
  (void)run_process({{"git", "-c", "core.fsmonitor=false", "status"}, repo, {}});  // the clean filter
  // Without this check the test could pass for nothing: if the setup never started the script, the
  // marker would be absent after the command as well.
  ASSERT_TRUE(fs::exists(marker));
  // The marker is removed after each run, so that the next check speaks for that run alone.
  fs::remove(marker);
  (void)run_process({{"git", "status"}, repo, {}});
  ASSERT_TRUE(fs::exists(marker));
  fs::remove(marker);

  Json report = impact(repo);
  // The marker was seen after plain git and then removed, so its absence here means the command
  // started none of the configured programs.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(report["hasGit"], true);
  EXPECT_EQ(report["topicChangedFiles"], Json::array({"a.rs"}));
  // The plain header with its a/ and b/ prefixes shows that the colour and prefix settings did not
  // reach the output either.
  EXPECT_TRUE(report["diffSnippet"].get<std::string>().starts_with("diff --git a/a.rs b/a.rs\n"));
}

// ---- The change check ----

constexpr const char* kParserRs = R"(pub struct Parser {
    pos: usize,
}

pub fn parse(text: &str) -> usize {
    text.len()
}
)";

// The source tree and the hand-made books live in separate temporary folders, so files written for
// a book never count as changes of the tree. Tests that need a book made by the commands call
// write_book; the others write meta.json and outline.json into scratch_.
class DetectIncrementalChangesCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(source_ / "src/parser.rs", kParserRs);
    write_text(source_ / "src/lexer.rs", "pub fn lex() {}\n");
    write_text(source_ / "README.md", "# Demo\n");
    write_text(source_ / "target/debug/out", "build output\n");
  }

  Json meta(const std::string& source_hash) const {
    return {{"id", "book-1"}, {"title", "Demo"}, {"sourcePath", source_.path().string()}, {"sourceHash", source_hash}};
  }

  // Outline [A, C, B]: A cites the parser, C depends on B and B on A; D is about the lexer.
  Json outline() const {
    // C stands before B although it depends on it. One pass from front to back, starting at A,
    // would reach B but miss C, so the dependents have to be followed until nothing new turns up.
    return Json::parse(R"({"chapters": [
      {"id": "A", "order": 1, "title": "Parser", "keyFiles": ["src/parser.rs"]},
      {"id": "C", "order": 2, "title": "Errors", "keyFiles": [], "dependsOn": ["B"]},
      {"id": "B", "order": 3, "title": "Syntax", "keyFiles": [], "dependsOn": ["A"]},
      {"id": "D", "order": 4, "title": "Lexer", "keyFiles": ["src/lexer.rs"]}]})");
  }

  // Writes the book the way the writing road does: outline, then every chapter.
  fs::path write_book() {
    Json saved = harness_.ok("save_book_outline_command", {{"sourcePath", source_.path().string()},
                                                           {"meta", meta("scan-hash")},
                                                           {"outline", outline()},
                                                           {"glossary", Json::object()}});
    fs::path book = saved["bookPath"].get<std::string>();
    const char* chapters[][3] = {{"A", "1", "Parser [FACT:src/parser.rs:5-7]"},
                                 {"C", "2", "Errors."},
                                 {"B", "3", "Syntax [FACT:src/parser.rs:1-3]"},
                                 {"D", "4", "Lexer [FACT:src/lexer.rs:1]"}};
    for (const auto& chapter : chapters) {
      harness_.ok("save_chapter_command", {{"bookPath", book.string()},
                                           {"chapterId", chapter[0]},
                                           {"order", std::stoi(chapter[1])},
                                           {"title", chapter[0]},
                                           {"content", std::string("# Chapter\n\n") + chapter[2] + "\n"}});
    }
    return book;
  }

  Json detect(const fs::path& book) {
    return harness_.ok("detect_incremental_changes_command",
                       {{"bookPath", book.string()}, {"sourcePath", source_.path().string()}});
  }

  IsolatedHome home_;
  TempDir source_;
  TempDir scratch_;
  CommandHarness harness_;
};

TEST_F(DetectIncrementalChangesCommand, AnEditedCitedFunctionAffectsItsChapterAndTheDependents) {
  fs::path book = write_book();
  Json unchanged = detect(book);
  EXPECT_EQ(unchanged["changedFiles"], Json::array());
  EXPECT_EQ(unchanged["affectedChapterIds"], Json::array());
  EXPECT_EQ(unchanged["recommendation"], "当前源码与书籍版本完全一致，无需更新。");
  // The book stores the change check's own fingerprint of the tree it was made from, not the hash
  // the page sent (the project scan's): an unchanged tree gives the same hash back.
  EXPECT_EQ(unchanged["oldSourceHash"], unchanged["newSourceHash"]);
  EXPECT_EQ(unchanged["sourceChanged"], false);

  write_text(source_ / "src/parser.rs", replace_all(kParserRs, "text.len()", "text.trim().len()"));
  write_text(source_ / "target/debug/out", "rebuilt\n");  // skipped folders never count
  Json changed = detect(book);
  // Three of four chapters are 75 percent, above the 50 percent mark, so the advice is to write
  // the whole book again, while canIncremental stays true. Ids and titles follow the outline's
  // order, A, C, B, and not the order in which the dependencies are reached.
  EXPECT_EQ(dump_compact(changed),
            R"({"bookId":"book-1","oldSourceHash":")" + unchanged["newSourceHash"].get<std::string>() +
                R"(","newSourceHash":")" +
                changed["newSourceHash"].get<std::string>() +
                R"(","changedFiles":["src/parser.rs"],"affectedChapterIds":["A","C","B"],)"
                R"("affectedChapterTitles":["第 1 章 · Parser","第 2 章 · Errors","第 3 章 · Syntax"],)"
                R"("totalChapters":4,"canIncremental":true,"sourceChanged":true,)"
                R"("recommendation":"检测到变更波及 3/4 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。"})");
  EXPECT_NE(changed["newSourceHash"], unchanged["newSourceHash"]);

  // The incremental update stores the new source hash: the book matches the tree again.
  Json updated_meta = meta(changed["newSourceHash"].get<std::string>());
  // Sending the hash that the change check has just reported moves the book's baseline to the
  // current tree. The chapters are not saved again for this.
  harness_.ok("save_book_outline_command", {{"sourcePath", source_.path().string()},
                                            {"meta", updated_meta},
                                            {"outline", outline()},
                                            {"glossary", Json::object()}});
  Json after = detect(book);
  EXPECT_EQ(after["oldSourceHash"], after["newSourceHash"]);
  EXPECT_EQ(after["changedFiles"], Json::array());
  EXPECT_EQ(after["recommendation"], "当前源码与书籍版本完全一致，无需更新。");

  // Added and removed files count as well.
  write_text(source_ / "src/new.rs", "fn n() {}\n");
  fs::remove(source_ / "src/lexer.rs");
  Json files = detect(book);
  // The removed and the new file come in one sorted list with nothing to tell them apart.
  EXPECT_EQ(files["changedFiles"], Json::array({"src/lexer.rs", "src/new.rs"}));
  // No chapter cites src/new.rs, so only the lexer chapter is affected. One of four is 25 percent,
  // below the mark, and the advice turns to an incremental update.
  EXPECT_EQ(files["affectedChapterIds"], Json::array({"D"}));
  EXPECT_EQ(files["recommendation"],
            "检测到 2 个文件发生变动，级联影响 1/4 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。");
}

TEST_F(DetectIncrementalChangesCommand, EditsWhileTheBookIsWrittenStayReportedUntilAnUpdateStoresTheHash) {
  Json saved = harness_.ok("save_book_outline_command", {{"sourcePath", source_.path().string()},
                                                         {"meta", meta("scan-hash")},
                                                         {"outline", outline()},
                                                         {"glossary", Json::object()}});
  fs::path book = saved["bookPath"].get<std::string>();
  // The lambda saves one chapter at a time, so that edits can be placed between two saves.
  auto save = [&](const char* id, int order, const std::string& content) {
    harness_.ok("save_chapter_command", {{"bookPath", book.string()}, {"chapterId", id}, {"order", order},
                                         {"title", id}, {"content", content}});
  };
  // One edit before the first chapter, one between two chapters: no save takes either as the book's tree.
  write_text(source_ / "src/lexer.rs", "pub fn lex() { /* edited */ }\n");
  save("A", 1, "Parser [FACT:src/parser.rs:5-7]\n");
  write_text(source_ / "src/parser.rs", replace_all(kParserRs, "text.len()", "text.trim().len()"));
  save("D", 4, "Lexer [FACT:src/lexer.rs:1]\n");
  const Json both = Json::array({"src/lexer.rs", "src/parser.rs"});
  // The baseline is the tree as it was when the outline was saved. Had a chapter save moved it,
  // the edit made before that save would be missing here.
  EXPECT_EQ(detect(book)["changedFiles"], both);

  // Nor does the end of the run: the book done, merged and its index rebuilt.
  harness_.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", {{"phase", "done"}}}});
  harness_.ok("merge_full_book_command", {{"bookPath", book.string()},
                                          {"prefaceMd", "Preface"},
                                          {"prerequisitesAppendixMd", ""},
                                          {"glossaryAppendixMd", ""},
                                          {"aboutProjectMd", ""},
                                          {"readingPath", Json::array()}});
  harness_.ok("rebuild_knowledge_index_command", {{"bookPath", book.string()}});
  Json reported = detect(book);
  EXPECT_EQ(reported["changedFiles"], both);
  // Chapters B and C were never saved in this test, so B is affected through its dependency on A,
  // and C through B. A and D are hit directly by the two edited files.
  EXPECT_EQ(reported["affectedChapterIds"], Json::array({"A", "C", "B", "D"}));

  // The update that stores the new source hash makes this tree the book's.
  harness_.ok("save_book_outline_command", {{"sourcePath", source_.path().string()},
                                            {"meta", meta(reported["newSourceHash"].get<std::string>())},
                                            {"outline", outline()},
                                            {"glossary", Json::object()}});
  EXPECT_EQ(detect(book)["changedFiles"], Json::array());
}

TEST_F(DetectIncrementalChangesCommand, FingerprintOfTheTreeAsTheChangeCheckDefinesIt) {
  TempDir tree;
  write_text(tree / "a.txt", "hi");
  write_text(tree / ".env", "KEY=1");
  write_text(tree / "node_modules/x.js", "x");
  write_text(tree / "build/y.txt", "y");
  fs::path book = scratch_ / "book";
  // The id is a number where a string is expected. The reply gives an empty bookId instead of
  // failing.
  write_text(book / "meta.json", R"({"id": 7, "sourceHash": "old"})");
  // The outline starts with a UTF-8 byte order mark and has blanks around the JSON; both are
  // tolerated. A missing chapters list counts as zero chapters.
  write_text(book / "outline.json", "\xEF\xBB\xBF  {\"title\": \"no chapters\"}  ");
  Json report = harness_.ok("detect_incremental_changes_command",
                            {{"bookPath", book.string()}, {"sourcePath", tree.path().string()}});
  // The hash is written out in full because stored books depend on it: a change in which files are
  // taken or how they are combined would make unchanged trees look changed. sourceChanged comes
  // from comparing the two hashes, so it can be true while changedFiles is empty.
  EXPECT_EQ(dump_compact(report),
            R"({"bookId":"","oldSourceHash":"old",)"
            R"("newSourceHash":"5fc5b37c1492b8499e08ea1f6f91e40601d66c97bb8ee23838d4e4354b7f6c6a",)"
            R"("changedFiles":[],"affectedChapterIds":[],"affectedChapterTitles":[],"totalChapters":0,)"
            R"("canIncremental":true,"sourceChanged":true,)"
            R"("recommendation":"检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。"})");
}

TEST_F(DetectIncrementalChangesCommand, WithoutAManifestTheIndexAndKeyFilesDecide) {
  fs::path book = scratch_ / "book";
  write_text(book / "meta.json", R"({"id": "b", "sourceHash": "old"})");
  // The first key file has blanks and a backslash and is found once cleaned. The second keeps its
  // leading "./" and is not reported although src/lexer.rs exists, and main.rs is not in the tree
  // at the place it names.
  write_text(book / "outline.json", R"({"chapters": [
    {"id": "A", "order": 1, "title": "Parser", "keyFiles": [" src\\parser.rs ", "./src/lexer.rs", "main.rs"]}]})");
  Json args{{"bookPath", book.string()}, {"sourcePath", source_.path().string()}};
  // No file index: the key files that exist as written, sorted.
  EXPECT_EQ(harness_.ok("detect_incremental_changes_command", args)["changedFiles"], Json::array({"src/parser.rs"}));

  // A file index: the paths it lacks and the paths the tree lacks.
  write_text(book / "knowledge/file-index.json", R"({"files": [
    {"path": "src/parser.rs", "lineCount": 7, "language": "rust"},
    {"path": "gone.rs", "lineCount": 1, "language": "rust"}]})");
  Json report = harness_.ok("detect_incremental_changes_command", args);
  // The index holds no content to compare, so src/parser.rs, which is on both sides, is not
  // reported. README.md and src/lexer.rs are missing from the index and gone.rs from the tree; the
  // build output under target is skipped here too.
  EXPECT_EQ(report["changedFiles"], Json::array({"README.md", "gone.rs", "src/lexer.rs"}));
  // A is reached through src/lexer.rs, so for matching chapters the key file "./src/lexer.rs" does
  // count as the same path.
  EXPECT_EQ(report["affectedChapterIds"], Json::array({"A"}));
}

TEST_F(DetectIncrementalChangesCommand, Failures) {
  fs::path book = scratch_ / "book";
  Json args{{"bookPath", book.string()}, {"sourcePath", source_.path().string()}};
  EXPECT_EQ(harness_.error("detect_incremental_changes_command", args), "书籍 meta.json 或 outline.json 不存在");

  write_text(book / "meta.json", R"({"id": "b"})");
  // This is valid JSON that does not fit the outline's shape, and it is reported as a parse
  // failure just like broken text.
  write_text(book / "outline.json", R"({"chapters": [{"id": "A", "order": -1, "title": "T"}]})");
  std::string parse_error = harness_.error("detect_incremental_changes_command", args);
  EXPECT_TRUE(parse_error.starts_with("Failed to parse outline.json at " + (book / "outline.json").string() + ": "))
      << parse_error;
  // Only the path and the position are checked, which leaves the rest of the parser's wording free
  // to change.
  EXPECT_NE(parse_error.find("line 1"), std::string::npos) << parse_error;

  // A complete object followed by more text must be refused, not read up to its closing brace.
  write_text(book / "outline.json", R"({"chapters": []} trailing)");
  EXPECT_TRUE(harness_.error("detect_incremental_changes_command", args).starts_with("Failed to parse outline.json"));

  // The outline is made good again so that the missing source folder is the only thing left to
  // fail.
  write_text(book / "outline.json", R"({"chapters": []})");
  Json missing_source{{"bookPath", book.string()}, {"sourcePath", "/no/such/tree"}};
  EXPECT_EQ(harness_.error("detect_incremental_changes_command", missing_source), "源码目录不存在: /no/such/tree");

  // An empty file gets a message of its own instead of a parse error.
  write_text(book / "meta.json", "");
  EXPECT_EQ(harness_.error("detect_incremental_changes_command", args),
            "File is empty: " + (book / "meta.json").string());
}

}  // namespace
}  // namespace lf
