/*
 * Checks only that the outermost value is an array; its elements pass unvalidated.
 */
#include "services/account/usage_events.h"

#include "core/json_read.h"

namespace lf {

Result<Json> read_usage_events(const Json& value) {
  if (!value.is_array()) return AppError::message(invalid_type(value, "a sequence"));
  return sort_keys(value);
}

}  // namespace lf
