#include "services/books/chapter_save.h"

#include <algorithm>
#include <unordered_map>

#include "core/fs.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/facts/fact_markers.h"
#include "services/facts/fact_snapping.h"
#include "services/knowledge/knowledge_index.h"
#include "services/source/source_resolution.h"
#include "services/storage/book_folder.h"
#include "services/storage/book_memory.h"
#include "services/storage/chapter_files.h"
#include "services/symbols/symbol_extractor.h"

namespace lf {

namespace fs = std::filesystem;

namespace {

// What snapping needs of one cited file, read and parsed once per save however often it is cited.
struct CitedFile {
  bool usable = false;  // a regular UTF-8 file inside the tree
  std::string relative_path;
  std::size_t line_count = 0;
  std::vector<SourceSymbol> symbols;
};

const CitedFile& cited_file(std::unordered_map<std::string, CitedFile>& cache, const fs::path& source,
                            const std::string& path) {
  auto [at, inserted] = cache.try_emplace(path);
  if (!inserted) return at->second;
  CitedFile& file = at->second;
  // Only regular files whose real location lies inside the tree resolve.
  Result<ResolvedSourceFile> resolved = resolve_source_file(source, path);
  if (!resolved) return file;
  // Plain UTF-8 here: a file in another encoding keeps its citation as written.
  Result<std::string> bytes = read_file_bytes(resolved->file);
  if (!bytes || !is_valid_utf8(*bytes)) return file;
  file.usable = true;
  file.relative_path = resolved->relative_path;
  file.line_count = count_lines(*bytes);
  file.symbols = extract_file_symbols(resolved->file, *bytes);
  return file;
}

}  // namespace

std::string snap_chapter_citations(std::string_view content, const fs::path& source) {
  // Each citation, in the order of the text, rewrites every copy of its marker at once. The
  // rewrites are collected first and applied in one pass: a marker's final text is its chain of
  // rewrites in citation order (a rewrite may produce a later citation's marker).
  std::unordered_map<std::string, CitedFile> files;
  std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::string>>> rewrites;  // raw → (step, new)
  std::size_t step = 0;
  for (const FactMarker& citation : parse_fact_markers(content)) {
    ++step;
    const CitedFile& file = cited_file(files, source, citation.path);
    if (!file.usable) continue;
    LineRange range = snap_fact_range(citation.start_line, citation.end_line, file.line_count, file.symbols);
    std::uint32_t start = range.start_line, end = range.end_line;
    // A citation found through the name search is rewritten with the file's real project path, so
    // the knowledge index and the reader find the file.
    bool moved = start != citation.start_line || end != citation.end_line;
    if (!moved && file.relative_path == citation.path) continue;
    std::string replacement =
        "[FACT:" + file.relative_path + ":" + std::to_string(start) + "-" + std::to_string(end) + "]";
    if (replacement != citation.raw) rewrites[citation.raw].emplace_back(step, std::move(replacement));
  }
  if (rewrites.empty()) return std::string(content);

  auto final_text = [&](const std::string& raw) {
    std::string text = raw;
    std::size_t after = 0;
    for (;;) {
      auto found = rewrites.find(text);
      if (found == rewrites.end()) return text;
      auto next = std::find_if(found->second.begin(), found->second.end(),
                               [&](const auto& rewrite) { return rewrite.first > after; });
      if (next == found->second.end()) return text;
      after = next->first;
      text = next->second;
    }
  };

  // A marker's copies in the text all begin with the exact opening and end at the first "]".
  std::string out;
  out.reserve(content.size());
  std::size_t from = 0;
  constexpr std::string_view kOpening = "[FACT:";
  for (std::size_t at = content.find(kOpening); at != std::string_view::npos; at = content.find(kOpening, at)) {
    std::size_t closing = content.find(']', at + kOpening.size());
    if (closing == std::string_view::npos) break;
    std::string raw(content.substr(at, closing + 1 - at));
    if (!rewrites.contains(raw)) {
      at += 1;
      continue;
    }
    out.append(content.substr(from, at - from));
    out += final_text(raw);
    from = at = closing + 1;
  }
  out.append(content.substr(from));
  return out;
}

namespace {

// state.json as an object: missing or null gives {}. A file that cannot be read or parsed, or
// holds another value, is refused: rewriting it from {} would lose the generation state.
Result<GenerationState> read_state_or_empty(const fs::path& file) {
  if (!status_readable(file)) return GenerationState{};
  TRY_ASSIGN(Json state, read_record_object(file));
  return read_generation_state(state);
}

// The outline as a save last wrote it: its text, the record that text reads as, the value written
// (`sort_keys(to_json(outline))`) and its key files.
struct WrittenOutline {
  std::string text;
  BookOutline outline;
  Json written;
  std::vector<std::string> key_files;
};

// A writing run's next save reads the outline's bytes and takes what it wrote last time instead of
// parsing them, as long as they are still byte for byte what it wrote: another process may have
// written the outline since.
BookMemory<WrittenOutline>& outline_memory() {
  static BookMemory<WrittenOutline> memory;
  return memory;
}

// The outline to update; `written` is null unless it is the one this process last wrote.
Result<WrittenOutline> outline_for_update(const fs::path& book) {
  std::optional<WrittenOutline> kept = outline_memory().take(book);
  if (kept) {
    Result<std::string> text = read_file_bytes(book / kOutlineFile);
    if (text && *text == kept->text) return std::move(*kept);
  }
  TRY_ASSIGN(BookOutline outline, read_book_outline_for_update(book));
  return WrittenOutline{{}, std::move(outline), Json(), {}};
}

// Marks the chapter completed and gives the outline's new text, changing only the chapter's entry
// of a value already written.
void complete_outline_chapter(WrittenOutline& outline, std::string_view chapter_id) {
  const bool known = !outline.written.is_null();
  bool changed = !known;
  if (outline.outline.chapters) {
    std::vector<OutlineChapter>& chapters = *outline.outline.chapters;
    auto entry = std::find_if(chapters.begin(), chapters.end(),
                              [&](const OutlineChapter& listed) { return listed.id == chapter_id; });
    if (entry != chapters.end() && entry->status != "completed") {
      entry->status = "completed";
      if (known) outline.written["chapters"][static_cast<std::size_t>(entry - chapters.begin())] = sort_keys(to_json(*entry));
      changed = true;
    }
  }
  if (!known) {
    outline.written = sort_keys(to_json(outline.outline));
    outline.key_files = outline_key_files(outline.outline);
  }
  if (changed) outline.text = dump_pretty(outline.written);
}

}  // namespace

Result<SaveChapterResult> save_chapter(const fs::path& book, const ChapterToSave& chapter) {
  SavedBookView seen;
  TRY_ASSIGN(SaveChapterResult saved, save_chapter_records(book, chapter, &seen));
  update_index_after_save(book, std::move(seen));
  return saved;
}

Result<SaveChapterResult> save_chapter_records(const fs::path& book, const ChapterToSave& chapter,
                                               SavedBookView* seen) {
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  if (is_blank(chapter.content)) return AppError::invalid_argument("章节正文内容不能为空，拒绝保存空内容。");
  // Read before anything is written, so an unreadable state refuses the whole save.
  TRY_ASSIGN(GenerationState state, read_state_or_empty(book / kStateFile));
  TRY(ensure_book_dirs(book));
  const fs::path relative = fs::path(kChaptersFolder) / chapter_file_name(chapter.order, chapter.title);
  const fs::path file = book / relative;

  std::string content = chapter.content;
  if (std::optional<std::string> source = book_source_path(book)) content = snap_chapter_citations(content, *source);
  TRY(write_file_atomic_beneath(book, relative, content));

  TRY_ASSIGN(WrittenOutline outline, outline_for_update(book));
  complete_outline_chapter(outline, chapter.chapter_id);
  TRY(write_file_atomic(book / kOutlineFile, outline.text));
  const std::optional<FileStamp> outline_stamp = regular_file_stamp(book / kOutlineFile);

  TRY_ASSIGN(BookMeta meta, read_book_meta_for_update(book));
  // Listed once with the outline's names: the count here, the knowledge index right after.
  const std::optional<FileStamp> folder = folder_stamp(book / kChaptersFolder);
  std::vector<ChapterFileEntry> listed = list_book_chapter_files(book, outline.outline);
  TRY_ASSIGN(std::size_t chapter_count, count_listed_chapters(listed));
  meta.completed_chapter_count = chapter_count;
  meta.status = "generating";
  meta.updated_at = now_rfc3339();
  TRY(write_record(book / kMetaFile, to_json(meta)));

  if (!state.completed_chapter_ids) state.completed_chapter_ids.emplace();
  std::vector<std::string>& completed = *state.completed_chapter_ids;
  if (std::find(completed.begin(), completed.end(), chapter.chapter_id) == completed.end()) {
    completed.push_back(chapter.chapter_id);
  }
  state.phase = "writing";
  state.updated_at = meta.updated_at;
  TRY(write_record(book / kStateFile, to_json(state)));

  if (seen) *seen = {std::move(listed), outline.key_files, folder, outline_stamp};
  outline_memory().keep(book, std::move(outline));
  return SaveChapterResult{path_to_text(file), chapter.chapter_id};
}

}  // namespace lf
