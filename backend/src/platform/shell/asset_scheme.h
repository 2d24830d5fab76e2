#pragma once

#include <webkit2/webkit2.h>

namespace lf::shell {

// Answers a request of the application's URL scheme from the embedded asset table; `data` is the
// shell's CompiledContext.
void serve_asset_request(WebKitURISchemeRequest* request, gpointer data);

}  // namespace lf::shell
