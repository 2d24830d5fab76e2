#include "services/books/book_records.h"

#include "services/books/book_run.h"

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

Json to_json(const SaveOutlineResult& result) {
  Json out = Json::object();
  out["bookId"] = result.book_id;
  out["bookPath"] = result.book_path;
  return out;
}

Result<SaveOutlineResult> save_book_outline(std::string_view source_path, Json meta, const Json& outline,
                                            const Json& glossary) {
  auto id_field = meta.is_object() ? meta.find("id") : meta.end();
  if (!meta.is_object() || id_field == meta.end() || !id_field->is_string()) {
    return AppError::message("meta.id is required");
  }
  std::string id = id_field->get<std::string>();
  TRY(check_book_id(id));

  TRY_ASSIGN(fs::path books, books_dir());
  fs::path book = books / sha256_hex(source_path) / id;
  TRY(create_dir_all(book));
  TRY_ASSIGN(FileLock book_lock, lock_book(book));
  TRY(ensure_book_dirs(book));
  const bool new_book = !regular_file_exists(book / kMetaFile);
  std::optional<std::string> old_source_hash = read_book_source_hash(book);

  std::string now = now_rfc3339();
  if (!meta.contains("updatedAt")) meta["updatedAt"] = now;
  if (!meta.contains("createdAt")) meta["createdAt"] = now;

  // Every outline save starts the writing run afresh.
  Json state = Json::object();
  state["bookId"] = id;
  state["phase"] = "architecture";
  state["completedChapterIds"] = Json::array();
  state["failedChapterIds"] = Json::array();
  state["updatedAt"] = meta["updatedAt"];

  TRY(write_record(book / kMetaFile, meta));
  TRY(write_record(book / kOutlineFile, outline));
  TRY(write_record(book / kGlossaryFile, glossary));
  TRY(write_record(book / kStateFile, state));
  // The tree's manifest goes with the book's source hash: recorded when the book is made from the
  // tree and when an update stores a new source hash, never by a chapter save or an index build, so
  // the change check reports every change since, also one made while the book was being written.
  auto source_hash = meta.find("sourceHash");
  bool hash_stored = source_hash != meta.end() && source_hash->is_string() &&
                     (!old_source_hash || *source_hash != *old_source_hash);
  if (new_book || hash_stored) TRY(record_source_manifest(book, fs::path(source_path)));
  return SaveOutlineResult{id, path_to_text(book)};
}

Result<Json> load_book(std::string_view book_path) {
  fs::path book(book_path);
  TRY(require_book_folder(book));
  // Opening a book of the data directory clears what a writer killed mid-write left behind; the
  // lock keeps every live writer's temporary file out of reach. A book the lock cannot be taken in
  // (read-only) is read as it is.
  if (require_data_book_folder(book)) {
    if (Result<FileLock> lock = lock_book(book)) remove_stale_temporaries(book);
  }
  TRY_ASSIGN(Json meta, read_json_file(book / kMetaFile));
  TRY_ASSIGN(Json outline, read_json_file(book / kOutlineFile));
  TRY_ASSIGN(Json glossary, read_json_file(book / kGlossaryFile));
  Result<Json> state = read_json_file(book / kStateFile);
  TRY_ASSIGN(std::vector<LoadedChapter> chapters, load_book_chapters(book));
  Result<std::string> full_book = read_file_bytes(book / kFullBookFile);

  Json out = Json::object();
  out["bookPath"] = std::string(book_path);
  out["meta"] = std::move(meta);
  out["outline"] = std::move(outline);
  out["glossary"] = std::move(glossary);
  out["state"] = state ? std::move(state).value() : Json::object();
  out["chapters"] = write_chapter_list(chapters);
  out["fullBookContent"] = full_book && is_valid_utf8(*full_book) ? Json(std::move(full_book).value()) : Json(nullptr);
  return out;
}

namespace {

// "draft" while the outline lists more chapters than there are chapter files, else "completed".
std::string finished_status(const fs::path& book) {
  Result<Json> outline = read_json_file(book / kOutlineFile);
  Result<std::vector<LoadedChapter>> chapters = load_book_chapters(book);
  std::size_t loaded = chapters ? chapters->size() : 0;
  if (outline && outline->is_object()) {
    auto listed = outline->find("chapters");
    if (listed != outline->end() && listed->is_array() && !listed->empty() && listed->size() > loaded) return "draft";
  }
  return "completed";
}

}  // namespace

Status update_generation_state(std::string_view book_path, const Json& state) {
  fs::path book(book_path);
  TRY_ASSIGN(FileLock book_lock, lock_book_for_writing(book));
  auto phase_field = state.is_object() ? state.find("phase") : state.end();
  std::string phase = phase_field != state.end() && phase_field->is_string() ? phase_field->get<std::string>() : "";
  bool running = phase == "writing" || phase == "adjacentPolish" || phase == "bookPolish";
  // The run holds the book's run lock from its first phase to its last, so that a run that dies
  // is told from one that lives; a run of another process keeps this one from writing at all.
  if (running) TRY(claim_book_run(book));
  TRY(write_record(book / kStateFile, state));
  if (!running) release_book_run(book);

  bool done = phase == "done";
  // A run that stopped records why, so no book stays "generating" after its run has ended.
  bool stopped = phase == "failed" || phase == "cancelled";
  if (!running && !done && !stopped) return {};

  TRY_ASSIGN(Json meta, read_record_object(book / kMetaFile));
  meta["status"] = running ? std::string("generating") : stopped ? phase : finished_status(book);
  meta["updatedAt"] = now_rfc3339();
  TRY(write_record(book / kMetaFile, meta));
  if (done) rebuild_index_quietly(book, book_source_path(book));
  return {};
}

}  // namespace lf
