/*
 * Supplies the fixed words of an export in the language of the book. export_texts maps a language
 * tag to one row of a constant table, and the helpers fill numbers and titles into that row's
 * patterns. Rows live as long as the program, so callers may keep the returned references. The
 * values in a row are positional and must follow the member order of ExportTexts.
 */
#include "services/book_export/export_texts.h"

#include <array>
#include <cctype>
#include <string>

#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace {

// In the order of the book-language list the front end offers; the first is the default.
constexpr std::array<ExportTexts, 10> kTables{{
    {"zh-CN", "第 {} 章", " ", true, "第 {} 节", "**〔推断〕**", "Mermaid 图表", "AI 生成书籍", "全书导出", "共 {} 节",
     "目录", "Table Of Contents"},
    {"en-US", "Chapter {}", ": ", false, "Section {}", "**[Inference]**", "Mermaid diagram", "AI-generated book",
     "Full export", "Sections: {}", "Contents", "Table Of Contents"},
    {"ja-JP", "第{}章", ": ", false, "第{}節", "**〔推論〕**", "Mermaid 図", "AI 生成書籍", "全書エクスポート",
     "全{}節", "目次", "目次"},
    {"ko-KR", "제{}장", ": ", false, "제{}절", "**[추론]**", "Mermaid 다이어그램", "AI 생성 도서", "전체 내보내기",
     "총 {}절", "목차", "목차"},
    {"zh-TW", "第 {} 章", " ", true, "第 {} 節", "**〔推斷〕**", "Mermaid 圖表", "AI 生成書籍", "全書匯出", "共 {} 節",
     "目錄", "目錄"},
    {"es-ES", "Capítulo {}", ": ", false, "Sección {}", "**[Inferencia]**", "Diagrama Mermaid",
     "Libro generado por IA", "Exportación completa", "Secciones: {}", "Índice", "Índice"},
    {"de-DE", "Kapitel {}", ": ", false, "Abschnitt {}", "**[Inferenz]**", "Mermaid-Diagramm", "KI-generiertes Buch",
     "Gesamtexport", "Abschnitte: {}", "Inhalt", "Inhalt"},
    {"fr-FR", "Chapitre {}", " : ", false, "Section {}", "**[Inférence]**", "Diagramme Mermaid", "Livre généré par IA",
     "Export complet", "Sections : {}", "Table des matières", "Table des matières"},
    {"pt-BR", "Capítulo {}", ": ", false, "Seção {}", "**[Inferência]**", "Diagrama Mermaid", "Livro gerado por IA",
     "Exportação completa", "Seções: {}", "Sumário", "Sumário"},
    {"ru-RU", "Глава {}", ": ", false, "Раздел {}", "**[Вывод]**", "Диаграмма Mermaid", "Книга, созданная ИИ",
     "Полный экспорт", "Разделов: {}", "Содержание", "Содержание"},
}};

// Compares exactly, including case, so export_texts passes the table's own spelling. Each tag it
// passes has a row, which leaves the first row as a mere safeguard.
const ExportTexts& table_of(std::string_view language) {
  for (const ExportTexts& texts : kTables) {
    if (texts.language == language) return texts;
  }
  return kTables[0];
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string fill_number(std::string_view pattern, std::size_t number) {
  std::string text(pattern);
  // Only the first placeholder is replaced, and a pattern without one comes back unchanged.
  // "Section {}" with 4 gives "Section 4".
  if (std::size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, std::to_string(number));
  return text;
}

std::string chapter_heading(const ExportTexts& texts, std::size_t order, std::string_view title) {
  std::string heading = fill_number(texts.chapter_number, order);
  // For order 3 and title "Setup", en-US gives "Chapter 3: Setup". Without a title it gives
  // "Chapter 3", whereas zh-CN keeps its separator and ends in a space.
  if (!title.empty() || texts.separator_without_title) heading += texts.title_separator;
  heading += title;
  return heading;
}

std::string section_label(const ExportTexts& texts, std::size_t position) {
  return fill_number(texts.section_number, position);
}

std::string watermark_text(const ExportTexts& texts) {
  return "· " + std::string(texts.generated_book) + " · " + std::string(texts.full_export);
}

const ExportTexts& export_texts(std::string_view book_language) {
  std::string lower(trim(book_language));
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which bytes above 127 can be where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty()) return table_of("zh-CN");
  // Has to come before the prefix table, whose "zh" would match these tags too and give Simplified
  // Chinese. "zh-Hant-TW" stops here, while "zh-Hans" goes on to "zh".
  if (starts_with(lower, "zh-tw") || starts_with(lower, "zh-hk") || starts_with(lower, "zh-hant")) {
    return table_of("zh-TW");
  }
  constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPrefixes{{
      {"zh", "zh-CN"}, {"ja", "ja-JP"}, {"ko", "ko-KR"}, {"de", "de-DE"},
      {"fr", "fr-FR"}, {"es", "es-ES"}, {"pt", "pt-BR"}, {"ru", "ru-RU"},
  }};
  for (const auto& [prefix, language] : kPrefixes) {
    if (starts_with(lower, prefix)) return table_of(language);
  }
  // English has no prefix entry: "en-GB" lands here, as does a language without a row, such as
  // "it-IT".
  return table_of("en-US");
}

const ExportTexts& export_texts_of_book(const std::filesystem::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  // A failed read and an absent language are treated alike, so choosing the texts reports no error
  // to the export.
  if (!meta || !meta->book_language) return export_texts("");
  return export_texts(*meta->book_language);
}

}  // namespace lf
