#pragma once

#include <filesystem>

#include "core/result.h"

namespace lf {

// The desktop's file manager. Implementations start it and do not wait for it; a failure to
// start is returned, a later failure is not noticed. Nothing here ever runs the file itself.
class FileManager {
 public:
  virtual ~FileManager() = default;
  virtual Status reveal_file(const std::filesystem::path& file) = 0;    // show the folder, select the file
  virtual Status open_folder(const std::filesystem::path& folder) = 0;  // show the folder
};

// Shows `path` in the file manager: a regular file is revealed and selected, anything else is
// opened as a folder. A missing path is first created as a folder (its parent when the last
// component looks like a file name with an extension).
Status open_in_file_manager(FileManager& file_manager, std::string_view path);

}  // namespace lf
