#include "services/books/book_records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>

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

namespace {

// The records of a saved outline, in the order they are written: meta.json goes last, so that a
// folder holding it holds the whole book.
struct OutlineRecords {
  BookMeta meta;
  const Json& outline;
  const Json& glossary;
};

Status write_outline_records(const fs::path& book, const OutlineRecords& records) {
  // Every outline save starts the writing run afresh.
  GenerationState state;
  state.book_id = records.meta.id;
  state.phase = "architecture";
  state.completed_chapter_ids.emplace();
  state.failed_chapter_ids = Json::array();
  state.updated_at = records.meta.updated_at;
  // The metadata's updatedAt is copied also when the page set one of another type.
  if (!records.meta.updated_at) {
    Json extra = records.meta.extra;
    state.extra["updatedAt"] = extra["updatedAt"];
  }

  TRY(write_record(book / kOutlineFile, records.outline));
  TRY(write_record(book / kGlossaryFile, records.glossary));
  TRY(write_record(book / kStateFile, to_json(state)));
  return write_record(book / kMetaFile, to_json(records.meta));
}

// The tree's manifest goes with the book's source hash: recorded when the book is made from the
// tree and when an update stores a new source hash, never by a chapter save or an index build, so
// the change check reports every change since, also one made while the book was being written. The
// hash stored is then the manifest's own digest: the book's source hash is always the change
// check's fingerprint of the tree it last matched, whatever hash the page sent.
Status record_source_of(const fs::path& book, std::string_view source_path, BookMeta& meta) {
  TRY_ASSIGN(std::optional<std::string> digest, record_source_manifest(book, fs::path(source_path)));
  if (digest) meta.source_hash = std::move(*digest);
  return {};
}

// A first save is written into a hidden folder beside the book's place and renamed into it whole,
// so that a save that stops leaves no book rather than half of one. Hidden folders are never
// listed; one left by a process that died is removed by a later first save of the project once
// it is an hour old (a save in progress renews its folder long before that).
constexpr const char* kStagingMark = ".new-";
constexpr auto kStaleStaging = std::chrono::hours(1);

void remove_stale_staging(const fs::path& project) {
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator entries(project, error), end; !error && entries != end; entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    if (!name.starts_with(".") || name.find(kStagingMark) == std::string::npos) continue;
    std::error_code kind_error;
    if (entries->symlink_status(kind_error).type() != fs::file_type::directory) continue;
    const auto modified = fs::last_write_time(entries->path(), kind_error);
    if (kind_error || now - modified < kStaleStaging) continue;
    fs::remove_all(entries->path(), kind_error);
  }
}

Result<fs::path> make_staging_folder(const fs::path& project, const std::string& id) {
  std::string pattern = path_to_text(project / ("." + id + kStagingMark + "XXXXXX"));
  if (::mkdtemp(pattern.data()) == nullptr) return AppError::io_errno(errno);
  return fs::path(pattern);
}

// Makes the book in a staging folder and renames it into place. Answers false, with nothing left
// behind, when another save made the book meanwhile.
Result<bool> create_book_whole(const fs::path& book, std::string_view source_path, OutlineRecords& records) {
  const fs::path project = book.parent_path();
  remove_stale_staging(project);
  TRY_ASSIGN(fs::path staging, make_staging_folder(project, book.filename().string()));
  auto written = [&]() -> Status {
    TRY(ensure_book_dirs(staging));
    TRY(record_source_of(staging, source_path, records.meta));
    return write_outline_records(staging, records);
  }();
  std::error_code ignored;
  if (!written) {
    fs::remove_all(staging, ignored);
    return std::move(written).error();
  }
  if (::rename(staging.c_str(), book.c_str()) != 0) {
    const int cause = errno;
    fs::remove_all(staging, ignored);
    if (cause == EEXIST || cause == ENOTEMPTY) return false;
    return AppError::io_errno(cause);
  }
  // The rename itself reaches the disk with the project folder.
  if (int folder = ::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace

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

  std::string now = now_rfc3339();
  // A key of another type is the page's: only an absent key is set.
  if (!meta.updated_at && !meta.extra.contains("updatedAt")) meta.updated_at = now;
  if (!meta.created_at && !meta.extra.contains("createdAt")) meta.created_at = now;
  OutlineRecords records{std::move(meta), outline, glossary};

  if (!status_readable(book)) {
    TRY(create_dir_all(book.parent_path()));
    TRY_ASSIGN(bool created, create_book_whole(book, source_path, records));
    if (created) return SaveOutlineResult{id, path_to_text(book)};
    // Another save made the book meanwhile: this one rewrites it as any later save would.
  }

  TRY(create_dir_all(book));
  TRY_ASSIGN(FileLock book_lock, lock_book(book));
  TRY(ensure_book_dirs(book));
  const bool new_book = !regular_file_exists(book / kMetaFile);
  std::optional<std::string> old_source_hash = read_book_source_hash(book);
  const std::optional<std::string>& sent_hash = records.meta.source_hash;
  bool hash_stored = sent_hash && (!old_source_hash || *sent_hash != *old_source_hash);
  if (new_book || hash_stored) TRY(record_source_of(book, source_path, records.meta));
  TRY(write_outline_records(book, records));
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
  // A folder that is there but lacks a record is a damaged book, named as such, never a gone one.
  TRY_ASSIGN(loaded.meta, read_book_meta_record(book));
  TRY_ASSIGN(loaded.outline, read_book_outline_record(book));
  TRY_ASSIGN(loaded.glossary, read_book_glossary_record(book));
  TRY(require_chapters_folder(book));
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
