// The fixed words of every exported file follow the book's language: the merged book, its
// published copy, each EPUB page and the print document. A Simplified Chinese book keeps its
// texts exactly; an English book carries no Han character besides what the user named.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "core/fs.h"
#include "services/book_export/export_texts.h"
#include "services/pdf_print/print_document.h"
#include "support/test_support.h"
#include "support/zip_entries.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;

// A 1x1 PNG.
const std::string kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC";

// The first Han character or CJK punctuation mark (the brackets of "〔推断〕" included), or "".
std::string first_han(std::string_view text) {
  // Walks the text one UTF-8 character at a time: the lead byte gives the length, the bits are
  // gathered into a code point, and the point is tested against the ranges. The text must be
  // UTF-8, since the lengths are taken from the lead bytes alone.
  for (std::size_t at = 0; at < text.size();) {
    // char may be signed, and a byte such as 0xE7 would then be negative and compare below 0x80.
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For "第", bytes E7 AC AC, the lead gives 7, the next byte makes 0x1EC, and the
    // last makes 0x7B2C, which lies in the 4E00-9FFF range.
    std::uint32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // The second condition keeps a character cut off at the end of the text from being read past
    // it.
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
      point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    // Kana (from U+3040) and Hangul syllables (from U+AC00) lie outside these ranges, so Korean
    // text passes as free of Han. The fullwidth forms from U+FF00 are included to catch marks such
    // as "：" left over from Chinese punctuation.
    const bool han = (point >= 0x3000 && point <= 0x303F) || (point >= 0x3400 && point <= 0x4DBF) ||
                     (point >= 0x4E00 && point <= 0x9FFF) || (point >= 0xF900 && point <= 0xFAFF) ||
                     (point >= 0xFF00 && point <= 0xFFEF) || (point >= 0x20000 && point <= 0x2FFFF);
    if (han) return std::string(text.substr(at, length));
    at += length;
  }
  return "";
}

TEST(FirstHan, FindsHanAndCjkPunctuationOnly) {
  // These are near misses: accents, a middle dot, Cyrillic, Hangul, and an emoji at U+1F3AF, just
  // below the last range, which starts at U+20000.
  EXPECT_EQ(first_han("Chapter 1: Setup · Résumé Глава 🎯 추론"), "");
  EXPECT_EQ(first_han("x 第 1 章"), "第");
  EXPECT_EQ(first_han("**〔Inference〕**"), "〔");
  EXPECT_EQ(first_han("wide：colon"), "：");
}

using testing::read_zip_entries;
using ZipPage = testing::ZipEntryInfo;

// What a book of one language shows in its exports. The texts are spelled out here, not taken
// from the table under test.
struct LanguageCase {
  std::string book_language;      // as meta.json stores it
  std::string chapter_heading;    // the merged book's heading line of chapter 1 "Setup"
  // The rows with a newline at the end prove that nothing, not even a colon, follows the number
  // when the title is blank. The two Chinese forms end in the space that would precede a title.
  std::string blank_heading;      // the heading line of chapter 2, whose title is blank
  std::string section_label;      // the title of the preface, which has no heading line
  std::string inference;          // "[INFERENCE]" on a page
  std::string diagram_alt;        // a diagram image's alt text
  // The zh-CN and en-US rows hold the whole paragraph, the others begin at "<strong>". Either
  // works for a search within a page, but the print test has to cut them to a common start.
  std::string watermark;          // the watermark line of every page
  std::string contents;           // the print document's table of contents
  std::string navigation;         // the EPUB's navigation page heading
  // Japanese is false because its words use kanji; Korean is true because Hangul does not count as
  // Han.
  bool han_free;                  // whether the fixed texts hold no Han character
};

const LanguageCase kCases[] = {
    {"zh-CN", "## 第 1 章 Setup", "## 第 2 章 ", "第 1 节", "<strong>〔推断〕</strong>", "Mermaid 图表",
     "<p class=\"export-watermark\"><strong>Lanternfly</strong> · AI 生成书籍 · 全书导出</p>", "<h2>目录</h2>",
     "<h1 id=\"toc-title\">Table Of Contents</h1>", false},
    {"en-US", "## Chapter 1: Setup", "## Chapter 2\n", "Section 1", "<strong>[Inference]</strong>",
     "Mermaid diagram",
     "<p class=\"export-watermark\"><strong>Lanternfly</strong> · AI-generated book · Full export</p>",
     "<h2>Contents</h2>", "<h1 id=\"toc-title\">Table Of Contents</h1>", true},
    {"ja-JP", "## 第1章: Setup", "## 第2章\n", "第1節", "<strong>〔推論〕</strong>", "Mermaid 図",
     "<strong>Lanternfly</strong> · AI 生成書籍 · 全書エクスポート</p>", "<h2>目次</h2>", "<h1 id=\"toc-title\">目次</h1>",
     false},
    {"ko-KR", "## 제1장: Setup", "## 제2장\n", "제1절", "<strong>[추론]</strong>", "Mermaid 다이어그램",
     "<strong>Lanternfly</strong> · AI 생성 도서 · 전체 내보내기</p>", "<h2>목차</h2>", "<h1 id=\"toc-title\">목차</h1>",
     true},
    {"zh-TW", "## 第 1 章 Setup", "## 第 2 章 ", "第 1 節", "<strong>〔推斷〕</strong>", "Mermaid 圖表",
     "<strong>Lanternfly</strong> · AI 生成書籍 · 全書匯出</p>", "<h2>目錄</h2>", "<h1 id=\"toc-title\">目錄</h1>",
     false},
    {"es-ES", "## Capítulo 1: Setup", "## Capítulo 2\n", "Sección 1", "<strong>[Inferencia]</strong>",
     "Diagrama Mermaid", "<strong>Lanternfly</strong> · Libro generado por IA · Exportación completa</p>",
     "<h2>Índice</h2>", "<h1 id=\"toc-title\">Índice</h1>", true},
    {"de-DE", "## Kapitel 1: Setup", "## Kapitel 2\n", "Abschnitt 1", "<strong>[Inferenz]</strong>",
     "Mermaid-Diagramm", "<strong>Lanternfly</strong> · KI-generiertes Buch · Gesamtexport</p>", "<h2>Inhalt</h2>",
     "<h1 id=\"toc-title\">Inhalt</h1>", true},
    {"fr-FR", "## Chapitre 1 : Setup", "## Chapitre 2\n", "Section 1", "<strong>[Inférence]</strong>",
     "Diagramme Mermaid", "<strong>Lanternfly</strong> · Livre généré par IA · Export complet</p>",
     "<h2>Table des matières</h2>", "<h1 id=\"toc-title\">Table des matières</h1>", true},
    {"pt-BR", "## Capítulo 1: Setup", "## Capítulo 2\n", "Seção 1", "<strong>[Inferência]</strong>",
     "Diagrama Mermaid", "<strong>Lanternfly</strong> · Livro gerado por IA · Exportação completa</p>",
     "<h2>Sumário</h2>", "<h1 id=\"toc-title\">Sumário</h1>", true},
    {"ru-RU", "## Глава 1: Setup", "## Глава 2\n", "Раздел 1", "<strong>[Вывод]</strong>", "Диаграмма Mermaid",
     "<strong>Lanternfly</strong> · Книга, созданная ИИ · Полный экспорт</p>", "<h2>Содержание</h2>",
     "<h1 id=\"toc-title\">Содержание</h1>", true},
};

// Each row of kCases runs every TEST_P below with a new fixture: its own home, output folder and
// source folder. The source folder matters because the merge publishes a copy of the book into it.
class ExportLanguage : public ::testing::TestWithParam<LanguageCase> {
 protected:
  // A two-chapter book in the case's language, saved and merged through the commands, so that
  // full-book.md and the published copy are written as a run writes them.
  fs::path merged_book() {
    const LanguageCase& test = GetParam();
    Json meta = {{"id", "b-" + test.book_language}, {"title", "Loop Book"}, {"sourcePath", source_.path().string()},
                 {"bookLanguage", test.book_language}};
    // Chapter 2 has an empty title on purpose, to bring out the heading without a title text.
    Json outline = {{"chapters", Json::parse(R"([{"id": "c1", "order": 1, "title": "Setup"},
                                                  {"id": "c2", "order": 2, "title": ""}])")}};
    // The outline is saved first because its answer names the book folder that the later commands
    // take. The chapters follow, and the merge comes last, when both are there to be joined.
    fs::path book = commands_.ok("save_book_outline_command", {{"sourcePath", source_.path().string()},
                                                               {"meta", meta},
                                                               {"outline", outline},
                                                               {"glossary", Json::object()}})["bookPath"]
                        .get<std::string>();
    commands_.ok("save_chapter_command", {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1},
                                          {"title", "Setup"}, {"content", "[INFERENCE] guessed.\n"}});
    commands_.ok("save_chapter_command", {{"bookPath", book.string()}, {"chapterId", "c2"}, {"order", 2},
                                          {"title", ""}, {"content", "Second body.\n"}});
    // The preface has no heading line, so an exported page for it must find its title elsewhere:
    // the language's section label. The appendices are empty and add no text of their own to
    // check.
    commands_.ok("merge_full_book_command",
                 {{"bookPath", book.string()}, {"prefaceMd", "A preface without a heading."},
                  {"prerequisitesAppendixMd", ""}, {"glossaryAppendixMd", ""}, {"aboutProjectMd", ""},
                  {"readingPath", Json::array()}});
    return book;
  }

  std::vector<ZipPage> export_epub(const fs::path& book, const Json& input) {
    Json args = {{"bookPath", book.string()}, {"customExportDir", (folder_.path() / "out").string()}};
    // A null input leaves the argument out altogether, and the export then works from
    // full-book.md.
    if (!input.is_null()) args["exportInput"] = input;
    const fs::path file = commands_.ok("export_book_epub_command", args)["exportPath"].get<std::string>();
    std::vector<ZipPage> pages = read_zip_entries(file);
    // The entries are already in memory. Removing the file lets one test export the same book
    // twice within a second, when both files would get the same name.
    fs::remove(file);
    return pages;
  }

  IsolatedHome home_;
  TempDir folder_;
  TempDir source_;
  CommandHarness commands_;
};

TEST_P(ExportLanguage, MergedBookAndPublishedCopyHeadChaptersInTheBookLanguage) {
  const LanguageCase& test = GetParam();
  const fs::path book = merged_book();
  const std::string merged = read_text(book / "full-book.md");
  // The merged book keeps the raw "[INFERENCE]" marker under its translated heading; the marker is
  // translated later, when a page is made from the text.
  EXPECT_NE(merged.find(test.chapter_heading + "\n\n[INFERENCE] guessed."), std::string::npos) << merged;
  EXPECT_NE(merged.find(test.blank_heading), std::string::npos) << merged;

  std::vector<fs::path> copies;
  // The copy is found by its extension, so its file name is not pinned here; the count below
  // demands exactly one.
  for (const auto& entry : fs::directory_iterator(source_.path() / ".lanternfly" / "books")) {
    if (entry.path().extension() == ".md") copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_text(copies[0]), merged);
  // The titles and bodies in this book are all in Latin letters, so a Han character found here can
  // only come from the fixed words.
  if (test.han_free) {
    EXPECT_EQ(first_han(merged), "") << merged;
  }
}

TEST_P(ExportLanguage, EveryEpubPageCarriesTheBookLanguagesFixedWords) {
  const LanguageCase& test = GetParam();
  const fs::path book = merged_book();

  // From full-book.md: preface, chapter 1, chapter 2.
  const std::vector<ZipPage> merged = export_epub(book, nullptr);
  std::vector<std::string> pages;
  for (const ZipPage& page : merged) {
    if (page.name.starts_with("OEBPS/section-")) pages.push_back(page.bytes);
  }
  // The assertion guards the indexing below: 0 is the preface, 1 is "Setup", 2 is the chapter with
  // the blank title.
  ASSERT_EQ(pages.size(), 3u);
  for (const std::string& page : pages) EXPECT_NE(page.find(test.watermark), std::string::npos) << page;
  EXPECT_NE(pages[0].find("<title>" + test.section_label + "</title>"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find(test.inference + " guessed."), std::string::npos) << pages[1];
  // Drops the three characters "## ", so "## Chapter 1: Setup" gives the page title "Chapter 1:
  // Setup".
  const std::string chapter_title = test.chapter_heading.substr(3);
  EXPECT_NE(pages[1].find("<title>" + chapter_title + "</title>"), std::string::npos) << pages[1];
  for (const ZipPage& page : merged) {
    if (page.name == "OEBPS/nav.xhtml") {
      EXPECT_NE(page.bytes.find(test.navigation), std::string::npos) << page.bytes;
      // The preface is listed under its label: a section that received a label counts as titled in
      // the table of contents.
      EXPECT_NE(page.bytes.find(test.section_label), std::string::npos) << page.bytes;
    }
  }

  // From the front end's sections, with a diagram image.
  Json input = {{"sections", {{{"title", "Diagrams"}, {"markdown", "[INFERENCE] drawn.\n\n[[MERMAID:flow-1]]"}}}},
                {"mermaidAssets", {{{"id", "flow-1"}, {"pngBase64", kPngBase64}}}}};
  const std::vector<ZipPage> drawn = export_epub(book, input);
  auto diagram_page = std::find_if(drawn.begin(), drawn.end(), [](const ZipPage& p) {
    return p.name == "OEBPS/section-00.xhtml";
  });
  // The iterator is dereferenced in the checks below, so a package without this page must end the
  // test here.
  ASSERT_NE(diagram_page, drawn.end());
  EXPECT_NE(diagram_page->bytes.find("<img src=\"images/flow-1.png\" alt=\"" + test.diagram_alt + "\" />"),
            std::string::npos)
      << diagram_page->bytes;
  EXPECT_NE(diagram_page->bytes.find(test.inference + " drawn."), std::string::npos);

  if (test.han_free) {
    // Pointers are used so that the two packages can share one loop without being copied.
    for (const std::vector<ZipPage>* package : {&merged, &drawn}) {
      for (const ZipPage& page : *package) {
        // Image bytes are not text and could by chance read as a Han character.
        if (page.name.ends_with(".png")) continue;
        EXPECT_EQ(first_han(page.bytes), "") << page.name << "\n" << page.bytes;
      }
    }
  }
}

TEST_P(ExportLanguage, ThePrintDocumentSpeaksTheBookLanguage) {
  const LanguageCase& test = GetParam();
  const ExportTexts& texts = export_texts(test.book_language);
  const std::map<std::string, std::string> diagrams = {{"d1", kPngBase64}};
  const std::string document = assemble_print_document(
      "Loop Book", {{"One", "[INFERENCE] x\n\n[[MERMAID:d1]]"}, {"Two", "y"}}, diagrams, texts);
  // The document carries the full language tag, such as "pt-BR", and not just its first part.
  EXPECT_NE(document.find("<html lang=\"" + test.book_language + "\">"), std::string::npos);
  EXPECT_NE(document.find(test.contents), std::string::npos);
  EXPECT_NE(document.find(test.inference + " x"), std::string::npos);
  EXPECT_NE(document.find("alt=\"" + test.diagram_alt + "\""), std::string::npos);
  // The footer holds the same words as the page's paragraph in a different element. For zh-CN the
  // search finds "<strong>" at 28, past the opening p tag, and for ja-JP at 0. Taking 4 off the
  // end then removes "</p>", so that "</footer>" can follow.
  const std::string footer_tail = test.watermark.substr(test.watermark.find("<strong>"));
  EXPECT_NE(document.find("<footer class=\"export-watermark\">" + footer_tail.substr(0, footer_tail.size() - 4) +
                          "</footer>"),
            std::string::npos)
      << document;
  if (test.han_free) {
    EXPECT_EQ(first_han(document), "") << document;
  }
}

INSTANTIATE_TEST_SUITE_P(BookLanguages, ExportLanguage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                           std::string name = info.param.book_language;
                           // GoogleTest allows only letters, digits and underscores in the names
                           // of parameterized tests, so "zh-CN" becomes "zh_CN". The names must
                           // also be unique, which holds while each language has one row.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ExportTexts, TagsGoToTheNearestBookLanguageAndNoneMeansSimplifiedChinese) {
  struct Case {
    std::string tag;
    std::string language;
  };
  // Blank and unknown tags differ: a blank one means Simplified Chinese, while a language outside
  // the table, such as "it-IT", falls to English. Case is ignored, another region goes to the one
  // on offer ("pt-PT" to "pt-BR"), and "zh" is divided by script or region, with "zh-HK" and
  // "zh-hant" going to "zh-TW".
  const Case cases[] = {
      {"", "zh-CN"},        {"  ", "zh-CN"},    {"zh", "zh-CN"},      {"zh-Hans-CN", "zh-CN"}, {"zh-HK", "zh-TW"},
      {"zh-hant", "zh-TW"}, {"ZH-TW", "zh-TW"}, {"en-GB", "en-US"},   {"ja", "ja-JP"},         {"ko-KR", "ko-KR"},
      {"pt-PT", "pt-BR"},   {"fr-CA", "fr-FR"}, {"de-AT", "de-DE"},   {"es-MX", "es-ES"},      {"ru", "ru-RU"},
      {"it-IT", "en-US"},   {"klingon", "en-US"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_texts(c.tag).language, c.language) << c.tag;
}

TEST(ExportTexts, ABookWithoutAStoredLanguageIsExportedInSimplifiedChinese) {
  TempDir folder;
  testing::write_text(folder.path() / "meta.json", R"({"title": "Old book"})");
  EXPECT_EQ(export_texts_of_book(folder.path()).language, "zh-CN");
  // The same file is rewritten and must give the new answer, so a language read once may not be
  // remembered for the folder.
  testing::write_text(folder.path() / "meta.json", R"({"title": "New book", "bookLanguage": "en-US"})");
  EXPECT_EQ(export_texts_of_book(folder.path()).language, "en-US");
  // A folder that does not exist gets the same default as a book without a stored language, not an
  // error.
  EXPECT_EQ(export_texts_of_book(folder.path() / "missing").language, "zh-CN");
}

}  // namespace
}  // namespace lf
