#include "services/knowledge/knowledge_files.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "core/written_json.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

std::string normalize_fact_path(std::string_view path) {
  std::string key(trim(path));
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  std::size_t skip = 0;
  while (key.compare(skip, 2, "./") == 0) skip += 2;
  return key.substr(skip);
}


namespace {

// Reads a root record { key: [entries] } and gives its entries, or the failure with its position.
template <typename Root, typename Entry>
std::optional<std::vector<Entry>> read_root(std::string_view text, RecordFields::NodeReader<Root> read,
                                            std::vector<Entry> Root::*entries, JsonParseFailure& failure) {
  std::optional<Root> root = read_record_text(text, read, failure);
  if (!root) return std::nullopt;
  return std::move((*root).*entries);
}

std::optional<std::vector<FactMapEntry>> fact_map_entries(std::string_view text, JsonParseFailure& failure) {
  return read_root(text, &read_fact_map, &FactMap::facts, failure);
}
// The symbol index as this program writes it, read without building a document: a book over a large
// tree lists tens of thousands of symbols, and every save reads them. Nothing for any other text.
std::optional<std::vector<SymbolIndexEntry>> read_written_symbol_index(std::string_view text) {
  WrittenJsonScanner scan(text);
  std::vector<SymbolIndexEntry> symbols;
  if (!scan.literal("{\n  \"symbols\": [")) return std::nullopt;
  if (scan.literal("]\n}")) return scan.at_end() ? std::optional(std::move(symbols)) : std::nullopt;
  for (bool first = true;; first = false) {
    if (!scan.literal(first ? "\n    {\n      \"filePath\": " : ",\n    {\n      \"filePath\": ")) return std::nullopt;
    SymbolIndexEntry symbol;
    std::uint64_t start = 0, end = 0;
    if (!scan.text(symbol.file_path) || !scan.literal(",\n      \"name\": ") || !scan.text(symbol.name) ||
        !scan.literal(",\n      \"kind\": ") || !scan.text(symbol.kind) || !scan.literal(",\n      \"startLine\": ") ||
        !scan.unsigned_number(start) || !scan.literal(",\n      \"endLine\": ") || !scan.unsigned_number(end) ||
        !scan.literal("\n    }") || start > UINT32_MAX || end > UINT32_MAX) {
      return std::nullopt;
    }
    symbol.start_line = static_cast<std::uint32_t>(start);
    symbol.end_line = static_cast<std::uint32_t>(end);
    symbols.push_back(std::move(symbol));
    if (scan.literal("\n  ]\n}")) return scan.at_end() ? std::optional(std::move(symbols)) : std::nullopt;
  }
}

// The fact map as this program writes it, read without building a document: every save reads the
// facts of the whole book. Nothing for any other text.
std::optional<std::vector<FactMapEntry>> read_written_fact_map(std::string_view text) {
  WrittenJsonScanner scan(text);
  std::vector<FactMapEntry> facts;
  if (!scan.literal("{\n  \"facts\": [")) return std::nullopt;
  if (scan.literal("]\n}")) return scan.at_end() ? std::optional(std::move(facts)) : std::nullopt;
  for (bool first = true;; first = false) {
    if (!scan.literal(first ? "\n    {\n      \"id\": " : ",\n    {\n      \"id\": ")) return std::nullopt;
    FactMapEntry fact;
    std::uint64_t start = 0, end = 0;
    if (!scan.text(fact.id) || !scan.literal(",\n      \"chapterId\": ") || !scan.text(fact.chapter_id) ||
        !scan.literal(",\n      \"chapterTitle\": ") || !scan.text(fact.chapter_title) ||
        !scan.literal(",\n      \"filePath\": ") || !scan.text(fact.file_path) ||
        !scan.literal(",\n      \"startLine\": ") || !scan.unsigned_number(start) ||
        !scan.literal(",\n      \"endLine\": ") || !scan.unsigned_number(end) || start > UINT32_MAX ||
        end > UINT32_MAX) {
      return std::nullopt;
    }
    fact.start_line = static_cast<std::uint32_t>(start);
    fact.end_line = static_cast<std::uint32_t>(end);
    if (scan.literal(",\n      \"paragraphId\": ") && !scan.text(fact.paragraph_id.emplace())) return std::nullopt;
    if (scan.literal(",\n      \"contextSnippet\": ") && !scan.text(fact.context_snippet.emplace())) return std::nullopt;
    if (!scan.literal("\n    }")) return std::nullopt;
    facts.push_back(std::move(fact));
    if (scan.literal("\n  ]\n}")) return scan.at_end() ? std::optional(std::move(facts)) : std::nullopt;
  }
}

std::optional<std::vector<SymbolIndexEntry>> symbol_index_entries(std::string_view text, JsonParseFailure& failure) {
  if (auto written = read_written_symbol_index(text)) return written;
  return read_root(text, &read_symbol_index, &SymbolIndex::symbols, failure);
}
std::optional<std::vector<FileIndexEntry>> file_index_entries(std::string_view text, JsonParseFailure& failure) {
  return read_root(text, &read_file_index, &FileIndex::files, failure);
}
std::optional<std::vector<BookLinkEntry>> book_link_entries(std::string_view text, JsonParseFailure& failure) {
  return read_root(text, &read_book_links, &BookLinks::links, failure);
}

template <typename Entry>
using RootReader = std::optional<std::vector<Entry>> (*)(std::string_view, JsonParseFailure&);

template <typename Entry>
using WrittenReader = std::optional<std::vector<Entry>> (*)(std::string_view);

// `written`, when given, reads the file as this program writes it first; it checks the UTF-8 of
// every text it takes, and all else in such a file is ASCII, so the whole file needs no second pass.
template <typename Entry>
Result<std::vector<Entry>> load_knowledge_file(const fs::path& file, RootReader<Entry> read,
                                               WrittenReader<Entry> written = nullptr) {
  TRY_ASSIGN(std::string bytes, read_file_bytes(file));
  if (written) {
    if (std::optional<std::vector<Entry>> entries = written(trim(strip_utf8_bom(bytes)))) return std::move(*entries);
  }
  if (!is_valid_utf8(bytes)) return AppError::io("stream did not contain valid UTF-8");
  std::string_view text = trim(strip_utf8_bom(bytes));
  std::string shown = path_to_text(file);
  if (text.empty()) return AppError::message("File is empty: " + shown);
  JsonParseFailure failure;
  std::optional<std::vector<Entry>> entries = read(text, failure);
  if (!entries) {
    return AppError::message("Failed to parse JSON file " + shown + ": " + failure.description + " (line " +
                             std::to_string(failure.line) + " col " + std::to_string(failure.column) + ")");
  }
  return std::move(*entries);
}

template <typename Record, typename Entry>
Result<Record> parse_knowledge_text(std::string_view text, RootReader<Entry> read) {
  JsonParseFailure failure;
  std::optional<std::vector<Entry>> entries = read(text, failure);
  if (!entries) return json_read_error(failure);
  return Record{std::move(*entries)};
}

// A file whose text would not change is left as it is: no write, no flush to the disk.
Status write_knowledge_file(const fs::path& file, const Json& record) {
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, dump_pretty(record));
}

}  // namespace

Result<FactMap> parse_fact_map(std::string_view text) {
  return parse_knowledge_text<FactMap, FactMapEntry>(text, fact_map_entries);
}
Result<SymbolIndex> parse_symbol_index(std::string_view text) {
  return parse_knowledge_text<SymbolIndex, SymbolIndexEntry>(text, symbol_index_entries);
}
Result<FileIndex> parse_file_index(std::string_view text) {
  return parse_knowledge_text<FileIndex, FileIndexEntry>(text, file_index_entries);
}
Result<BookLinks> parse_book_links(std::string_view text) {
  return parse_knowledge_text<BookLinks, BookLinkEntry>(text, book_link_entries);
}

Result<std::vector<FactMapEntry>> load_fact_map(const fs::path& file) {
  return load_knowledge_file<FactMapEntry>(file, fact_map_entries, read_written_fact_map);
}
Result<std::vector<SymbolIndexEntry>> load_symbol_index(const fs::path& file) {
  return load_knowledge_file<SymbolIndexEntry>(file, symbol_index_entries, read_written_symbol_index);
}
Result<std::vector<FileIndexEntry>> load_file_index(const fs::path& file) {
  return load_knowledge_file<FileIndexEntry>(file, file_index_entries);
}
Result<std::vector<BookLinkEntry>> load_book_links(const fs::path& book) {
  return load_knowledge_file<BookLinkEntry>(book / kKnowledgeFolder / kBookLinksFile, book_link_entries);
}

void append_fact_map_entries(std::string& text, const std::vector<FactMapEntry>& facts) {
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const FactMapEntry& fact = facts[i];
    text += i == 0 ? "    {\n      \"id\": " : ",\n    {\n      \"id\": ";
    append_json_text(text, fact.id);
    text += ",\n      \"chapterId\": ";
    append_json_text(text, fact.chapter_id);
    text += ",\n      \"chapterTitle\": ";
    append_json_text(text, fact.chapter_title);
    text += ",\n      \"filePath\": ";
    append_json_text(text, fact.file_path);
    text += ",\n      \"startLine\": " + std::to_string(fact.start_line);
    text += ",\n      \"endLine\": " + std::to_string(fact.end_line);
    if (fact.paragraph_id) {
      text += ",\n      \"paragraphId\": ";
      append_json_text(text, *fact.paragraph_id);
    }
    if (fact.context_snippet) {
      text += ",\n      \"contextSnippet\": ";
      append_json_text(text, *fact.context_snippet);
    }
    text += "\n    }";
  }
}

namespace {

// The text `dump_pretty` gives a record of one list member, put together from its entries' parts in
// order (empty parts add nothing): the fact map and the links hold the whole book. `text` is
// cleared first; its room is reused.
void list_record_text(std::string_view member, const std::vector<std::string_view>& parts, std::string& text) {
  std::size_t size = 32 + member.size();
  for (std::string_view part : parts) size += part.size() + 2;
  text.clear();
  text.reserve(size);
  text += "{\n  \"";
  text += member;
  text += "\": [";
  bool first = true;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    text += first ? "\n" : ",\n";
    text += part;
    first = false;
  }
  text += first ? "]\n}" : "\n  ]\n}";
}

}  // namespace

void fact_map_text(const std::vector<std::string_view>& parts, std::string& text) { list_record_text("facts", parts, text); }
std::string fact_map_text(const std::vector<std::string_view>& parts) {
  std::string text;
  fact_map_text(parts, text);
  return text;
}

Status write_knowledge_text(const fs::path& file, std::string_view text) {
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, text);
}

Status write_fact_map(const fs::path& file, const std::vector<FactMapEntry>& facts) {
  std::string entries;
  append_fact_map_entries(entries, facts);
  return write_knowledge_text(file, fact_map_text({entries}));
}
namespace {
// Opens a list item of the symbol index or the book links and writes the members both share, as
// `dump_pretty` would.
void append_symbol_members(std::string& text, const std::string& file_path, const std::string& name,
                           const std::string& kind, std::uint32_t start_line, std::uint32_t end_line) {
  text += "    {\n      \"filePath\": ";
  append_json_text(text, file_path);
  text += ",\n      \"name\": ";
  append_json_text(text, name);
  text += ",\n      \"kind\": ";
  append_json_text(text, kind);
  text += ",\n      \"startLine\": " + std::to_string(start_line);
  text += ",\n      \"endLine\": " + std::to_string(end_line);
}
}  // namespace

void symbol_index_text(const std::vector<SymbolIndexEntry>& symbols, std::string& text) {
  // The text `dump_pretty` gives the record, put together directly: the index can be large.
  text.clear();
  text += "{\n  \"symbols\": [";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const SymbolIndexEntry& symbol = symbols[i];
    text += i == 0 ? "\n" : ",\n";
    append_symbol_members(text, symbol.file_path, symbol.name, symbol.kind, symbol.start_line, symbol.end_line);
    text += "\n    }";
  }
  text += symbols.empty() ? "]\n}" : "\n  ]\n}";
}
Status write_symbol_index(const fs::path& file, const std::vector<SymbolIndexEntry>& symbols) {
  std::string text;
  symbol_index_text(symbols, text);
  return write_knowledge_text(file, text);
}
Status write_file_index(const fs::path& file, const std::vector<FileIndexEntry>& files) {
  return write_knowledge_file(file, to_json(FileIndex{files}));
}
void append_book_link_entries(std::string& text, const std::vector<BookLinkEntry>& links) {
  auto append_texts = [](std::string& text, const std::vector<std::string>& items) {
    if (items.empty()) {
      text += "[]";
      return;
    }
    text += "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      text += i == 0 ? "\n        " : ",\n        ";
      append_json_text(text, items[i]);
    }
    text += "\n      ]";
  };
  for (std::size_t i = 0; i < links.size(); ++i) {
    const BookLinkEntry& link = links[i];
    if (i > 0) text += ",\n";
    append_symbol_members(text, link.file_path, link.name, link.kind, link.start_line, link.end_line);
    text += ",\n      \"chapterIds\": ";
    append_texts(text, link.chapter_ids);
    text += ",\n      \"factIds\": ";
    append_texts(text, link.fact_ids);
    text += "\n    }";
  }
}
void book_links_text(const std::vector<std::string_view>& parts, std::string& text) { list_record_text("links", parts, text); }
std::string book_links_text(const std::vector<std::string_view>& parts) {
  std::string text;
  book_links_text(parts, text);
  return text;
}
Status write_book_links(const fs::path& file, const std::vector<BookLinkEntry>& links) {
  std::string entries;
  append_book_link_entries(entries, links);
  return write_knowledge_text(file, book_links_text({entries}));
}
Status write_knowledge_meta(const fs::path& file, const KnowledgeIndexMeta& meta) {
  return write_knowledge_file(file, to_json(meta));
}

std::optional<std::string> read_book_source_hash(const fs::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  return meta ? meta->source_hash : std::nullopt;
}

}  // namespace lf
