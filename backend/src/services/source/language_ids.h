#pragma once

#include <filesystem>
#include <string>

namespace lf {

// The code viewer's lower-case language id of a file ("rust", "cpp", "typescript", …), "text" when
// the extension is unknown or missing. Different from the scanner's display names.
std::string language_id_for_path(const std::filesystem::path& path);

}  // namespace lf
