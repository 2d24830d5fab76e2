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

namespace lf {

struct FactMarker {
  std::string path;  // trimmed, "\" as "/", leading "./" removed; never empty
  std::string raw;   // "[FACT:" + the inner text exactly as written + "]" (opening always in capitals)
  std::uint32_t start_line = 0;
  std::uint32_t end_line = 0;  // never below start_line
  bool operator==(const FactMarker&) const = default;
};

// Keys path, startLine, endLine, raw.
Json to_json(const FactMarker& marker);

// Reads the inner text of a marker (what stands between "[FACT:" and "]"): a path, then after the
// last "#" (or, without one, the last ":") a line or a range such as "10-20", "L10-L20" or "+7".
// A reversed range is put in order. nullopt when it is not a marker. `raw` is built from `inner`.
std::optional<FactMarker> read_fact_marker(std::string_view inner);

// Every well-formed marker of a chapter's Markdown, in the order of their openings. The opening is
// matched without regard to ASCII case and runs to the first "]" after it, across lines; an
// opening with no "]" after it ends the search. Text that is not a marker is passed over.
std::vector<FactMarker> parse_fact_markers(std::string_view markdown);

}  // namespace lf
