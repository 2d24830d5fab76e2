#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/file_stamp.h"
#include "core/json.h"
#include "core/result.h"
#include "services/knowledge/knowledge_index.records.h"
#include "services/storage/chapter_files.h"

namespace lf {

// Recomputes the book's five knowledge files from its chapters' fact citations, the outline's key
// files and the cited sources. Without a source folder the book's own `sourcePath` is used; with
// none at all, files are indexed by path only ("text", 0 lines, no symbols).
Result<KnowledgeIndexSummary> build_knowledge_index(const std::filesystem::path& book,
                                                    const std::optional<std::string>& source);

// What a chapter save has just listed and written of the book. The index follow-up takes it
// instead of listing the chapters folder and reading the outline again, as long as neither changed
// in between (another process may write the book once the save has let go of it).
struct SavedBookView {
  std::vector<ChapterFileEntry> chapters;      // listed after the save, named by the outline
  std::vector<std::string> key_files;          // the written outline's, as `outline_key_files` gives them
  std::optional<FileStamp> chapters_folder;    // taken before the listing
  std::optional<FileStamp> outline_file;       // taken after the write
};

// The path keys of the outline's key files, in outline order; what the open reader did not take
// (a chapter or a key file of another type) adds nothing.
std::vector<std::string> outline_key_files(const BookOutline& outline);

// The index brought up to date after a chapter save (the quiet build with the book's own source).
void update_index_after_save(const std::filesystem::path& book, SavedBookView seen = {});

// The build after other work has already succeeded: its errors do not concern the caller.
void rebuild_index_quietly(const std::filesystem::path& book, const std::optional<std::string>& source);

// Counts the existing index when the book has a fact map; builds it otherwise.
Result<KnowledgeIndexSummary> ensure_knowledge_index(const std::filesystem::path& book,
                                                     const std::optional<std::string>& source);

}  // namespace lf
