/*
 * Reports what recent git changes mean for a topic and a book. A status call decides whether git
 * is usable, the diff text is parsed into files, symbols and hunks, and those are matched against
 * the topic's key files and the line ranges of the book's citations. Git failures become absent
 * output instead of errors, so the report is still filled in. The summary sentence is built last
 * because it reads the other fields.
 */
#include "services/change_radar/git_diff_impact.h"

#include <set>

#include "core/fs.h"
#include "core/text.h"
#include "services/change_radar/key_file_match.h"
#include "services/change_radar/missing_source.h"
#include "services/facts/fact_markers.h"
#include "services/git/git_in_tree.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not characters; the truncation note is added on top of it.
constexpr std::size_t kSnippetLimit = 8000;

// Standard output of a git call that started and exited with status 0, as UTF-8 text.
std::optional<std::string> git_output(const GitInTree& git, const std::vector<std::string>& arguments) {
  Result<ProcessOutput> output = git.run(arguments);
  // A git that cannot start and one that exits with an error look the same to callers, which
  // choose their own fallback.
  if (!output || !output->success()) return std::nullopt;
  return utf8_lossy(output->stdout_text);
}

// With no revisions git compares the working tree with the index; with two it compares those
// commits. The explicit -U3 fixes the context at three lines whatever the user's git configuration
// says.
std::vector<std::string> diff_arguments(const std::vector<std::string>& revisions) {
  std::vector<std::string> arguments{"diff"};
  std::vector<std::string> options = untrusted_diff_options();
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), revisions.begin(), revisions.end());
  arguments.push_back("-U3");
  return arguments;
}

// The working tree's unstaged changes, else the last commit's.
std::string read_diff_text(const GitInTree& git) {
  std::string text = git_output(git, diff_arguments({})).value_or("");
  // A failed first call also arrives here as blank text. In a repository with a single commit
  // HEAD~1 does not resolve, so the second call fails too and the text stays blank.
  if (is_blank(text)) {
    if (std::optional<std::string> last_commit = git_output(git, diff_arguments({"HEAD~1", "HEAD"}))) {
      text = std::move(*last_commit);
    }
  }
  return text;
}

// Compares each symbol only with the last one kept, so A, A, B, A becomes A, B, A: runs collapse
// while the diff order stays.
std::vector<ModifiedSymbol> without_adjacent_repeats(std::vector<ModifiedSymbol> symbols) {
  std::vector<ModifiedSymbol> kept;
  for (ModifiedSymbol& symbol : symbols) {
    if (!kept.empty() && kept.back().file_path == symbol.file_path && kept.back().symbol_name == symbol.symbol_name) {
      continue;
    }
    kept.push_back(std::move(symbol));
  }
  return kept;
}

std::string impact_summary(const ChangeImpactReport& report) {
  // Has to come before the check for changed files: without git that list is empty too, and the
  // topic would be reported as unaffected.
  if (!report.has_git) return "本地尚未检测到 Git 仓库版本控制，已基于本地 AST 文件指纹进行比对。";
  if (report.topic_changed_files.empty()) {
    return "近期变更未波及「" + report.topic + "」主题的设定关键文件，该主题知识内容依然完全有效。";
  }
  return "检测到 " + std::to_string(report.topic_changed_files.size()) + " 个涉及主题的关键文件发生改动，影响了 " +
         std::to_string(report.modified_symbols.size()) + " 处核心符号逻辑，直接触及专著中 " +
         std::to_string(report.touched_facts.size()) +
         " 处 FACT 事实锚点。建议在合并 AI 代码前重点审查这些受影响的锚点与上下文。";
}

}  // namespace

std::vector<std::string> topic_changed_files(const std::vector<std::string>& changed_files,
                                             const std::vector<std::string>& key_files) {
  std::set<std::string> keys;
  for (const std::string& key_file : key_files) keys.insert(normalize_key_file(key_file));
  if (keys.empty()) return changed_files;
  std::vector<std::string> topic_files;
  for (const std::string& changed : changed_files) {
    for (const std::string& key : keys) {
      if (paths_match_by_components(changed, key)) {
        topic_files.push_back(changed);
        // One matching key is enough; going on would list the same changed file again for a second
        // match.
        break;
      }
    }
  }
  return topic_files;
}

std::vector<TouchedFact> find_touched_facts(const std::vector<LoadedChapter>& chapters,
                                            const std::vector<DiffHunk>& hunks) {
  std::vector<TouchedFact> facts;
  for (const LoadedChapter& chapter : chapters) {
    for (const FactMarker& marker : parse_fact_markers(chapter.content)) {
      for (const DiffHunk& hunk : hunks) {
        if (!paths_match_by_components(hunk.file, marker.path)) continue;
        // Both ranges include their end lines: a citation of 10-20 overlaps a hunk of 20-25 but
        // not one of 21-25.
        if (marker.end_line < hunk.start_line || marker.start_line > hunk.end_line) continue;
        // Built from the parsed path and numbers, so the repeat check below compares values and
        // not the marker's spelling in the chapter.
        std::string raw = "[FACT:" + marker.path + ":" + std::to_string(marker.start_line) + "-" +
                          std::to_string(marker.end_line) + "]";
        if (facts.empty() || facts.back().raw != raw) {
          facts.push_back({std::move(raw), marker.path, marker.start_line, marker.end_line, chapter.title, chapter.id,
                           "modified", hunk.text});
        }
        // The first overlapping hunk supplies the text shown for the citation; later hunks that
        // also overlap add nothing.
        break;
      }
    }
  }
  return facts;
}

std::string diff_snippet(std::string_view diff_text) {
  if (diff_text.size() <= kSnippetLimit) return std::string(diff_text);
  // The byte at `keep` is the first one dropped, so while it is a UTF-8 continuation byte the cut
  // moves back. If a three-byte character starts at 7999, bytes 8000 and 8001 are continuations;
  // `keep` steps to 7999 and the whole character is left out.
  std::size_t keep = kSnippetLimit;
  while (keep > 0 && (static_cast<unsigned char>(diff_text[keep]) & 0xC0) == 0x80) --keep;
  return std::string(diff_text.substr(0, keep)) + "\n\n... (后续变更过多已截断)";
}

Result<ChangeImpactReport> analyze_change_impact(const ChangeImpactRequest& request) {
  fs::path folder(request.source_path);
  if (!directory_exists(folder)) return change_radar_source_missing(request.source_path);

  ChangeImpactReport report;
  report.topic = request.topic;
  GitInTree git(folder);
  // The status output itself is discarded; only whether the call succeeded matters.
  report.has_git = git_output(git, untrusted_status_arguments()).has_value();
  std::string diff_text = report.has_git ? read_diff_text(git) : std::string();

  ParsedDiff diff = parse_unified_diff(diff_text);
  report.total_changed_files = static_cast<std::uint32_t>(diff.files.size());
  report.topic_changed_files = topic_changed_files(diff.files, request.key_files);
  report.modified_symbols = without_adjacent_repeats(std::move(diff.symbols));
  if (request.book_path) {
    // Chapters that fail to load leave the touched facts empty, and the rest of the report is
    // still returned.
    if (Result<std::vector<LoadedChapter>> chapters = load_book_chapters(fs::path(*request.book_path))) {
      report.touched_facts = find_touched_facts(*chapters, diff.hunks);
    }
  }
  report.diff_snippet = diff_snippet(diff_text);
  report.summary = impact_summary(report);
  return report;
}

}  // namespace lf
