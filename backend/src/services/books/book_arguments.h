#pragma once

// The book's records as the page sends them to the commands that write them. Each reader refuses a
// value that is no object before anything is written ("invalid type: string \"x\", expected struct
// BookOutline"); otherwise it keeps the page's record whole through its open reader: a member of
// another type, or a list entry that is no record, stays as the page wrote it, as in the stored file.

#include "core/json.h"
#include "core/result.h"
#include "services/storage/book_folder.records.h"

namespace lf {

// An object.
Result<BookMeta> read_book_meta_argument(const Json& value);

// An object.
Result<BookOutline> read_book_outline_argument(const Json& value);

// An object.
Result<BookGlossary> read_book_glossary_argument(const Json& value);

// An object.
Result<GenerationState> read_generation_state_argument(const Json& value);

}  // namespace lf
