/*
 * Turns the JSON files of a book's knowledge folder into lists of records and back. Loading takes
 * a file's bytes, first tries the scanner for the layout this program writes where the kind of
 * file has one, and otherwise checks UTF-8 and hands the text to the general reader, which reports
 * where parsing failed. The parse functions work on text already in memory and turn the same
 * failure into a JSON error. Writing makes the folder, builds the whole text and replaces the file
 * only if its text differs. Nothing here takes a lock or keeps state between calls.
 */
#include "services/knowledge/knowledge_files.h"

#include "core/fs.h"
#include "core/json_file.h"
#include "core/strict_json.h"
#include "core/text.h"
#include "services/storage/book_folder.h"

namespace lf {

namespace fs = std::filesystem;

std::string normalize_fact_path(std::string_view path) {
  std::string key(trim(path));
  for (char& c : key) {
    if (c == '\\') c = '/';
  }
  // The slashes are already turned, so ".\" prefixes go too: ".\.\src\a.c" becomes "././src/a.c",
  // `skip` ends at 4 and the key is "src/a.c". `skip` grows only past two matched characters, so
  // it stays within the length that `compare` and `substr` accept; "./" alone gives an empty key.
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

// A root record's entries read from its written layout (the generated `scan_…_text`), without
// building a document: a book over a large tree lists tens of thousands of symbols and facts, and
// every save reads them. Nothing for any other text.
template <typename Root, typename Entry>
std::optional<std::vector<Entry>> written_entries(std::string_view text, bool (*scan)(std::string_view, Root&),
                                                  std::vector<Entry> Root::*entries) {
  Root root;
  // A refusal drops whatever the scan left in `root`, so callers get a complete list or nothing.
  if (!scan(text, root)) return std::nullopt;
  return std::move(root.*entries);
}

std::optional<std::vector<SymbolIndexEntry>> read_written_symbol_index(std::string_view text) {
  return written_entries(text, &scan_symbol_index_text, &SymbolIndex::symbols);
}
std::optional<std::vector<FactMapEntry>> read_written_fact_map(std::string_view text) {
  return written_entries(text, &scan_fact_map_text, &FactMap::facts);
}
std::optional<std::vector<BookLinkEntry>> read_written_book_links(std::string_view text) {
  return written_entries(text, &scan_book_links_text, &BookLinks::links);
}

std::optional<std::vector<SymbolIndexEntry>> symbol_index_entries(std::string_view text, JsonParseFailure& failure) {
  // Text in another layout is not an error yet: the general reader decides, and only it fills
  // `failure`.
  if (auto written = read_written_symbol_index(text)) return written;
  return read_root(text, &read_symbol_index, &SymbolIndex::symbols, failure);
}
std::optional<std::vector<FileIndexEntry>> file_index_entries(std::string_view text, JsonParseFailure& failure) {
  return read_root(text, &read_file_index, &FileIndex::files, failure);
}
std::optional<std::vector<BookLinkEntry>> book_link_entries(std::string_view text, JsonParseFailure& failure) {
  return read_root(text, &read_book_links, &BookLinks::links, failure);
}

// A reader that returns nothing must have filled the failure, since callers build their error
// message from it.
template <typename Entry>
using RootReader = std::optional<std::vector<Entry>> (*)(std::string_view, JsonParseFailure&);

// Nothing here means only "not in the written layout"; it carries no position and must not be
// reported as an error.
template <typename Entry>
using WrittenReader = std::optional<std::vector<Entry>> (*)(std::string_view);

// `written`, when given, reads the file as this program writes it first; it checks the UTF-8 of
// every text it takes, and all else in such a file is ASCII, so the whole file needs no second pass.
template <typename Entry>
Result<std::vector<Entry>> load_knowledge_file(const fs::path& file, RootReader<Entry> read,
                                               WrittenReader<Entry> written = nullptr) {
  TRY_ASSIGN(std::string bytes, read_file_bytes(file));
  if (written) {
    // The mark is stripped before trimming, so white space after it is trimmed as well. An empty
    // list is still a successful read and returns here; only a missing optional falls through.
    if (std::optional<std::vector<Entry>> entries = written(trim(strip_utf8_bom(bytes)))) return std::move(*entries);
  }
  if (!is_valid_utf8(bytes)) return AppError::io("stream did not contain valid UTF-8");
  // A view into `bytes`, which therefore has to stay alive and unchanged until `read` is done.
  // Line and column of a failure count from the start of this trimmed text.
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

// `Record` appears only in the result, so callers must name it. The list initialises the record's
// first member. Unlike the file loader, this strips no byte order mark and has no error of its own
// for blank text.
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
  // `fact_map_entries` goes straight to the general reader, so the written reader passed here is
  // what gives the fact map its quick path.
  return load_knowledge_file<FactMapEntry>(file, fact_map_entries, read_written_fact_map);
}
Result<std::vector<SymbolIndexEntry>> load_symbol_index(const fs::path& file) {
  return load_knowledge_file<SymbolIndexEntry>(file, symbol_index_entries, read_written_symbol_index);
}
Result<std::vector<FileIndexEntry>> load_file_index(const fs::path& file) {
  // Without a written reader, the file index goes through the UTF-8 check and the general reader
  // on every load.
  return load_knowledge_file<FileIndexEntry>(file, file_index_entries);
}
Result<std::vector<BookLinkEntry>> load_book_links(const fs::path& book) {
  return load_knowledge_file<BookLinkEntry>(book / kKnowledgeFolder / kBookLinksFile, book_link_entries,
                                            read_written_book_links);
}

Status write_knowledge_text(const fs::path& file, std::string_view text) {
  // The folder comes first, as a book's first build may not have one; a failure returns before the
  // file is touched.
  TRY(create_dir_all(file.parent_path()));
  return write_file_atomic_unless_same(file, text);
}

Status write_fact_map(const fs::path& file, const std::vector<FactMapEntry>& facts) {
  std::string text;
  // The braces copy the whole list into a temporary record. For a large list already at hand,
  // moving it into the record and back, as the index build does with its symbols, avoids that.
  append_fact_map_text(text, FactMap{facts});
  return write_knowledge_text(file, text);
}
Status write_symbol_index(const fs::path& file, const std::vector<SymbolIndexEntry>& symbols) {
  std::string text;
  append_symbol_index_text(text, SymbolIndex{symbols});
  return write_knowledge_text(file, text);
}
Status write_file_index(const fs::path& file, const std::vector<FileIndexEntry>& files) {
  return write_knowledge_file(file, to_json(FileIndex{files}));
}
Status write_book_links(const fs::path& file, const std::vector<BookLinkEntry>& links) {
  std::string text;
  append_book_links_text(text, BookLinks{links});
  return write_knowledge_text(file, text);
}
Status write_knowledge_meta(const fs::path& file, const KnowledgeIndexMeta& meta) {
  return write_knowledge_file(file, to_json(meta));
}

std::optional<std::string> read_book_source_hash(const fs::path& book) {
  Result<BookMeta> meta = read_book_meta_file(book);
  // A failed read and a missing hash look the same to the caller, so the index build goes on and
  // records no hash instead of failing.
  return meta ? meta->source_hash : std::nullopt;
}

}  // namespace lf
