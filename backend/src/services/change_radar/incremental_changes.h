#pragma once

// Which chapters of a book a change of its source tree affects.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/change_radar/incremental_changes.records.h"
#include "services/storage/book_folder.h"

namespace lf {

// The chapters hit by the changed files through their key files, widened along `dependsOn` until
// nothing more joins, in outline order.
std::vector<std::string> affected_chapter_ids(const std::vector<OutlineChapter>& chapters,
                                              const std::vector<std::string>& changed_files);

// "第 {order} 章 · {title}" of the first chapter with each id.
std::vector<std::string> affected_chapter_titles(const std::vector<std::string>& ids,
                                                 const std::vector<OutlineChapter>& chapters);

// The advice that ends the report.
std::string change_recommendation(std::size_t affected, std::uint32_t total, std::size_t changed_files,
                                  bool tree_changed);

// Reads the book's meta.json, outline.json and knowledge folder and fingerprints the tree. With a
// source manifest in the knowledge folder the changed files are those whose content differs from
// it; without one, the tree's files are compared with the file index.
Result<IncrementalChangeReport> detect_incremental_changes(const std::filesystem::path& book,
                                                           const std::string& source_path);

}  // namespace lf
