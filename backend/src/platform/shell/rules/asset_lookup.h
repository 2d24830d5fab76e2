#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/shell/embedded_assets.h"

namespace lf::shell {

// The asset served for a request path (query already removed): the path itself, then the path
// followed by ".html", then followed by "/index.html", and finally "/index.html", so every unknown
// path receives the page. Null only when the table has no page at all.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path);

// The expanded bytes of an asset; an `Io` error when the stored data is not valid Brotli.
Result<std::string> expand_asset(const EmbeddedAsset& asset);

// The Content-Type an asset is served with, chosen by its file extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace lf::shell
