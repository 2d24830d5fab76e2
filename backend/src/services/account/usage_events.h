#pragma once

#include "core/json.h"
#include "core/result.h"

namespace lf {

// The event list of a usage report: any JSON values, handed on in the received order (objects with
// their keys sorted). Anything but a list is refused ("invalid type: map, expected a sequence").
Result<Json> read_usage_events(const Json& value);

}  // namespace lf
