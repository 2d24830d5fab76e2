#include "services/scanner/project_scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/fs.h"
#include "core/hash.h"
#include "core/text.h"
#include "core/time.h"
#include "services/scanner/line_count.h"
#include "services/scanner/ordered_work.h"
#include "services/scanner/scan_descriptions.h"
#include "services/source/file_classification.h"
#include "services/source/ignore_rules.h"
#include "services/source/source_paths.h"
#include "services/source/source_text.h"
#include "services/source/tree_walk.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kCoreModuleFiles = 3;
constexpr std::size_t kMostCandidates = 32;
constexpr std::size_t kMostEntryFiles = 10;
constexpr unsigned kMostCountingThreads = 8;
// Entries queued for examination before the walk waits for the oldest; bounds the memory of a
// walk that runs ahead of the disk.
constexpr std::size_t kMostQueuedEntries = 4096;

// Top-level names that never become core modules.
const std::unordered_set<std::string>& non_module_dir_names() {
  static const std::unordered_set<std::string> names = {
      "doc",    "obj",    "dist",    "docs",    "Pods",   "build",      ".idea",
      "target", "public", "assets",  ".gradle", ".dart_tool", "__pycache__", "node_modules",
  };
  return names;
}

// Each "{}" of the pattern in turn takes the next value.
std::string fill_placeholders(std::string pattern, const std::vector<std::string>& values) {
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = pattern.find("{}", at);
    if (at == std::string::npos) break;
    pattern.replace(at, 2, value);
    at += value.size();
  }
  return pattern;
}

void feed_little_endian(Sha256& hash, std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  hash.update(std::string_view(bytes, sizeof bytes));
}

struct LanguageTally {
  std::uint32_t files = 0;
  std::uint64_t lines = 0;
};

// The source files with the most lines, most first; among equal counts the one met first stays
// ahead, and a newcomer that ties with the last of a full list is not kept.
class CandidateList {
 public:
  bool would_keep(std::uint64_t lines) const {
    return candidates_.size() < kMostCandidates || lines > candidates_.back().line_count;
  }
  void add(SummaryCandidate candidate) {
    auto place = std::upper_bound(candidates_.begin(), candidates_.end(), candidate.line_count,
                                  [](std::uint64_t lines, const SummaryCandidate& kept) { return lines > kept.line_count; });
    candidates_.insert(place, std::move(candidate));
    if (candidates_.size() > kMostCandidates) candidates_.pop_back();
  }
  const std::vector<SummaryCandidate>& all() const { return candidates_; }

 private:
  std::vector<SummaryCandidate> candidates_;
};

// One entry of the walk that is not a folder, examined on a counting thread: its status, whether
// it is counted, its classes and its lines. Nothing here depends on other entries.
struct ExaminedEntry {
  fs::path path;
  std::vector<fs::path> relative_parts;

  bool counted = false;  // false: vanished, a dangling link, rejected by the walk filter, or a link to a folder
  std::string relative;
  std::string module;  // first component of the relative path
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified_seconds;
  bool through_link = false;
  std::optional<std::string> language;
  bool candidate = false;  // a regular source file inside the tree of at most 512 KiB: it may be summarised
  Result<std::uint64_t> lines = std::uint64_t{0};
};

struct ReadBuffer {
  std::vector<char> bytes = std::vector<char>(kLineCountBlockSize);
};

void examine(const fs::path& root, const IgnoreNameSet& names, ExaminedEntry& entry, ReadBuffer& buffer) {
  // One status per entry: its own, and the target's only when it is a link. An entry that
  // vanished, or a link whose target is missing or unreadable, is skipped.
  struct stat info {};
  if (::lstat(entry.path.c_str(), &info) != 0) return;
  entry.through_link = S_ISLNK(info.st_mode);
  if (entry.through_link && ::stat(entry.path.c_str(), &info) != 0) return;
  FollowedKind kind = S_ISREG(info.st_mode)   ? FollowedKind::Regular
                      : S_ISDIR(info.st_mode) ? FollowedKind::Directory
                                              : FollowedKind::Other;
  if (!keep_walked_entry(entry.path, entry.relative_parts, kind, names)) return;
  if (kind == FollowedKind::Directory) return;  // a link to a folder is neither counted nor entered

  entry.counted = true;
  entry.relative = join_relative_parts(entry.relative_parts);
  entry.module = path_to_text(entry.relative_parts.front());
  entry.size = static_cast<std::uint64_t>(info.st_size);
  if (info.st_mtim.tv_sec >= 0) entry.modified_seconds = static_cast<std::uint64_t>(info.st_mtim.tv_sec);
  entry.language = language_for_path(entry.path);
  if (!entry.language || !is_source_file(entry.path)) return;
  if (entry.size > kLargestCountedFileSize) {
    entry.lines = estimated_lines(entry.size);
    return;
  }
  // Only a regular file inside the tree is opened: a pipe named like a source file would block
  // the scan, and a link must not carry a file from elsewhere into the summaries.
  if (kind != FollowedKind::Regular || (entry.through_link && !lies_inside_after_links(entry.path, root))) return;
  entry.candidate = true;
  if (entry.size > 0) entry.lines = count_file_lines(entry.path, buffer.bytes);
}

unsigned counting_threads(const ScanOptions& options) {
  if (options.counting_threads > 0) return options.counting_threads;
  unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors, 1u, kMostCountingThreads);
}

// One walk of the tree. The walk thread lists folders and queues every other entry; the counting
// threads examine the entries (status, classes, lines), and the walk thread takes them back in
// walk order to tally them, so the result is the same as a walk that examined each entry itself.
class TreeScan {
 public:
  TreeScan(fs::path root, const IgnoreNameSet& names, const ScanOptions& options)
      : root_(std::move(root)),
        names_(names),
        options_(options),
        work_(counting_threads(options), [this](ExaminedEntry& entry, ReadBuffer& buffer) {
          examine(root_, names_, entry, buffer);
        }) {}

  Status run() {
    walk_tree(root_, WalkOrder::ByName, [this](const WalkEntry& entry) { return visit(entry); });
    while (!finished() && work_.queued() > 0) tally(work_.take_next());
    return failure_;
  }

  ProjectScanResult result(const std::string& source_path) {
    ProjectScanResult result;
    result.project_name = folder_name_text(root_).value_or("unknown");
    result.source_path = source_path;
    result.source_hash = hash_.hex_digest();
    result.file_count = file_count_;
    result.total_lines = total_lines_;
    for (const auto& [name, tally] : languages_) result.languages.push_back({name, tally.files, tally.lines});
    std::stable_sort(result.languages.begin(), result.languages.end(),
                     [](const LanguageStat& a, const LanguageStat& b) { return a.line_count > b.line_count; });
    for (const auto& [name, count] : module_counts_) {
      if (count >= kCoreModuleFiles && !non_module_dir_names().count(name)) result.core_modules.push_back(name);
    }
    std::sort(result.core_modules.begin(), result.core_modules.end());
    std::sort(entry_files_.begin(), entry_files_.end());
    entry_files_.erase(std::unique(entry_files_.begin(), entry_files_.end()), entry_files_.end());
    if (entry_files_.size() > kMostEntryFiles) entry_files_.resize(kMostEntryFiles);
    result.entry_files = std::move(entry_files_);
    std::sort(source_files_.begin(), source_files_.end());
    result.source_files = std::move(source_files_);
    result.tech_stack = detect_tech_stack(root_);
    result.dependency_summary = dependency_summary(root_, result.languages, result.core_modules, result.entry_files);
    result.directory_tree = directory_tree(root_, names_);
    result.core_file_summaries = core_file_summaries(candidates_.all(), result.entry_files);
    result.scanned_at = now_rfc3339();
    result.source_files_total = file_count_;
    result.source_files_truncated = source_files_truncated_;
    if (stopped_) {
      result.scan_warning = fill_placeholders(
          "仓库文件过多，扫描在 {} 个文件处停止。建议在项目根添加排除目录或使用更小的源码子目录。",
          {std::to_string(options_.most_files)});
    } else if (source_files_truncated_) {
      result.scan_warning = fill_placeholders("已索引 {} 个文件，前端仅加载前 {} 条路径列表；keyFiles 校验仍走磁盘。",
                                              {std::to_string(file_count_), std::to_string(options_.most_paths)});
    }
    return result;
  }

 private:
  bool finished() const { return stopped_ || !failure_.ok(); }

  WalkStep visit(const WalkEntry& entry) {
    if (entry.is_folder) {
      return is_ignored_relative(entry.relative_parts, names_) ? WalkStep::SkipFolder : WalkStep::Continue;
    }
    ExaminedEntry examined;
    examined.path = entry.path;
    examined.relative_parts = entry.relative_parts;
    work_.queue(std::move(examined));
    while (std::optional<ExaminedEntry> examined = work_.take_ready()) tally(std::move(*examined));
    if (work_.queued() > kMostQueuedEntries) tally(work_.take_next());
    return finished() ? WalkStep::Stop : WalkStep::Continue;
  }

  // Takes one examined entry into the result, in walk order.
  void tally(ExaminedEntry entry) {
    if (finished() || !entry.counted) return;
    if (file_count_ == options_.most_files) {
      stopped_ = true;  // the file met is not counted
      return;
    }
    ++file_count_;
    if (source_files_.size() >= options_.most_paths) {
      source_files_truncated_ = true;
    } else {
      source_files_.push_back(entry.relative);
    }
    hash_.update(entry.relative);
    feed_little_endian(hash_, entry.size);
    if (entry.modified_seconds) feed_little_endian(hash_, *entry.modified_seconds);
    ++module_counts_[entry.module];
    if (is_entry_file(entry.relative)) entry_files_.push_back(entry.relative);

    if (!entry.lines) {
      failure_ = AppError::message(std::move(entry.lines).error().detail);
      return;
    }
    const std::uint64_t lines = *entry.lines;
    total_lines_ += lines;
    if (entry.language) {
      LanguageTally& language = languages_[*entry.language];
      ++language.files;
      language.lines += lines;
    }
    if (!entry.candidate || !candidates_.would_keep(lines)) return;
    Result<std::string> text =
        entry.through_link ? read_tree_text_file(root_, entry.path) : read_text_file(entry.path);
    if (text) candidates_.add({std::move(entry.relative), lines, std::move(*text)});
  }

  fs::path root_;
  const IgnoreNameSet& names_;
  const ScanOptions& options_;

  std::uint32_t file_count_ = 0;
  std::uint64_t total_lines_ = 0;
  bool stopped_ = false;
  Status failure_;
  std::vector<std::string> source_files_;
  bool source_files_truncated_ = false;
  std::map<std::string, LanguageTally> languages_;
  std::unordered_map<std::string, std::uint32_t> module_counts_;
  std::vector<std::string> entry_files_;
  CandidateList candidates_;
  Sha256 hash_;
  OrderedWork<ExaminedEntry, ReadBuffer> work_;  // last: its threads stop before the members they read go
};

}  // namespace

Result<ProjectScanResult> scan_project(const std::string& source_path, const std::vector<std::string>& excluded_paths,
                                       const ScanOptions& options) {
  fs::path root(source_path);
  if (!directory_exists(root)) return source_folder_missing(source_path);
  IgnoreNameSet names = load_ignore_names(excluded_paths, root);
  TreeScan scan(root, names, options);
  TRY(scan.run());
  return scan.result(source_path);
}

}  // namespace lf
