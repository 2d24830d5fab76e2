#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "services/knowledge/knowledge_index.records.h"

namespace lf {

// Recomputes the book's five knowledge files from its chapters' fact citations, the outline's key
// files and the cited sources. Without a source folder the book's own `sourcePath` is used; with
// none at all, files are indexed by path only ("text", 0 lines, no symbols).
Result<KnowledgeIndexSummary> build_knowledge_index(const std::filesystem::path& book,
                                                    const std::optional<std::string>& source);

// The index brought up to date after a chapter save (the quiet build with the book's own source).
void update_index_after_save(const std::filesystem::path& book);

// The build after other work has already succeeded: its errors do not concern the caller.
void rebuild_index_quietly(const std::filesystem::path& book, const std::optional<std::string>& source);

// Counts the existing index when the book has a fact map; builds it otherwise.
Result<KnowledgeIndexSummary> ensure_knowledge_index(const std::filesystem::path& book,
                                                     const std::optional<std::string>& source);

}  // namespace lf
