#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "core/json.h"
#include "core/process.h"
#include "core/thread_pool.h"
#include "services/desktop/file_manager.h"

namespace lf::testing {

// A fresh folder under the system's temporary folder, removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

void write_text(const std::filesystem::path& path, std::string_view text);  // creates parent folders
std::string read_text(const std::filesystem::path& path);

// Sets environment variables for the test's lifetime and restores the old values afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::map<std::string, std::optional<std::string>> values);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Points HOME and XDG_DATA_HOME (and XDG_CONFIG_HOME) at a private temporary folder.
class IsolatedHome {
 public:
  IsolatedHome();
  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path default_data_dir() const { return home_.path() / "data" / "Lanternfly"; }

 private:
  TempDir home_;
  ScopedEnv env_;
};

// Records what the file manager was asked to do instead of starting it.
class RecordingFileManager final : public FileManager {
 public:
  Status reveal_file(const std::filesystem::path& file) override;
  Status open_folder(const std::filesystem::path& folder) override;
  std::vector<std::string> calls;  // "reveal <path>" or "open <path>"
  std::optional<AppError> fail_with;
};

// The real dispatcher over every bound command, with a private runtime and a recording file
// manager; `invoke` sends one command as the page would and waits for its answer.
class CommandHarness {
 public:
  CommandHarness();
  // nullopt when the name is not handled ("Command … not found").
  std::optional<CommandAnswer> invoke(const std::string& name, const Json& args = Json::object());
  // The answer's value on success; fails the test otherwise.
  Json ok(const std::string& name, const Json& args = Json::object());
  // The error text on failure; fails the test otherwise.
  std::string error(const std::string& name, const Json& args = Json::object());

  RecordingFileManager file_manager;

 private:
  Runtime runtime_;
  Dispatcher dispatcher_;
};

// Runs the lanternfly-invoke tool with the given environment additions.
ProcessOutput run_invoke(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace lf::testing
