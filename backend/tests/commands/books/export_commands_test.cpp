// The EPUB and PDF export commands, through the dispatcher and the invoke tool, with the package
// taken apart and checked by epubcheck.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <random>
#include <regex>

#include "core/fs.h"
#include "core/process.h"
#include "services/book_export/export_destination.h"
#include "services/book_export/hostile_markdown.h"
#include "services/book_export/zip_handles.h"
#include "support/test_support.h"
#include "support/zip_entries.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A 1x1 PNG.
const std::string kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

using testing::read_zip_entries;
using testing::ZipEntryInfo;

// The result points into the caller's vector, so it is valid while that vector lives and keeps its
// elements in place. Names are compared exactly, the first of two equal names wins, and nullptr
// means no such entry.
const ZipEntryInfo* find_entry(const std::vector<ZipEntryInfo>& entries, const std::string& name) {
  auto found = std::find_if(entries.begin(), entries.end(), [&](const ZipEntryInfo& e) { return e.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

// The search resumes one character after each hit, so overlapping matches count: "aa" is found
// twice in "aaa". For the tags counted below, which cannot overlap themselves, this is the plain
// number of occurrences.
std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// epubcheck's verdict: "" when the package has no error and no warning, else its report.
// nullopt when epubcheck is not installed.
std::optional<std::string> epubcheck(const fs::path& file) {
  const fs::path jar = "/usr/share/java/epubcheck.jar";
  if (!regular_file_exists(jar)) return std::nullopt;
  ProcessSpec spec;
  spec.argv = {"java", "-jar", jar.string(), file.string()};
  Result<ProcessOutput> output = run_process(spec);
  // A process that could not be run gives the same nullopt as a missing jar. The caller has
  // checked for the jar by then, so it reports this as "could not run" and not as a verdict on the
  // package.
  if (!output) return std::nullopt;
  const std::string report = output->stdout_text + output->stderr_text;
  // Both conditions must hold. The summary line is what rules out warnings, whatever the exit
  // status says about them; the untitled book below relies on a warning coming back as a report
  // and not as "".
  if (output->success() && report.find("Messages: 0 fatals / 0 errors / 0 warnings") != std::string::npos) return "";
  // The empty string already means "accepted", so a failure that printed nothing needs words of
  // its own or it would pass for a clean verdict.
  return report.empty() ? std::string("epubcheck failed without a report") : report;
}

// The right side runs only when the jar is missing, because || stops at the first true operand.
// Its answer then decides whether the calling test is skipped or goes on.
bool epubcheck_available() {
  return regular_file_exists("/usr/share/java/epubcheck.jar") ||
         testing::require_in_ci("epubcheck is not installed (scripts/setup.sh installs it)");
}

// GoogleTest builds a new fixture for each test, so no book, setting or exported file carries over
// from one to the next. The book and output paths are only names here: a test that wants a book
// writes its files first.
class ExportCommands : public ::testing::Test {
 protected:
  fs::path book() const { return folder_ / "book"; }
  fs::path out() const { return folder_ / "out"; }

  // One input that reaches many rules at once. The first section has markup characters in its
  // title, a fact reference with backslashes and a reversed line range, and a diagram. The second
  // has an empty title, the third raw HTML, a script link and a diagram without an asset. Of the
  // three assets, only flow-1 is expected to end up in a package.
  Json export_input() const {
    return {{"sections",
             {{{"title", "A & <B> \"C\" 'D'"},
               {"markdown",
                "# Start\n\nSee [fact:src\\app\\mod.rs#L30-L12].\n\n[INFERENCE] guessed.\n\n"
                "[[MERMAID:flow-1]]\n\n| a | b |\n|---|---|\n| ~~x~~ | y |\n"}},
              {{"title", ""}, {"markdown", "untitled section"}},
              {{"title", "Hostile"},
               {"markdown",
                "line<br>break&nbsp;here <script>alert(1)</script> <img src=x onerror=\"alert(2)\">\n\n"
                "<div onclick=\"alert(3)\"><p>raw<br></p></div>\n\n[[MERMAID:missing]] [x](javascript:alert(4))"}}}},
            {"mermaidAssets",
             {{{"id", "flow-1"}, {"pngBase64", kPngBase64}},
              {{"id", "../escape"}, {"pngBase64", kPngBase64}},
              {{"id", "broken"}, {"pngBase64", "aGk"}}}}};
  }

  // Members are built in this order and destroyed in reverse, so the isolated home exists before
  // the command harness is created and outlives it.
  IsolatedHome home_;
  TempDir folder_;
  CommandHarness commands_;
};

TEST_F(ExportCommands, AFailedEpubWriteNamesTheExportAndItsCause) {
  write_text(book() / "meta.json", R"({"title": "Demo"})");
  // sysfs refuses new files even to root: the package is built, its write fails.
  const fs::path refusing = "/sys/kernel";
  // No merged book or chapter file exists here; the sections come from exportInput. That gets the
  // export past the check for content and as far as the write.
  std::string error = commands_.error("export_book_epub_command", {{"bookPath", book().string()},
                                                                   {"exportInput", export_input()},
                                                                   {"customExportDir", refusing.string()}});
  // The writer's own words, then the cause.
  EXPECT_EQ(error.rfind("EPUB 导出失败：error writing to file: ", 0), 0u) << error;
  // The check above would also pass if the message stopped after the prefix, so the length shows
  // that some cause follows it.
  EXPECT_GT(error.size(), std::string("EPUB 导出失败：error writing to file: ").size()) << error;
  for (const auto& entry : fs::directory_iterator(refusing)) {
    EXPECT_FALSE(entry.path().extension() == ".epub") << entry.path();
  }
}

// Titles as the book has them, an empty one included: only the file falls back to "book".
TEST_F(ExportCommands, TheEpubTitleIsTheBookTitleEvenWhenEmpty) {
  struct Case {
    std::string meta;
    std::string dc_title;
    std::string file_stem;
  };
  // In the second title the space, the ampersand and the next space each become an underscore,
  // hence "A___B", while the package keeps the title itself and only escapes it for XML.
  const Case cases[] = {
      {R"({"title": ""})", "<dc:title></dc:title>", "book"},
      {R"({"title": "A & B"})", "<dc:title>A &amp; B</dc:title>", "A___B"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.meta);
    write_text(book() / "meta.json", test.meta);
    write_text(book() / "full-book.md", "# Text");
    Json answer =
        commands_.ok("export_book_epub_command", {{"bookPath", book().string()}, {"customExportDir", out().string()}});
    const fs::path file = answer["exportPath"].get<std::string>();
    // The hyphen is part of the check: it separates the stem from the time stamp, so a longer stem
    // that merely begins with the expected one fails.
    EXPECT_TRUE(file.filename().string().starts_with(test.file_stem + "-")) << file;
    const std::vector<ZipEntryInfo> entries = read_zip_entries(file);
    const std::string opf = find_entry(entries, "OEBPS/content.opf")->bytes;
    EXPECT_NE(opf.find(test.dc_title), std::string::npos) << opf;
    fs::remove(file);
  }
}

TEST_F(ExportCommands, EpubPackageHasTheExpectedEntriesAndDocuments) {
  write_text(book() / "meta.json", R"({"title": "源码导读 Demo", "bookLanguage": "en-US"})");
  Json answer = commands_.ok("export_book_epub_command",
                             {{"bookPath", book().string()}, {"exportInput", export_input()},
                              {"customExportDir", out().string()}});
  // These two are assertions because the lines after them depend on the shape of the answer: key()
  // needs an object, and the path is read from it next.
  ASSERT_TRUE(answer.is_object());
  ASSERT_EQ(answer.begin().key(), "exportPath");
  EXPECT_EQ(answer["format"], "epub");
  const fs::path file = answer["exportPath"].get<std::string>();
  EXPECT_EQ(file.parent_path(), out());
  // The title is "源码导读 Demo", yet the file name starts at "Demo": the Han characters and the space
  // after them leave nothing behind, not even underscores. Eight digits of date and six of time
  // follow.
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(Demo-\d{8}-\d{6}\.epub)")))
      << file.filename();
  // The temporary file was renamed: the folder holds the book alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(out()), fs::directory_iterator()), 1);
  // The book held meta.json alone before the call, so these four folders were made by the export.
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) EXPECT_TRUE(directory_exists(book() / folder));

  // The mimetype is the first local header, stored, without an extra field.
  const std::string raw = read_text(file);
  // 58 is the 30-byte fixed part of a local header, the 8 bytes of "mimetype" and the 20 bytes of
  // "application/epub+zip". The assertion stops the test before the indexing below could run past
  // the end.
  ASSERT_GT(raw.size(), 58u);
  EXPECT_EQ(raw.substr(0, 4), std::string("PK\x03\x04", 4));
  // Bytes 8 and 9 of the header hold the compression method, 0 for stored. Bytes 28 and 29 hold
  // the length of the extra field; with 0 there, the content directly follows the name, at offset
  // 30 + 8 = 38.
  EXPECT_EQ(raw[8], 0);
  EXPECT_EQ(raw[9], 0);
  EXPECT_EQ(raw[28], 0);
  EXPECT_EQ(raw[29], 0);
  EXPECT_EQ(raw.substr(30, 28), "mimetypeapplication/epub+zip");

  const std::vector<ZipEntryInfo> entries = read_zip_entries(file);
  std::vector<std::string> names;
  for (const ZipEntryInfo& entry : entries) names.push_back(entry.name);
  // The whole list is compared, so an additional, missing or moved entry fails. The ids
  // "../escape" and "broken" have no image here, and the untitled section still takes number 01.
  // The checks by index below rely on this order.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml",
                                             "META-INF/com.apple.ibooks.display-options.xml", "OEBPS/stylesheet.css",
                                             "OEBPS/images/flow-1.png", "OEBPS/section-00.xhtml",
                                             "OEBPS/section-01.xhtml", "OEBPS/section-02.xhtml", "OEBPS/content.opf",
                                             "OEBPS/toc.ncx", "OEBPS/nav.xhtml"}));
  ASSERT_EQ(entries.size(), names.size());
  EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
  EXPECT_EQ(entries[0].bytes, "application/epub+zip");
  EXPECT_NE(entries[1].bytes.find(R"(full-path="OEBPS/content.opf" media-type="application/oebps-package+xml")"),
            std::string::npos);
  // The stylesheet is pinned by its exact size in bytes: an edit that changes its length must
  // change this number too.
  EXPECT_EQ(entries[3].bytes.size(), 934u);
  // A PNG starts with one non-text byte followed by the letters "PNG", so this shows that the
  // base64 text was decoded before it was stored.
  EXPECT_EQ(entries[4].bytes.substr(1, 3), "PNG");

  const std::string opf = find_entry(entries, "OEBPS/content.opf")->bytes;
  EXPECT_NE(opf.find("<dc:title>源码导读 Demo</dc:title>"), std::string::npos);
  EXPECT_NE(opf.find("<dc:language>en-US</dc:language>"), std::string::npos);
  EXPECT_NE(opf.find(R"(<dc:creator opf:role="aut">Lanternfly</dc:creator>)"), std::string::npos);
  EXPECT_TRUE(std::regex_search(opf, std::regex(R"(<dc:identifier id="epub-id-1">urn:uuid:[0-9a-f-]{36}</dc:identifier>)")));
  // find returns offsets, so a smaller one stands earlier in the text. The manifest is checked for
  // the stylesheet before the image, the spine for the sections in reading order.
  EXPECT_LT(opf.find("href=\"stylesheet.css\""), opf.find("href=\"images/flow-1.png\""));
  EXPECT_LT(opf.find("<itemref idref=\"item-section-00.xhtml\"/>"), opf.find("<itemref idref=\"item-section-01.xhtml\"/>"));
  EXPECT_LT(opf.find("<itemref idref=\"item-section-01.xhtml\"/>"), opf.find("<itemref idref=\"item-section-02.xhtml\"/>"));
  // The guide names the untitled section with an empty title, while the two tables of contents
  // below leave it out.
  EXPECT_NE(opf.find(R"(<reference type="text" title="" href="section-01.xhtml"/>)"), std::string::npos);

  // The untitled section is read but not listed.
  const std::string ncx = find_entry(entries, "OEBPS/toc.ncx")->bytes;
  EXPECT_EQ(count(ncx, "<navPoint "), 2u);
  // Numbering follows the listed sections, not the section files: 00 is entry 1, 01 is passed
  // over, and 02 is entry 2 without a gap.
  EXPECT_NE(ncx.find(R"(<navPoint id="navPoint-2" playOrder="2">)"), std::string::npos);
  EXPECT_NE(ncx.find("section-02.xhtml"), std::string::npos);
  EXPECT_EQ(ncx.find("section-01.xhtml"), std::string::npos);
  EXPECT_EQ(count(find_entry(entries, "OEBPS/nav.xhtml")->bytes, "<li>"), 2u);

  const std::string first = find_entry(entries, "OEBPS/section-00.xhtml")->bytes;
  EXPECT_NE(first.find("<title>A &amp; &lt;B&gt; &quot;C&quot; 'D'</title>"), std::string::npos);
  // The book is in English, so are the fixed words.
  EXPECT_NE(first.find("<p class=\"export-watermark\"><strong>Lanternfly</strong> · AI-generated book · Full export</p>"),
            std::string::npos);
  // The source wrote "src\app\mod.rs#L30-L12": the backslashes become slashes, and the reversed
  // range is put in ascending order as 12-30.
  EXPECT_NE(first.find("📎 src/app/mod.rs:12-30"), std::string::npos);
  EXPECT_NE(first.find("<strong>[Inference]</strong>"), std::string::npos);
  EXPECT_NE(first.find(R"(<img src="images/flow-1.png" alt="Mermaid diagram" />)"), std::string::npos);
  EXPECT_NE(first.find("<del>x</del>"), std::string::npos);

  const std::string hostile = find_entry(entries, "OEBPS/section-02.xhtml")->bytes;
  // "alert" covers the script body, both event handlers and the link target in one search, so
  // script text must be dropped and not merely escaped. "MERMAID" shows that the marker of a
  // diagram without an asset goes too.
  for (const char* banned : {"<script", "alert", "onerror", "onclick", "&nbsp;", "<br>", "javascript:", "MERMAID"}) {
    EXPECT_EQ(hostile.find(banned), std::string::npos) << banned;
  }
}

TEST_F(ExportCommands, EveryRoadGivesAPackageEpubcheckAccepts) {
  if (!epubcheck_available()) GTEST_SKIP() << "epubcheck is not installed";
  // Through the invoke tool, as a user's script would: the front end's input, the merged book and
  // the chapter files.
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home_.home().string()}, {"XDG_DATA_HOME", (home_.home() / "data").string()},
      {"XDG_CONFIG_HOME", (home_.home() / "config").string()}};
  // The tool runs as a process of its own and gets the isolated home through the environment. The
  // checks inside are EXPECT because ASSERT needs a function returning void. Output that is not a
  // JSON object gives an empty path, which the loop over the files below refuses.
  auto export_book = [&](const Json& args) -> fs::path {
    ProcessOutput output = testing::run_invoke({"export_book_epub_command", dump_compact(args)}, environment);
    EXPECT_TRUE(output.success()) << output.stdout_text << output.stderr_text;
    Json answer;
    if (!parse_json(output.stdout_text, answer) || !answer.is_object()) return {};
    EXPECT_EQ(answer["format"], "epub");
    return answer["exportPath"].get<std::string>();
  };

  write_text(book() / "meta.json", R"({"title": "A & <B> \"C\" 'D'"})");
  const fs::path from_input = export_book({{"bookPath", book().string()}, {"exportInput", export_input()},
                                           {"customExportDir", out().string()}});

  // This book has no meta.json and the call gives no export folder, so the file must land in the
  // default data folder's "exports". The break comments divide the text, and the last part has no
  // heading.
  const fs::path merged_book = folder_ / "merged";
  write_text(merged_book / "full-book.md",
             "# 前言\n\nIntro &nbsp; <br>\n<!-- chapter-break -->\n## 第 1 章 Core\n\n[FACT: src/lib.rs:1-9] "
             "<span onmouseover=\"x()\">text</span>\n\n[[MERMAID:none]]\n<!-- chapter-break -->\nno heading");
  const fs::path from_merged = export_book({{"bookPath", merged_book.string()}});
  EXPECT_EQ(from_merged.parent_path(), home_.default_data_dir() / "exports");

  const fs::path chapter_book = folder_ / "chapters-only";
  write_text(chapter_book / "meta.json", R"({"title": "Chapters"})");
  write_text(chapter_book / "chapters" / "01-one.md", "Chapter <b>one</b> &copy;\n\n> quote\n\n1. a\n2. b");
  write_text(chapter_book / "chapters" / "02-two.md", "| h |\n|---|\n\n```\n<code>\n```");
  // A null exportInput counts as none given. With no full-book.md in this folder either, the
  // export is left with the chapter files.
  const fs::path from_chapters = export_book({{"bookPath", chapter_book.string()}, {"exportInput", nullptr}});

  // No title anywhere: the package is still titled, and its one table-of-contents entry is the book.
  const fs::path untitled_book = folder_ / "untitled";
  write_text(untitled_book / "meta.json", R"({"title": " "})");
  const fs::path untitled = export_book(
      {{"bookPath", untitled_book.string()},
       {"exportInput", {{"sections", {{{"title", ""}, {"markdown", "a"}}, {{"title", ""}, {"markdown", "b"}}}},
                        {"mermaidAssets", Json::array()}}}});

  // Random hostile chapters: the filtered pages must also be valid XHTML 1.1, not only well-formed.
  Json random_sections = Json::array();
  // The fixed seed makes the generator yield the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int index = 0; index < 200; ++index) {
    random_sections.push_back({{"title", "S" + std::to_string(index)},
                               {"markdown", testing::random_hostile_markdown(random, 60)}});
  }
  // This is the same book, and so the same file stem, as the first export. The time stamp in the
  // name counts whole seconds, so a folder of its own keeps the two names from meeting.
  Json random_answer = commands_.ok(
      "export_book_epub_command",
      {{"bookPath", book().string()}, {"customExportDir", (folder_ / "random").string()},
       {"exportInput", {{"sections", random_sections}, {"mermaidAssets", {{{"id", "d"}, {"pngBase64", kPngBase64}}}}}}});
  const fs::path from_random = random_answer.value("exportPath", std::string());

  // One JVM per package, side by side: each takes seconds to start.
  std::vector<std::pair<fs::path, std::future<std::optional<std::string>>>> checks;
  // This loop starts all the checks and the next one collects them, so the wait is about that of
  // the slowest check and not the sum.
  for (const fs::path& file : {from_input, from_merged, from_chapters, untitled, from_random}) {
    ASSERT_FALSE(file.empty());
    // std::launch::async is needed: the default policy may put the work off until get(), and the
    // checks would then run one by one. The path is captured by value because the list looped over
    // is gone before the checks have finished.
    checks.emplace_back(file, std::async(std::launch::async, [file] { return epubcheck(file); }));
  }
  for (auto& [file, check] : checks) {
    std::optional<std::string> verdict = check.get();
    ASSERT_TRUE(verdict.has_value()) << "epubcheck could not run";
    if (file == untitled) {
      // The book has no title and its package says so: the checker's one remark, a warning.
      EXPECT_NE(verdict->find("0 fatals / 0 errors / 1 warning"), std::string::npos) << *verdict;
      EXPECT_NE(verdict->find("WARNING(OPF-055)"), std::string::npos) << *verdict;
      continue;
    }
    EXPECT_EQ(*verdict, "") << file;
  }
}

TEST_F(ExportCommands, EpubFailuresLeaveNoFile) {
  write_text(book() / "full-book.md", "# Merged");
  // An exportInput with an empty section list is an error even though the book has a full-book.md:
  // a given input is not replaced by the merged book.
  EXPECT_EQ(commands_.error("export_book_epub_command",
                            {{"bookPath", book().string()},
                             {"exportInput", {{"sections", Json::array()}, {"mermaidAssets", Json::array()}}},
                             {"customExportDir", out().string()}}),
            "没有可导出的章节内容。");
  // mermaidAssets must be present even when there are no diagrams. Leaving it out is reported as
  // an argument error, ahead of the complaint about empty sections.
  EXPECT_EQ(commands_.error("export_book_epub_command",
                            {{"bookPath", book().string()}, {"exportInput", {{"sections", Json::array()}}}}),
            "invalid args `exportInput` for command `export_book_epub_command`: missing field `mermaidAssets`");

  write_text(folder_ / "a-file", "x");
  const std::string file = (folder_ / "a-file").string();
  // The path is absolute but names a regular file, so it passes as an absolute path and fails as a
  // folder.
  EXPECT_EQ(commands_.error("export_book_epub_command", {{"bookPath", book().string()}, {"customExportDir", file}}),
            "导出目录无效：" + file);
  // The first call named this folder, so its refusal came without leaving the folder behind.
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(ExportCommands, AFailedWriteLeavesNoPartialFile) {
  // The name the export will take, for the next few seconds, is held by folders: the finished
  // archive cannot be renamed into place.
  write_text(book() / "meta.json", R"({"title": "Blocked"})");
  write_text(book() / "full-book.md", "# Text");
  const auto now = std::chrono::system_clock::now();
  std::vector<std::string> blockers;
  // Seven names are held, from one second before now to five after. If now is 12:00:00, they run
  // from 11:59:59 to 12:00:05, so an export that takes a few seconds to choose its name still
  // meets a folder.
  for (int second = -1; second <= 5; ++second) {
    blockers.push_back(export_file_name("Blocked", "epub", now + std::chrono::seconds(second)));
    fs::create_directories(out() / blockers.back());
  }
  const std::string error =
      commands_.error("export_book_epub_command", {{"bookPath", book().string()}, {"customExportDir", out().string()}});
  EXPECT_EQ(error.rfind("EPUB 导出失败：", 0), 0u) << error;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out())) {
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    left.push_back(entry.path().filename().string());
  }
  // Each entry left is a folder, and there are as many as were made, so neither a finished archive
  // nor a temporary file stayed behind.
  EXPECT_EQ(left.size(), blockers.size());
}

TEST_F(ExportCommands, EpubGoesToTheConfiguredFolderWhenNoneIsGiven) {
  const fs::path configured = folder_ / "configured";
  commands_.ok("set_export_directory", {{"directory", configured.string()}});
  write_text(book() / "full-book.md", "# Merged");
  // A customExportDir of blanks counts as none given, so the stored setting decides.
  Json answer = commands_.ok("export_book_epub_command", {{"bookPath", book().string()}, {"customExportDir", "  "}});
  EXPECT_EQ(fs::path(answer["exportPath"].get<std::string>()).parent_path(), configured);
}

TEST_F(ExportCommands, PdfPreparesEverythingThenRefuses) {
  write_text(book() / "meta.json", R"({"title": "Book"})");
  write_text(book() / "chapters" / "01-a.md", "text");
  const fs::path destination = folder_ / "pdf" / "out";
  // The asset is not valid base64, yet the error expected next is the one about the platform: the
  // bad image does not stop the preparation.
  Json args = {{"bookPath", book().string()}, {"customExportDir", destination.string()},
               {"exportInput", {{"sections", {{{"title", "T"}, {"markdown", "[[MERMAID:a]]"}}}},
                                {"mermaidAssets", {{{"id", "a"}, {"pngBase64", "not base64"}}}}}}};
  EXPECT_EQ(commands_.error("export_book_pdf_command", args), "PDF 导出失败：PDF 导出（HTML 打印）当前仅支持 Windows。");
  // Neither "pdf" nor "out" existed, so the command made both levels before it refused, and it
  // left no file in them.
  EXPECT_TRUE(directory_exists(destination));
  EXPECT_TRUE(fs::is_empty(destination));
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) EXPECT_TRUE(directory_exists(book() / folder));

  // Only the section list changes, so this message shows that missing content is reported ahead of
  // the platform refusal. The call after it shows the same for an unusable folder.
  args["exportInput"]["sections"] = Json::array();
  EXPECT_EQ(commands_.error("export_book_pdf_command", args), "没有可导出的章节内容。");

  write_text(folder_ / "a-file", "x");
  EXPECT_EQ(commands_.error("export_book_pdf_command",
                            {{"bookPath", book().string()}, {"customExportDir", (folder_ / "a-file").string()}}),
            "导出目录无效：" + (folder_ / "a-file").string());
}

// The working folder changed for one scope, then put back.
class InFolder {
 public:
  // The initializer saves the old folder before the body changes it. The working folder belongs to
  // the whole process, so while an object of this class lives, relative paths everywhere resolve
  // against the new one.
  explicit InFolder(const fs::path& folder) : was_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(was_); }
  // A copy would put the folder back a second time, at the end of some other scope.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path was_;
};

TEST_F(ExportCommands, AnExportGoesOnlyToAnAbsoluteFolder) {
  write_text(book() / "full-book.md", "# Merged");
  const fs::path working = folder_ / "working";
  fs::create_directories(working);
  {
    InFolder in(working);
    for (const char* command : {"export_book_epub_command", "export_book_pdf_command"}) {
      // The tilde is not expanded, and the space before the slash is not trimmed away to make the
      // path absolute. Unlike a string of blanks, which means no folder was given, these are all
      // refused.
      for (const char* directory : {"rel", "~/tildedir", "~", "../up-one", "./here", " /after-a-space"}) {
        EXPECT_EQ(commands_.error(command, {{"bookPath", book().string()}, {"customExportDir", directory}}),
                  "请选择有效的绝对路径目录。")
            << command << " to " << directory;
      }
    }
  }
  // Refused before anything was written: not below the working folder, not beside it, not in the book.
  EXPECT_TRUE(fs::is_empty(working));
  // From the working folder, "../up-one" would land here.
  EXPECT_FALSE(fs::exists(folder_ / "up-one"));
  // A successful start makes the book's own folders, "exports" among them; without it, the refusal
  // came before that step.
  EXPECT_FALSE(fs::exists(book() / "exports"));
  // An absolute folder still takes the export.
  Json answer = commands_.ok("export_book_epub_command", {{"bookPath", book().string()}, {"customExportDir", out().string()}});
  EXPECT_EQ(fs::path(answer["exportPath"].get<std::string>()).parent_path(), out());
}

}  // namespace
}  // namespace lf
