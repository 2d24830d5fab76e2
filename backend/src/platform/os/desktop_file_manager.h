#pragma once

#include "services/desktop/file_manager.h"

namespace lf {

// The freedesktop file manager: a file is revealed through the D-Bus FileManager1 interface
// (`gdbus call … ShowItems`), a folder is opened with `xdg-open`. Both start with an argument
// vector and are not waited for. When no file manager answers ShowItems, the file's folder is
// opened instead; the file itself is never opened or run.
class DesktopFileManager final : public FileManager {
 public:
  Status reveal_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
};

// A file:// URI with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace lf
