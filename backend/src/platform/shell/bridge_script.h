#pragma once

#include <string>
#include <string_view>

namespace lf::shell {

// The script injected at document start into the top frame of the application's pages: it
// defines `window.__LANTERNFLY__` for the window labelled `label`, and every message it posts
// carries `key`, the random key of this run of the application.
std::string bridge_script(std::string_view key, std::string_view label);

}  // namespace lf::shell
