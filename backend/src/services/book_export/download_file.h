#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace lf {

// A file name the page offers for download, reduced to a base name that is safe in any folder:
// only the part after the last "/" or "\" is kept; control characters and < > : " | ? * become
// "_"; leading dots and surrounding blanks are dropped; at most 180 bytes, cut on a character
// boundary with the extension kept; "download" when nothing is left. Letters of any script stay.
std::string clean_download_name(std::string_view name);

// Writes the bytes atomically into `folder` (created when missing) under the cleaned name; when a
// file of that name exists, " (2)", " (3)", ... is put before the extension, so nothing the user
// already has is overwritten. Returns the path written.
Result<std::filesystem::path> save_download_file(const std::filesystem::path& folder, std::string_view name,
                                                 std::string_view bytes);

}  // namespace lf
