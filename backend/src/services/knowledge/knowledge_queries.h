#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/knowledge/knowledge_files.h"
#include "services/knowledge/knowledge_queries.records.h"

namespace lf {

// What a book's knowledge index says about one source file or symbol. Queries only read: every
// call loads the knowledge files afresh and compares path keys (`normalize_fact_path` of the
// argument against the stored key) exactly.

// The fact citations of a file, in fact-map order; with a line, only those whose range holds it.
// A missing or invalid fact map is the loader's error.
Result<std::vector<FactMapEntry>> facts_for_file(const std::filesystem::path& book, std::string_view file_path,
                                                 std::optional<std::uint32_t> line);

// Cited symbols whose lower-cased name contains the trimmed, lower-cased text (every symbol when it
// is blank), optionally of one file only.
Result<std::vector<BookLinkEntry>> query_facts_by_symbol(const std::filesystem::path& book,
                                                         std::string_view symbol_name,
                                                         const std::optional<std::string>& file_path);

// Chapters that cite the file ("fact") or name it among their key files ("keyFile"), one entry per
// chapter, ordered by the outline's chapter order. Never fails: an unreadable fact map or outline
// only contributes nothing.
std::vector<ChapterFileReference> query_chapters_by_file(const std::filesystem::path& book,
                                                         std::string_view file_path);

// The file's facts and cited symbols and the distinct line ranges they cover.
Result<FileKnowledge> query_file_knowledge(const std::filesystem::path& book, std::string_view file_path);

}  // namespace lf
