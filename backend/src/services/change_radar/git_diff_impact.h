#pragma once

// What the recent git changes of a source tree touch: a topic's key files, the code sections
// git names in hunk headings, and the fact citations of a book whose lines a hunk changes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "services/change_radar/git_diff_impact.records.h"
#include "services/change_radar/unified_diff.h"
#include "services/storage/chapter_files.h"

namespace lf {


struct ChangeImpactRequest {
  std::string source_path;
  std::string topic;
  std::vector<std::string> key_files;
  std::optional<std::string> book_path;
};

// The changed files that belong to the topic: all of them without key files, else those matching
// a key file by path components.
std::vector<std::string> topic_changed_files(const std::vector<std::string>& changed_files,
                                             const std::vector<std::string>& key_files);

// The fact citations of the chapters whose lines overlap a hunk of the same file, in chapter and
// citation order, a repeat of the entry just before dropped.
std::vector<TouchedFact> find_touched_facts(const std::vector<LoadedChapter>& chapters,
                                            const std::vector<DiffHunk>& hunks);

// The diff text as preview: whole up to 8000 bytes, else cut at a character boundary with a note.
std::string diff_snippet(std::string_view diff_text);

// Runs `git status` and `git diff` in the source folder (the last commit's diff when the working
// tree has no unstaged change) and reads the book's chapters when a book is given. git that is
// missing or fails is reported through `hasGit` false or an empty diff, never as an error.
Result<ChangeImpactReport> analyze_change_impact(const ChangeImpactRequest& request);

}  // namespace lf
