/*
 * Works out which chapters of a book a source change reaches and what kind of update to advise.
 * The tree is fingerprinted and compared with the saved manifest, or with the file index and
 * stored hash when there is no manifest, which gives a list of changed files. Chapters whose key
 * files match that list are affected, and so are those depending on them, directly or through
 * others. Titles, counts and the recommendation are derived from that result, so the steps must
 * keep this order.
 */
#include "services/change_radar/incremental_changes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "services/change_radar/key_file_match.h"
#include "services/change_radar/missing_source.h"
#include "services/fingerprint/source_fingerprint.h"
#include "services/fingerprint/source_manifest.h"
#include "services/knowledge/knowledge_files.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// The strict reading leaves none of a chapter's id and title; a chapter made otherwise may.
std::string chapter_id(const OutlineChapter& chapter) { return chapter.id.value_or(""); }

// The shared static empty vector lets callers loop over a reference without a copy or a null
// check. Otherwise the reference points into the chapter, which must outlive its use.
const std::vector<std::string>& chapter_key_files(const OutlineChapter& chapter) {
  static const std::vector<std::string> kNone;
  return chapter.key_files ? *chapter.key_files : kNone;
}

// One match between a key file and a changed file is enough. Key files are normalised here, while
// changed paths are compared as given.
bool chapter_is_hit(const OutlineChapter& chapter, const std::vector<std::string>& changed_files) {
  for (const std::string& key_file : chapter_key_files(chapter)) {
    std::string key = normalize_key_file(key_file);
    for (const std::string& changed : changed_files) {
      if (paths_match_by_components(changed, key)) return true;
    }
  }
  return false;
}

bool depends_on_any(const OutlineChapter& chapter, const std::set<std::string>& affected) {
  if (!chapter.depends_on) return false;
  return std::any_of(chapter.depends_on->begin(), chapter.depends_on->end(),
                     [&](const std::string& id) { return affected.contains(id); });
}

Result<BookOutline> read_outline(const fs::path& file) {
  TRY_ASSIGN(std::string bytes, read_file_bytes(file));
  // Checked before parsing, so bad bytes are reported as a read error and not as a JSON failure.
  if (!is_valid_utf8(bytes)) return AppError::io("stream did not contain valid UTF-8");
  Result<BookOutline> outline = parse_outline_strict(trim(strip_utf8_bom(bytes)));
  if (!outline) {
    return AppError::message("Failed to parse outline.json at " + path_to_text(file) + ": " + outline.error().detail);
  }
  return outline;
}

// The paths the book's file index lists; empty when it is missing or unreadable.
std::unordered_set<std::string> indexed_paths(const fs::path& book) {
  fs::path file = book / kKnowledgeFolder / kFileIndexFile;
  std::unordered_set<std::string> paths;
  if (!regular_file_exists(file)) return paths;
  Result<std::string> bytes = read_file_bytes(file);
  if (!bytes || !is_valid_utf8(*bytes)) return paths;
  Result<FileIndex> index = parse_file_index(trim(strip_utf8_bom(*bytes)));
  // Failures give the same empty set as a missing index, which the caller takes as having nothing
  // to compare with; otherwise each file in the tree would count as new.
  if (!index) return paths;
  for (const FileIndexEntry& entry : index->files) paths.insert(entry.path);
  return paths;
}

// The chapters' normalised key files that exist in the tree, chapter by chapter.
std::vector<std::string> existing_key_files(const std::vector<OutlineChapter>& chapters,
                                            const std::unordered_set<std::string>& current) {
  std::vector<std::string> files;
  for (const OutlineChapter& chapter : chapters) {
    for (const std::string& key_file : chapter_key_files(chapter)) {
      std::string key = normalize_key_file(key_file);
      // The normalised key must equal a tree path exactly, stricter than the component match that
      // decides whether a chapter is hit. A key file listed by several chapters is added once for
      // each.
      if (current.contains(key)) files.push_back(std::move(key));
    }
  }
  return files;
}

// std::unique removes only neighbouring equals, so the sort must come first.
void sort_unique(std::vector<std::string>& files) {
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
}

// Without a manifest: the tree's files against the file index, else the existing key files.
std::vector<std::string> changed_against_index(const fs::path& book, const std::vector<OutlineChapter>& chapters,
                                               const std::vector<std::string>& tree_files, bool hashes_differ) {
  std::unordered_set<std::string> current(tree_files.begin(), tree_files.end());
  std::unordered_set<std::string> indexed = indexed_paths(book);
  std::vector<std::string> changed;
  // Collects paths found on one side only: a tree of {b, c} against an index of {a, b} gives c as
  // added and a as removed. Edits inside b do not show up here.
  if (!indexed.empty()) {
    for (const std::string& path : current) {
      if (!indexed.contains(path)) changed.push_back(path);
    }
    for (const std::string& path : indexed) {
      if (!current.contains(path)) changed.push_back(path);
    }
  } else if (hashes_differ) {
    changed = existing_key_files(chapters, current);
  }
  // The sets above iterate in no fixed order, so sorting also makes the list repeatable between
  // runs.
  sort_unique(changed);
  // A tree that changed without changing its file set: the key files stand for the change.
  if (changed.empty() && hashes_differ) changed = existing_key_files(chapters, current);
  return changed;
}

}  // namespace

// Starts from the chapters hit directly, widens the set through dependencies, then returns the ids
// in outline order.
std::vector<std::string> affected_chapter_ids(const std::vector<OutlineChapter>& chapters,
                                              const std::vector<std::string>& changed_files) {
  std::set<std::string> affected;
  for (const OutlineChapter& chapter : chapters) {
    if (chapter_is_hit(chapter, changed_files)) affected.insert(chapter_id(chapter));
  }
  // Repeats until a pass adds nobody, because a chapter may be listed before the one it depends
  // on. Say chapters 1, 2, 3 are in that order, 1 depends on 2, 2 on 3, and 3 is hit: the first
  // pass adds 2, the second adds 1, the third adds none and ends the loop.
  for (bool joined = true; joined;) {
    joined = false;
    for (const OutlineChapter& chapter : chapters) {
      // Skipping chapters already in the set is what ends the loop when dependencies form a cycle:
      // each pass that continues has added at least one new id.
      if (affected.contains(chapter_id(chapter)) || !depends_on_any(chapter, affected)) continue;
      affected.insert(chapter_id(chapter));
      joined = true;
    }
  }
  std::map<std::string, std::size_t> position;  // an id that several chapters share: the last one
  for (std::size_t i = 0; i < chapters.size(); ++i) position[chapter_id(chapters[i])] = i;
  std::vector<std::string> ids(affected.begin(), affected.end());
  // The set yielded ids in text order, where "10" comes before "2"; this restores the outline's
  // order. Each id came from a chapter, so the lookup finds an existing position.
  std::stable_sort(ids.begin(), ids.end(),
                   [&](const std::string& a, const std::string& b) { return position[a] < position[b]; });
  return ids;
}

std::vector<std::string> affected_chapter_titles(const std::vector<std::string>& ids,
                                                 const std::vector<OutlineChapter>& chapters) {
  std::vector<std::string> titles;
  for (const std::string& id : ids) {
    // A chapter without an id never equals a string, not even the empty one that stands for it in
    // the affected ids. Such an id is skipped, so the titles can be fewer than the ids and must
    // not be paired with them by index.
    auto chapter = std::find_if(chapters.begin(), chapters.end(),
                                [&](const OutlineChapter& candidate) { return candidate.id == id; });
    if (chapter == chapters.end()) continue;
    titles.push_back("第 " + std::to_string(chapter->order.value_or(0)) + " 章 · " + chapter->title.value_or(""));
  }
  return titles;
}

std::string change_recommendation(std::size_t affected, std::uint32_t total, std::size_t changed_files,
                                  bool tree_changed) {
  const std::string a = std::to_string(affected);
  const std::string t = std::to_string(total);
  // Doubling instead of dividing keeps the half exact in integers: 2 of 5 gives 4 < 5 and advises
  // an incremental update, while 2 of 4 gives 4 < 4, which fails and falls to the full rebuild
  // below.
  if (affected > 0 && 2 * affected < total) {
    return "检测到 " + std::to_string(changed_files) + " 个文件发生变动，级联影响 " + a + "/" + t +
           " 个章节。推荐执行增量更新，将仅重新撰写受波及章节并自动重排全书。";
  }
  if (affected > 0) {
    return "检测到变更波及 " + a + "/" + t +
           " 个章节（≥50%）。建议全量重新生成全书，以保持宏观叙述与设计分析的一致性；亦可按需执行局部增量更新。";
  }
  // No chapter is affected from here on, so only the tree's own state separates the last two
  // answers.
  if (tree_changed) return "检测到源码存在变动，但未直接命中已配置 keyFiles。推荐执行增量分析确认。";
  return "当前源码与书籍版本完全一致，无需更新。";
}

Result<IncrementalChangeReport> detect_incremental_changes(const fs::path& book, const std::string& source_path) {
  fs::path meta_file = book / kMetaFile;
  fs::path outline_file = book / kOutlineFile;
  if (!regular_file_exists(meta_file) || !regular_file_exists(outline_file)) {
    return AppError::not_found("书籍 meta.json 或 outline.json 不存在");
  }
  // Both records are read before the source folder is checked, so a damaged record is reported
  // ahead of a missing source.
  TRY_ASSIGN(BookMeta meta, read_book_meta_file(book));
  TRY_ASSIGN(BookOutline read, read_outline(outline_file));
  // An outline without chapters counts as an empty list: nothing can be affected and the total is
  // 0.
  const std::vector<OutlineChapter> chapters = read.chapters.value_or(std::vector<OutlineChapter>{});

  IncrementalChangeReport report;
  report.book_id = meta.id.value_or("");
  report.old_source_hash = meta.source_hash.value_or("");
  fs::path source(source_path);
  if (!directory_exists(source)) return change_radar_source_missing(source_path);

  // Its hash kind is passed to the fingerprint so that both sides of the comparison hold the same
  // kind of hash. Without a manifest content hashes are skipped, and only the digest and the file
  // list are used.
  std::optional<SourceManifest> manifest = load_source_manifest(book);
  // Files whose stamp the manifest recorded are not read again; an unchanged tree reads nothing.
  SourceFingerprint fingerprint = fingerprint_source_tree(source, manifest ? manifest->hash_kind : ContentHashes::Skip,
                                                          manifest ? &*manifest : nullptr);
  report.new_source_hash = fingerprint.digest;

  // The manifest knows what the tree held when the book last matched it; the stored source hash may
  // come from the project scan, which hashes other data, so it only decides without a manifest.
  bool tree_changed = false;
  if (manifest) {
    report.changed_files = files_changed_since(*manifest, fingerprint.content_hashes());
    tree_changed = !report.changed_files.empty();
  } else {
    // Set before the call below, which needs it to decide whether key files should stand in for
    // changes it cannot name.
    tree_changed = report.old_source_hash != report.new_source_hash;
    report.changed_files = changed_against_index(book, chapters, fingerprint.files(), tree_changed);
  }

  report.source_changed = tree_changed;
  // The titles are looked up from these ids and follow their order, so the ids must be filled in
  // first.
  report.affected_chapter_ids = affected_chapter_ids(chapters, report.changed_files);
  report.affected_chapter_titles = affected_chapter_titles(report.affected_chapter_ids, chapters);
  report.total_chapters = static_cast<std::uint32_t>(chapters.size());
  report.recommendation = change_recommendation(report.affected_chapter_ids.size(), report.total_chapters,
                                                report.changed_files.size(), tree_changed);
  return report;
}

}  // namespace lf
