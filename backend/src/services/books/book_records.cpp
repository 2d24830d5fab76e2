#include "services/books/book_records.h"

#include "core/fs.h"
#include "core/hash.h"
#include "core/json_file.h"
#include "core/text.h"
#include "core/time.h"
#include "services/books/book_run.h"
#include "services/fingerprint/source_manifest.h"
#include "services/knowledge/knowledge_files.h"
#include "services/knowledge/knowledge_index.h"
#include "services/storage/book_folder.h"
#include "services/storage/chapter_files.h"

namespace lf {

namespace fs = std::filesystem;

Result<SaveOutlineResult> save_book_outline(std::string_view source_path, Json meta_value, const Json& outline,
                                            const Json& glossary) {
  BookMeta meta = read_book_meta(meta_value);
  if (!meta.id) return AppError::invalid_argument("meta.id is required");
  // The tree is named absolutely: a relative path would be read from wherever the process runs.
  const std::string meta_source = meta.source_path.value_or("/");
  for (std::string_view path : {source_path, std::string_view(meta_source)}) {
    if (!fs::path(path).is_absolute()) {
      return AppError::invalid_argument("sourcePath must be an absolute path: " + std::string(path));
    }
  }
  std::string id = *meta.id;
  TRY(check_book_id(id));

  TRY_ASSIGN(fs::path books, books_dir());
  fs::path book = books / sha256_hex(source_path) / id;
  TRY(create_dir_all(book));
  TRY_ASSIGN(FileLock book_lock, lock_book(book));
  TRY(ensure_book_dirs(book));
  const bool new_book = !regular_file_exists(book / kMetaFile);
  std::optional<std::string> old_source_hash = read_book_source_hash(book);

  std::string now = now_rfc3339();
  // A key of another type is the page's: only an absent key is set.
  if (!meta.updated_at && !meta.extra.contains("updatedAt")) meta.updated_at = now;
  if (!meta.created_at && !meta.extra.contains("createdAt")) meta.created_at = now;
  Json stored_meta = to_json(meta);

  // Every outline save starts the writing run afresh.
  GenerationState state;
  state.book_id = id;
  state.phase = "architecture";
  state.completed_chapter_ids.emplace();
  state.failed_chapter_ids = Json::array();
  state.updated_at = meta.updated_at;
  // The metadata's updatedAt is copied also when the page set one of another type.
  if (!meta.updated_at) state.extra["updatedAt"] = meta.extra["updatedAt"];

  TRY(write_record(book / kMetaFile, stored_meta));
  TRY(write_record(book / kOutlineFile, outline));
  TRY(write_record(book / kGlossaryFile, glossary));
  TRY(write_record(book / kStateFile, to_json(state)));
  // The tree's manifest goes with the book's source hash: recorded when the book is made from the
  // tree and when an update stores a new source hash, never by a chapter save or an index build, so
  // the change check reports every change since, also one made while the book was being written.
  bool hash_stored = meta.source_hash && (!old_source_hash || *meta.source_hash != *old_source_hash);
  if (new_book || hash_stored) TRY(record_source_manifest(book, fs::path(source_path)));
  return SaveOutlineResult{id, path_to_text(book)};
}

Result<LoadedBook> load_book(std::string_view book_path) {
  fs::path book(book_path);
  TRY(require_book_folder(book));
  // Opening a book of the data directory clears what a writer killed mid-write left behind; the
  // lock keeps every live writer's temporary file out of reach. A book the lock cannot be taken in
  // (read-only) is read as it is.
  if (require_data_book_folder(book)) {
    if (Result<FileLock> lock = lock_book(book)) remove_stale_temporaries(book);
  }
  LoadedBook loaded;
  loaded.book_path = std::string(book_path);
  TRY_ASSIGN(loaded.meta, read_book_meta_file(book));
  TRY_ASSIGN(loaded.outline, read_book_outline_file(book));
  TRY_ASSIGN(loaded.glossary, read_book_glossary_file(book));
  // state.json as stored; null stays null, and one that cannot be read or holds no object is {}.
  Result<Json> state = read_record_file(book / kStateFile);
  if (state && state->is_object()) loaded.state = read_generation_state(*state);
  else if (!state || !state->is_null()) loaded.state = GenerationState{};
  TRY_ASSIGN(loaded.chapters, load_book_chapters(book));
  Result<std::string> full_book = read_file_bytes(book / kFullBookFile);
  if (full_book && is_valid_utf8(*full_book)) loaded.full_book_content = std::move(full_book).value();
  return loaded;
}

namespace {

// "draft" while the outline lists more chapters than there are chapter files, else "completed".
std::string finished_status(const fs::path& book) {
  Result<BookOutline> outline = read_book_outline_file(book);
  Result<std::vector<LoadedChapter>> chapters = load_book_chapters(book);
  std::size_t loaded = chapters ? chapters->size() : 0;
  if (outline && outline->chapters && !outline->chapters->empty() && outline->chapters->size() > loaded) return "draft";
  return "completed";
}

}  // namespace

Status update_generation_state(std::string_view book_path, const GenerationState& state) {
  fs::path book(book_path);
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  const std::string phase = state.phase.value_or("");
  bool running = phase == "writing" || phase == "adjacentPolish" || phase == "bookPolish";
  // The run holds the book's run lock from its first phase to its last, so that a run that dies
  // is told from one that lives; a run of another process keeps this one from writing at all.
  if (running) TRY(claim_book_run(book));
  TRY(write_record(book / kStateFile, to_json(state)));
  if (!running) release_book_run(book);

  bool done = phase == "done";
  // A run that stopped records why, so no book stays "generating" after its run has ended.
  bool stopped = phase == "failed" || phase == "cancelled";
  if (!running && !done && !stopped) return {};

  TRY_ASSIGN(BookMeta meta, read_book_meta_for_update(book));
  meta.status = running ? std::string("generating") : stopped ? phase : finished_status(book);
  meta.updated_at = now_rfc3339();
  TRY(write_record(book / kMetaFile, to_json(meta)));
  if (done) rebuild_index_quietly(book, book_source_path(book));
  return {};
}

}  // namespace lf
