/*
 * Answers whether a window may run an operation of a shell facility. shell_command_allowed first
 * matches the window's label against the patterns of both sets, then looks the operation up in the
 * grant table they share; a miss at either step refuses the command. permission_error only words
 * the refusal.
 */
#include "platform/shell/rules/permissions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace lf::shell {

namespace {

// The two compiled-in sets grant the same operations; they differ only in the windows they name.
constexpr std::array<std::string_view, 6> kSetOneWindows{"main", "code-*", "pdf-export-*", "project-map-*",
                                                         "reader-*", "rep-*"};
// Each of these patterns is also in set one, so removing one here alone does not take a window's
// access away.
constexpr std::array<std::string_view, 4> kSetTwoWindows{"code-*", "project-map-*", "reader-*", "rep-*"};

// The vector member means kGrants is filled at program start, so static initializers in other
// files must not ask for permissions.
struct Grant {
  std::string_view facility;
  std::vector<std::string_view> operations;
};

// Operations of the facilities this shell provides. Closing, hiding, moving and resizing windows
// and every updater operation are deliberately absent.
const std::vector<Grant> kGrants{
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"window", {"list", "show", "focus", "unminimize"}},
    {"webview", {"create_webview_window"}},
    {"dialog", {"open", "message", "confirm"}},
    {"opener", {"open_url", "open_path"}},
    {"store", {"get", "set", "delete", "save"}},
    {"http", {"fetch", "fetch_send", "fetch_read_body", "fetch_cancel"}},
};

template <std::size_t N>
bool any_matches(const std::array<std::string_view, N>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](std::string_view pattern) { return label_matches(pattern, label); });
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    // "code-*" matches "code-7" and "code-" but not "code". A star anywhere but at the end is
    // ordinary text.
    const std::string_view prefix = pattern.substr(0, pattern.size() - 1);
    return label.substr(0, prefix.size()) == prefix;
  }
  return pattern == label;
}

bool shell_command_allowed(std::string_view label, std::string_view facility, std::string_view operation) {
  if (!any_matches(kSetOneWindows, label) && !any_matches(kSetTwoWindows, label)) return false;
  for (const Grant& grant : kGrants) {
    if (grant.facility != facility) continue;
    // The first entry for a facility decides, so keep all its operations in one entry; a second
    // would not be read.
    return std::find(grant.operations.begin(), grant.operations.end(), operation) != grant.operations.end();
  }
  return false;
}

std::string permission_error(std::string_view label, std::string_view facility, std::string_view operation) {
  return std::string(facility) + "." + std::string(operation) + " not allowed on window \"" + std::string(label) +
         "\": no permission set grants it";
}

}  // namespace lf::shell
