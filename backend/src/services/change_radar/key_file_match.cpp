/*
 * Tells whether two written paths mean the same file by comparing them byte for byte from the end,
 * in both directions. Matching does not normalize, so a key file written with backslashes has to
 * be normalized first.
 */
#include "services/change_radar/key_file_match.h"

#include "core/text.h"

namespace lf {

std::string normalize_key_file(std::string_view key_file) {
  return replace_all(trim(key_file), "\\", "/");
}

namespace {

// `longer` ends with "/" + `shorter`.
bool ends_with_component_path(std::string_view longer, std::string_view shorter) {
  // Refusing equal sizes as well keeps the index below from wrapping under zero.
  if (longer.size() <= shorter.size()) return false;
  return longer.ends_with(shorter) && longer[longer.size() - shorter.size() - 1] == '/';
}

}  // namespace

bool paths_match_by_components(std::string_view changed_file, std::string_view key_file) {
  if (changed_file.empty() || key_file.empty()) return false;
  return changed_file == key_file || ends_with_component_path(changed_file, key_file) ||
         ends_with_component_path(key_file, changed_file);
}

}  // namespace lf
