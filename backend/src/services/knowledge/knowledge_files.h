#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/knowledge/knowledge_files.records.h"
#include "services/storage/book_folder.h"

namespace lf {

// The knowledge folder of a book (kKnowledgeFolder): derived data rebuilt whole from the chapters'
// citations, the outline's key files and the cited sources. Every file is written in one piece;
// nothing is edited in place. Source paths are stored as path keys (`normalize_fact_path`). The
// records: knowledge_files.records.json.
inline constexpr const char* kFactMapFile = "fact-map.json";
inline constexpr const char* kSymbolIndexFile = "symbol-index.json";
inline constexpr const char* kFileIndexFile = "file-index.json";
inline constexpr const char* kBookLinksFile = "book-links.json";
inline constexpr const char* kKnowledgeMetaFile = "meta.json";
// The stamps (size, modification time, inode) of the source files the last build read, so that the
// next build reads only files that changed.
inline constexpr const char* kIndexStampsFile = "index-stamps.json";

// The key under which the index stores and compares a source path: trimmed, "\" turned into "/",
// leading "./" removed as often as it repeats. Case, "../" and absolute paths stay.
std::string normalize_fact_path(std::string_view path);


// Strict readers of a whole JSON text: duplicate keys, missing or ill-typed fields and line numbers
// outside 0..4294967295 are JSON errors with the line and column.
Result<FactMap> parse_fact_map(std::string_view text);
Result<SymbolIndex> parse_symbol_index(std::string_view text);
Result<FileIndex> parse_file_index(std::string_view text);
Result<BookLinks> parse_book_links(std::string_view text);

// Loaders: an I/O error for a missing or unreadable file, "File is empty: {}" for a blank one,
// "Failed to parse JSON file {}: {} (line {} col {})" for an invalid one.
Result<std::vector<FactMapEntry>> load_fact_map(const std::filesystem::path& file);
Result<std::vector<SymbolIndexEntry>> load_symbol_index(const std::filesystem::path& file);
Result<std::vector<FileIndexEntry>> load_file_index(const std::filesystem::path& file);
Result<std::vector<BookLinkEntry>> load_book_links(const std::filesystem::path& book);

// Writers create the file's folder and write the record in field order (atomically). The fact map,
// the symbol index and the links are written in their written layout directly; a build keeps each
// chapter's part of the fact map and each file's part of the links between builds
// (`append_fact_map_items`, `fact_map_text_of_items` and the links' pair, knowledge_files.records.h).
Status write_fact_map(const std::filesystem::path& file, const std::vector<FactMapEntry>& facts);
Status write_symbol_index(const std::filesystem::path& file, const std::vector<SymbolIndexEntry>& symbols);
Status write_file_index(const std::filesystem::path& file, const std::vector<FileIndexEntry>& files);
Status write_book_links(const std::filesystem::path& file, const std::vector<BookLinkEntry>& links);
// A whole knowledge file's text, put together from parts; left alone when the file holds it already.
Status write_knowledge_text(const std::filesystem::path& file, std::string_view text);
Status write_knowledge_meta(const std::filesystem::path& file, const KnowledgeIndexMeta& meta);

// The `sourceHash` text of the book's own meta.json; nothing when it cannot be read or is no text.
std::optional<std::string> read_book_source_hash(const std::filesystem::path& book);

}  // namespace lf
