#include "services/knowledge/knowledge_files.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "core/written_json.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

Json to_json(const FactMapEntry& entry) {
  Json out = Json::object();
  out["id"] = entry.id;
  out["chapterId"] = entry.chapter_id;
  out["chapterTitle"] = entry.chapter_title;
  out["filePath"] = entry.file_path;
  out["startLine"] = entry.start_line;
  out["endLine"] = entry.end_line;
  if (entry.paragraph_id) out["paragraphId"] = *entry.paragraph_id;
  if (entry.context_snippet) out["contextSnippet"] = *entry.context_snippet;
  return out;
}

Json to_json(const SymbolIndexEntry& entry) {
  Json out = Json::object();
  out["filePath"] = entry.file_path;
  out["name"] = entry.name;
  out["kind"] = entry.kind;
  out["startLine"] = entry.start_line;
  out["endLine"] = entry.end_line;
  return out;
}

Json to_json(const FileIndexEntry& entry) {
  Json out = Json::object();
  out["path"] = entry.path;
  out["lineCount"] = entry.line_count;
  out["language"] = entry.language;
  return out;
}

Json to_json(const BookLinkEntry& entry) {
  Json out = Json::object();
  out["filePath"] = entry.file_path;
  out["name"] = entry.name;
  out["kind"] = entry.kind;
  out["startLine"] = entry.start_line;
  out["endLine"] = entry.end_line;
  out["chapterIds"] = entry.chapter_ids;
  out["factIds"] = entry.fact_ids;
  return out;
}

namespace {

template <typename Entry>
Json list_record(const char* key, const std::vector<Entry>& entries) {
  Json items = Json::array();
  for (const Entry& entry : entries) items.push_back(to_json(entry));
  Json out = Json::object();
  out[key] = std::move(items);
  return out;
}

}  // namespace

Json to_json(const FactMap& map) { return list_record("facts", map.facts); }
Json to_json(const SymbolIndex& index) { return list_record("symbols", index.symbols); }
Json to_json(const FileIndex& index) { return list_record("files", index.files); }
Json to_json(const BookLinks& links) { return list_record("links", links.links); }

Json to_json(const KnowledgeIndexMeta& meta) {
  Json out = Json::object();
  out["version"] = meta.version;
  out["sourceHash"] = meta.source_hash ? Json(*meta.source_hash) : Json(nullptr);
  out["lastBuiltAt"] = meta.last_built_at;
  out["factCount"] = meta.fact_count;
  out["symbolCount"] = meta.symbol_count;
  out["fileCount"] = meta.file_count;
  return out;
}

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

// Each record reader reads into `failure`/`failed`; the first problem wins.
struct ReadState {
  JsonParseFailure failure;
  bool failed = false;
};

FactMapEntry read_fact(const JsonNode& node, ReadState& state) {
  RecordFields fields(node, "FactMapEntry", state.failure, state.failed);
  FactMapEntry entry;
  entry.id = fields.text("id");
  entry.chapter_id = fields.text("chapterId");
  entry.chapter_title = fields.text("chapterTitle");
  entry.file_path = fields.text("filePath");
  entry.start_line = fields.u32("startLine");
  entry.end_line = fields.u32("endLine");
  entry.paragraph_id = fields.optional_text("paragraphId");
  entry.context_snippet = fields.optional_text("contextSnippet");
  return entry;
}

SymbolIndexEntry read_symbol(const JsonNode& node, ReadState& state) {
  RecordFields fields(node, "SymbolIndexEntry", state.failure, state.failed);
  SymbolIndexEntry entry;
  entry.file_path = fields.text("filePath");
  entry.name = fields.text("name");
  entry.kind = fields.text("kind");
  entry.start_line = fields.u32("startLine");
  entry.end_line = fields.u32("endLine");
  return entry;
}

FileIndexEntry read_file(const JsonNode& node, ReadState& state) {
  RecordFields fields(node, "FileIndexEntry", state.failure, state.failed);
  FileIndexEntry entry;
  entry.path = fields.text("path");
  entry.line_count = fields.u32("lineCount");
  entry.language = fields.text("language");
  return entry;
}

BookLinkEntry read_link(const JsonNode& node, ReadState& state) {
  RecordFields fields(node, "BookLinkEntry", state.failure, state.failed);
  BookLinkEntry entry;
  entry.file_path = fields.text("filePath");
  entry.name = fields.text("name");
  entry.kind = fields.text("kind");
  entry.start_line = fields.u32("startLine");
  entry.end_line = fields.u32("endLine");
  entry.chapter_ids = fields.text_list("chapterIds");
  entry.fact_ids = fields.text_list("factIds");
  return entry;
}

// Reads a root record { key: [entries] } or gives the failure with its position.
template <typename Entry, typename ReadEntry>
std::optional<std::vector<Entry>> read_root(std::string_view text, const char* record, const char* key,
                                            ReadEntry read_entry, JsonParseFailure& failure) {
  JsonNode root;
  if (!parse_json_strict(text, root, &failure)) return std::nullopt;
  ReadState state;
  RecordFields fields(root, record, state.failure, state.failed);
  std::vector<Entry> entries;
  for (const JsonNode& item : fields.array(key)) {
    entries.push_back(read_entry(item, state));
    if (state.failed) break;
  }
  if (state.failed) {
    failure = state.failure;
    return std::nullopt;
  }
  return entries;
}

std::optional<std::vector<FactMapEntry>> read_fact_map(std::string_view text, JsonParseFailure& failure) {
  return read_root<FactMapEntry>(text, "FactMap", "facts", read_fact, failure);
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

std::optional<std::vector<SymbolIndexEntry>> read_symbol_index(std::string_view text, JsonParseFailure& failure) {
  if (auto written = read_written_symbol_index(text)) return written;
  return read_root<SymbolIndexEntry>(text, "SymbolIndex", "symbols", read_symbol, failure);
}
std::optional<std::vector<FileIndexEntry>> read_file_index(std::string_view text, JsonParseFailure& failure) {
  return read_root<FileIndexEntry>(text, "FileIndex", "files", read_file, failure);
}
std::optional<std::vector<BookLinkEntry>> read_book_links(std::string_view text, JsonParseFailure& failure) {
  return read_root<BookLinkEntry>(text, "BookLinks", "links", read_link, failure);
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
  return parse_knowledge_text<FactMap, FactMapEntry>(text, read_fact_map);
}
Result<SymbolIndex> parse_symbol_index(std::string_view text) {
  return parse_knowledge_text<SymbolIndex, SymbolIndexEntry>(text, read_symbol_index);
}
Result<FileIndex> parse_file_index(std::string_view text) {
  return parse_knowledge_text<FileIndex, FileIndexEntry>(text, read_file_index);
}
Result<BookLinks> parse_book_links(std::string_view text) {
  return parse_knowledge_text<BookLinks, BookLinkEntry>(text, read_book_links);
}

Result<std::vector<FactMapEntry>> load_fact_map(const fs::path& file) {
  return load_knowledge_file<FactMapEntry>(file, read_fact_map, read_written_fact_map);
}
Result<std::vector<SymbolIndexEntry>> load_symbol_index(const fs::path& file) {
  return load_knowledge_file<SymbolIndexEntry>(file, read_symbol_index, read_written_symbol_index);
}
Result<std::vector<FileIndexEntry>> load_file_index(const fs::path& file) {
  return load_knowledge_file<FileIndexEntry>(file, read_file_index);
}
Result<std::vector<BookLinkEntry>> load_book_links(const fs::path& book) {
  return load_knowledge_file<BookLinkEntry>(book / kKnowledgeFolder / kBookLinksFile, read_book_links);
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

std::string fact_map_text(const std::vector<std::string_view>& parts) {
  // The text `dump_pretty` gives the record, put together directly: the map holds the whole book.
  std::size_t size = 32;
  for (std::string_view part : parts) size += part.size() + 2;
  std::string text;
  text.reserve(size);
  text += "{\n  \"facts\": [";
  bool first = true;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    text += first ? "\n" : ",\n";
    text += part;
    first = false;
  }
  text += first ? "]\n}" : "\n  ]\n}";
  return text;
}

Status write_fact_map_text(const fs::path& file, std::string_view text) {
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, text);
}

Status write_fact_map(const fs::path& file, const std::vector<FactMapEntry>& facts) {
  std::string entries;
  append_fact_map_entries(entries, facts);
  return write_fact_map_text(file, fact_map_text({entries}));
}
namespace {
// Opens a list item of the symbol index or the book links and writes the members both share, as
// `dump_pretty` would.
void append_symbol_members(std::string& text, bool first, const std::string& file_path, const std::string& name,
                           const std::string& kind, std::uint32_t start_line, std::uint32_t end_line) {
  text += first ? "\n    {\n      \"filePath\": " : ",\n    {\n      \"filePath\": ";
  append_json_text(text, file_path);
  text += ",\n      \"name\": ";
  append_json_text(text, name);
  text += ",\n      \"kind\": ";
  append_json_text(text, kind);
  text += ",\n      \"startLine\": " + std::to_string(start_line);
  text += ",\n      \"endLine\": " + std::to_string(end_line);
}
}  // namespace

Status write_symbol_index(const fs::path& file, const std::vector<SymbolIndexEntry>& symbols) {
  // The text `dump_pretty` gives the record, put together directly: the index can be large.
  std::string text = "{\n  \"symbols\": [";
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    const SymbolIndexEntry& symbol = symbols[i];
    append_symbol_members(text, i == 0, symbol.file_path, symbol.name, symbol.kind, symbol.start_line, symbol.end_line);
    text += "\n    }";
  }
  text += symbols.empty() ? "]\n}" : "\n  ]\n}";
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, text);
}
Status write_file_index(const fs::path& file, const std::vector<FileIndexEntry>& files) {
  return write_knowledge_file(file, to_json(FileIndex{files}));
}
Status write_book_links(const fs::path& file, const std::vector<BookLinkEntry>& links) {
  // The text `dump_pretty` gives the record, put together directly: every cited symbol has a link.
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
  std::string text = "{\n  \"links\": [";
  for (std::size_t i = 0; i < links.size(); ++i) {
    const BookLinkEntry& link = links[i];
    append_symbol_members(text, i == 0, link.file_path, link.name, link.kind, link.start_line, link.end_line);
    text += ",\n      \"chapterIds\": ";
    append_texts(text, link.chapter_ids);
    text += ",\n      \"factIds\": ";
    append_texts(text, link.fact_ids);
    text += "\n    }";
  }
  text += links.empty() ? "]\n}" : "\n  ]\n}";
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, text);
}
Status write_knowledge_meta(const fs::path& file, const KnowledgeIndexMeta& meta) {
  return write_knowledge_file(file, to_json(meta));
}

std::optional<std::string> read_book_source_hash(const fs::path& book) {
  Result<Json> meta = read_json_file(book / kMetaFile);
  if (!meta || !meta->is_object()) return std::nullopt;
  auto hash = meta->find("sourceHash");
  if (hash == meta->end() || !hash->is_string()) return std::nullopt;
  return hash->get<std::string>();
}

}  // namespace lf
