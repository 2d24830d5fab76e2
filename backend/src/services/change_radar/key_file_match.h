#pragma once

// Whether a changed file belongs to a key file of a chapter or a topic. Both radar commands use
// this one rule.

#include <string>
#include <string_view>

namespace lf {

// A key file as the outline or the page wrote it: trimmed, every "\" turned into "/". A leading
// "./" stays.
std::string normalize_key_file(std::string_view key_file);

// True when the paths are equal, or when one ends with "/" followed by the other, so matching
// respects path components: "main.rs" matches "src/main.rs" but not "src/domain.rs". An empty
// path matches nothing.
bool paths_match_by_components(std::string_view changed_file, std::string_view key_file);

}  // namespace lf
