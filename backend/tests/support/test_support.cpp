#include "support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <future>
#include <sstream>

#include "core/hash.h"

namespace lf::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("lanternfly-test-" + uuid_v4());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

ScopedEnv::ScopedEnv(std::map<std::string, std::optional<std::string>> values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

IsolatedHome::IsolatedHome()
    : env_({{"HOME", home_.path().string()},
            {"XDG_DATA_HOME", (home_.path() / "data").string()},
            {"XDG_CONFIG_HOME", (home_.path() / "config").string()}}) {}

Status RecordingFileManager::reveal_file(const fs::path& file) {
  if (fail_with) return *fail_with;
  calls.push_back("reveal " + file.string());
  return {};
}

Status RecordingFileManager::open_folder(const fs::path& folder) {
  if (fail_with) return *fail_with;
  calls.push_back("open " + folder.string());
  return {};
}

namespace {

CommandContext harness_context(Runtime& runtime, RecordingFileManager& file_manager) {
  CommandContext context;
  context.runtime = &runtime;
  context.file_manager = &file_manager;
  return context;
}

}  // namespace

CommandHarness::CommandHarness() : dispatcher_(harness_context(runtime_, file_manager), all_command_bindings()) {}

std::optional<CommandAnswer> CommandHarness::invoke(const std::string& name, const Json& args) {
  auto answered = std::make_shared<std::promise<CommandAnswer>>();
  auto answer = answered->get_future();
  if (!dispatcher_.invoke_handler({name, args, [answered](CommandAnswer reply) { answered->set_value(reply); }})) {
    return std::nullopt;
  }
  return answer.get();
}

Json CommandHarness::ok(const std::string& name, const Json& args) {
  std::optional<CommandAnswer> answer = invoke(name, args);
  if (!answer) {
    ADD_FAILURE() << name << " is not a bound command";
    return nullptr;
  }
  EXPECT_TRUE(answer->ok) << name << " failed: " << answer->value.dump();
  return answer->value;
}

std::string CommandHarness::error(const std::string& name, const Json& args) {
  std::optional<CommandAnswer> answer = invoke(name, args);
  if (!answer) return command_not_found_text(name);
  EXPECT_FALSE(answer->ok) << name << " succeeded: " << answer->value.dump();
  return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
}

ProcessOutput run_invoke(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  ProcessSpec spec;
  spec.argv.push_back(LANTERNFLY_INVOKE_PATH);
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.environment = environment;
  Result<ProcessOutput> output = run_process(spec);
  EXPECT_TRUE(output.ok());
  return output ? *output : ProcessOutput{};
}

}  // namespace lf::testing
