#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "services/books/book_records.records.h"

namespace lf {

// Creating a book from its outline, loading it whole, and recording the generation state of a
// writing run.

// Creates (or rewrites) the book folder <books>/<sha256 of source path>/<meta.id> with its meta,
// outline, glossary and a fresh state in phase "architecture". `createdAt` and `updatedAt` are set
// only when absent. Refuses a missing or non-text id ("meta.id is required") and an id that is not
// a single folder name, before anything is written.
Result<SaveOutlineResult> save_book_outline(std::string_view source_path, Json meta, const Json& outline,
                                            const Json& glossary);

// The whole book: bookPath, meta, outline, glossary, state ({} when unreadable), chapters and
// fullBookContent (null when missing), keys in that order.
Result<LoadedBook> load_book(std::string_view book_path);

// Writes `state` as state.json (as the page sent it, any value kept whole) and follows its phase:
// "writing", "adjacentPolish" and "bookPolish" mark the book "generating"; "done" marks it
// "completed" (or "draft" while the outline lists more chapters than there are chapter files) and
// rebuilds the knowledge index quietly. The three run
// phases also take the book's run lock for this process (`claim_book_run`; refused, with nothing
// written, while a run of another process holds it); any other phase drops it.
Status update_generation_state(std::string_view book_path, const GenerationState& state);

}  // namespace lf
