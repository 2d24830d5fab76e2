#pragma once

// Fact markers: the citations a chapter carries for its claims, "[FACT:" + a project-relative
// path + a line range + "]". The one parser every reader of chapters uses (fact validation,
// chapter saving, the knowledge index, the change radar).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "services/facts/fact_validation.records.h"

namespace lf {

// FactMarker: fact_validation.records.json (keys path, startLine, endLine, raw).

// Reads the inner text of a marker (what stands between "[FACT:" and "]"): a path, then after the
// last "#" (or, without one, the last ":") a line or a range such as "10-20", "L10-L20" or "+7".
// A reversed range is put in order. nullopt when it is not a marker. `raw` is built from `inner`.
std::optional<FactMarker> read_fact_marker(std::string_view inner);

// Every well-formed marker of a chapter's Markdown, in the order of their openings. The opening is
// matched without regard to ASCII case and runs to the first "]" after it, across lines; an
// opening with no "]" after it ends the search. Text that is not a marker is passed over.
std::vector<FactMarker> parse_fact_markers(std::string_view markdown);

}  // namespace lf
