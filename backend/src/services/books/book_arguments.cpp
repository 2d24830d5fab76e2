/*
 * Checks that a JSON argument is an object, then hands it to the matching record reader. All four
 * functions take this path through require_object, whose failure TRY returns before the reader
 * runs; the record name passed in serves only that error's text.
 */
#include "services/books/book_arguments.h"

#include <string>
#include <string_view>

#include "core/json_read.h"

namespace lf {

namespace {

Status require_object(const Json& value, std::string_view record) {
  if (!value.is_object()) return AppError::json(invalid_type(value, "struct " + std::string(record)));
  return {};
}

}  // namespace

Result<BookMeta> read_book_meta_argument(const Json& value) {
  TRY(require_object(value, "BookMeta"));
  return read_book_meta(value);
}

Result<BookOutline> read_book_outline_argument(const Json& value) {
  TRY(require_object(value, "BookOutline"));
  return read_book_outline(value);
}

Result<BookGlossary> read_book_glossary_argument(const Json& value) {
  TRY(require_object(value, "BookGlossary"));
  return read_book_glossary(value);
}

Result<GenerationState> read_generation_state_argument(const Json& value) {
  TRY(require_object(value, "GenerationState"));
  return read_generation_state(value);
}

}  // namespace lf
