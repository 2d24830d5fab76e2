/*
 * Gives the tests their surroundings: temporary folders, a changed environment, a command
 * dispatcher with recording and in-memory parts, a private D-Bus session with a keyring, and git.
 * Most of the types set something up in the constructor and undo it in the destructor, so the
 * scope of the object is the scope of the change. Commands go through CommandHarness::invoke,
 * which turns the callback reply into a plain return value for ok and error to judge. Programs are
 * run to completion and their failures are mostly reported as test failures. Values that may hold
 * a secret are redacted before they can reach a failure message.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <thread>
#include <iostream>
#include <regex>
#include <sstream>

#include "core/hash.h"
#include "core/text.h"

namespace lf::testing {

namespace fs = std::filesystem;

// A fresh uuid in the name keeps tests that run at the same time out of each other's folders.
TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("lanternfly-test-" + uuid_v4());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken the rights off its folder, which would stop the removal; they are added
  // back for the top folder only. Errors are ignored so that the destructor does not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void write_text(const fs::path& path, std::string_view text) {
  // Missing parent folders are made here, so callers can write nested paths directly.
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Accepts a UTC time written with "+00:00" and no fraction or one of 3, 6 or 9 digits:
// "2024-05-01T12:00:00.123+00:00" passes, the same time with "Z" or with ".12" does not. Only the
// form is checked, so a month of 99 passes too.
bool is_written_time(std::string_view text) {
  static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  return std::regex_match(text.begin(), text.end(), form);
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
    // The old value is copied before setenv can invalidate the pointer. A name that was not set is
    // saved as empty, so that the destructor unsets it again instead of leaving an empty string.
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

// env_ takes its values from home_, so home_ has to be constructed first and must outlive it.
IsolatedHome::IsolatedHome()
    : env_({{"HOME", home_.path().string()},
            {"XDG_DATA_HOME", (home_.path() / "data").string()},
            {"XDG_CONFIG_HOME", (home_.path() / "config").string()}}) {}

Status RecordingFileManager::reveal_file(const fs::path& file) {
  // A scripted failure returns before the call is recorded, so calls lists only the successful
  // ones.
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

// The context holds plain pointers to its parts, so each of them has to live as long as the
// dispatcher that uses it.
CommandContext harness_context(Runtime& runtime, RecordingFileManager& file_manager, SharedSettingsStore& settings,
                               CredentialStore& credentials, const AccountClientOptions& account_client) {
  CommandContext context;
  context.runtime = &runtime;
  context.file_manager = &file_manager;
  context.settings = &settings;
  context.credentials = &credentials;
  context.account_client = &account_client;
  return context;
}

std::unique_ptr<SecretServiceCredentialStore> make_secret_service(Credentials credentials) {
  if (credentials != Credentials::SecretService) return nullptr;
  // A service name of its own keeps each harness apart from other entries in the keyring, and lets
  // the destructor clear exactly what this one stored.
  return std::make_unique<SecretServiceCredentialStore>("com.lanternfly.app.test-" + uuid_v4());
}

}  // namespace

// secret_service_ has to be initialised before settings_, which picks its store by it. The this->
// is needed because the parameter hides the method of the same name.
CommandHarness::CommandHarness(Credentials credentials)
    : secret_service_(make_secret_service(credentials)),
      settings_(secret_service_ ? static_cast<CredentialStore&>(*secret_service_) : memory_credentials),
      dispatcher_(harness_context(runtime_, file_manager, settings_, this->credentials(), account_client),
                  all_command_bindings()) {}

CommandHarness::~CommandHarness() {
  if (!secret_service_) return;
  // Everything this harness stored in the keyring goes with it.
  ProcessSpec clear;
  clear.argv = {"secret-tool", "clear", "service", secret_service_->service()};
  (void)run_process(clear);
}

CredentialStore& CommandHarness::credentials() {
  if (secret_service_) return *secret_service_;
  return memory_credentials;
}

bool CommandHarness::secret_service_ready() {
  if (!secret_service_) {
    ADD_FAILURE() << "this harness keeps its credentials in memory";
    return false;
  }
  if (secret_service_answers(*secret_service_)) return true;
  // require_in_ci returns false in either case, so the caller can leave the test on a false
  // result.
  return require_in_ci("no Secret Service answers on the session bus (run under scripts/test.sh)");
}

std::string CommandHarness::credential_service() const {
  return secret_service_ ? secret_service_->service() : std::string();
}

// Turns the callback into a blocking call: the promise is shared with the callback, and get waits
// until a reply has been set, on whatever thread that happens. An unbound name gives nothing, and
// the future is not waited for.
std::optional<CommandAnswer> CommandHarness::invoke(const std::string& name, const Json& args) {
  auto answered = std::make_shared<std::promise<CommandAnswer>>();
  auto answer = answered->get_future();
  if (!dispatcher_.invoke_handler({name, args, [answered](CommandAnswer reply) { answered->set_value(reply); }})) {
    return std::nullopt;
  }
  return answer.get();
}

// Returns the value even when the command failed, after reporting the failure, so the test goes
// on; an unbound name gives JSON null.
Json CommandHarness::ok(const std::string& name, const Json& args) {
  std::optional<CommandAnswer> answer = invoke(name, args);
  if (!answer) {
    ADD_FAILURE() << name << " is not a bound command";
    return nullptr;
  }
  // A failure's value is its error text, which never holds a secret.
  EXPECT_TRUE(answer->ok) << name << " failed: " << answer->value.dump();
  return answer->value;
}

// The counterpart of ok for calls that should fail. An unbound name is no test failure here: its
// not-found text is returned like other errors.
std::string CommandHarness::error(const std::string& name, const Json& args) {
  std::optional<CommandAnswer> answer = invoke(name, args);
  if (!answer) return command_not_found_text(name);
  // An unexpected success may carry a key or token: say so without the value.
  EXPECT_FALSE(answer->ok) << name << " succeeded";
  // A string is returned without the JSON quotes that dump would add.
  return answer->value.is_string() ? answer->value.get<std::string>() : answer->value.dump();
}

// A failed lookup is reported and gives an empty path.
fs::path settings_file() {
  Result<fs::path> path = settings_file_path();
  EXPECT_TRUE(path.ok());
  return path ? *path : fs::path();
}

// Proves the store works by a round trip: a unique entry is written, read back, compared and
// removed.
bool secret_service_answers(CredentialStore& store) {
  const std::string probe = "probe-" + uuid_v4();
  if (!store.write(probe, probe)) return false;
  Result<std::optional<std::string>> read = store.read(probe);
  bool answers = read && *read && **read == probe;
  // The removal stands first in the condition so that it runs even when the comparison failed.
  return store.remove(probe).ok() && answers;
}

// Decides what a missing tool means: a test failure when CI is exactly "true", otherwise a printed
// note. Always returns false, so callers can return its result.
bool require_in_ci(const std::string& what_is_missing) {
  const char* ci = std::getenv("CI");
  if (ci && std::string_view(ci) == "true") {
    ADD_FAILURE() << what_is_missing << "; CI runs every suite";
  } else {
    std::cout << "[ SKIP     ] " << what_is_missing << std::endl;
  }
  return false;
}

::testing::AssertionResult same_secret(const std::optional<std::string>& actual, const std::string& expected) {
  if (!actual) return ::testing::AssertionFailure() << "no secret where one was expected";
  // Only the lengths are shown, since the message ends up in the test log.
  if (*actual != expected) {
    return ::testing::AssertionFailure() << "the secret differs from the expected one (lengths " << actual->size()
                                         << " and " << expected.size() << ")";
  }
  return ::testing::AssertionSuccess();
}

// Works on its own copy of the value. Empty keys are left as they are, so a test can still tell an
// unset key from a stored one: "abc" becomes "<key>", "" stays "".
Json redact_api_keys(Json config) {
  if (!config.is_object()) return config;
  if (auto providers = config.find("providers"); providers != config.end() && providers->is_object()) {
    for (auto& [id, provider] : providers->items()) {
      if (!provider.is_object()) continue;
      auto key = provider.find("apiKey");
      if (key != provider.end() && key->is_string() && !key->get_ref<const std::string&>().empty()) *key = "<key>";
    }
  }
  return config;
}

// Replaces secret texts whole, but keeps the structure of the provider configuration and hides
// only the keys inside it.
Json redact_settings(Json settings) {
  if (!settings.is_object()) return settings;
  for (auto& [key, value] : settings.items()) {
    if (is_secret_text_key(key) && value.is_string()) value = "<secret>";
    if (key == kLlmConfigKey) value = redact_api_keys(value);
  }
  return settings;
}

std::optional<std::string> secret_tool_lookup(const std::vector<std::string>& attributes,
                                              const std::string& bus_address) {
  ProcessSpec lookup;
  lookup.argv = {"secret-tool", "lookup"};
  // The attributes are passed as alternating names and values, the way secret-tool expects them.
  lookup.argv.insert(lookup.argv.end(), attributes.begin(), attributes.end());
  // An empty address adds no override to the environment of the lookup.
  if (!bus_address.empty()) lookup.environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus_address);
  Result<ProcessOutput> output = run_process(lookup);
  // No entry, a failed lookup and a program that did not start all look the same to the caller.
  if (!output || !output->success()) return std::nullopt;
  return output->stdout_text;
}

namespace {

// Runs a program with `input` on its standard input and its output discarded; the exit status.
int run_with_input(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::string& input) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // The child must not keep the write end: while it is open anywhere, a program reading its input
  // to the end would never see that end.
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  // The child gets exactly these entries and inherits nothing from the test's environment.
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns an error number rather than -1, so success is tested as 0.
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (spawned == 0) (void)!::write(pipe_fds[1], input.data(), input.size());
  ::close(pipe_fds[1]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and gives -1, like one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Starts a bus daemon of its own from a generated configuration, with one activation file per
// service, so that tests do not touch the user's session bus.
PrivateSessionBus::PrivateSessionBus(const std::vector<std::pair<std::string, std::string>>& services) {
  fs::create_directories(folder_ / "services");
  for (const auto& [name, command] : services) {
    write_text(folder_ / "services" / (name + ".service"),
               "[D-BUS Service]\nName=" + name + "\nExec=" + command + "\n");
  }
  write_text(folder_ / "bus.conf",
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:tmpdir=" + folder_.path().string() + "</listen>\n"
             "  <servicedir>" + (folder_ / "services").string() + "</servicedir>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n"
             "</busconfig>\n");
  ProcessSpec daemon;
  // With --fork the started program returns once the daemon is in the background, which lets
  // run_process finish. It prints the address on the first line and the process id on the second.
  daemon.argv = {"dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(), "--fork", "--print-address=1",
                 "--print-pid=1"};
  Result<ProcessOutput> output = run_process(daemon);
  // On failure address_ and pid_ are left unset, and stop has nothing to signal.
  if (!output || !output->success()) return;
  std::vector<std::string_view> lines = split_lines(output->stdout_text);
  if (lines.size() < 2) return;
  address_ = std::string(lines[0]);
  pid_ = std::stoi(std::string(lines[1]));
}

PrivateSessionBus::~PrivateSessionBus() { stop(); }

void PrivateSessionBus::stop() {
  // A pid of 0 would signal the whole process group of the test, hence the check. Clearing it
  // afterwards makes a second stop, such as the one from the destructor, do nothing.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
  pid_ = 0;
}

bool PrivateSessionBus::start_keyring(const fs::path& home) {
  if (!started()) return false;
  fs::create_directories(home / "runtime");
  // The runtime folder holds the daemon's sockets and is restricted to its owner.
  fs::permissions(home / "runtime", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // This is the daemon's complete environment: its home, data and bus all point into the test's
  // folders, so the user's own keyring is not opened.
  std::vector<std::string> environment = {
      "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
      "HOME=" + home.string(),
      "XDG_DATA_HOME=" + (home / "data").string(),
      "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
      "DBUS_SESSION_BUS_ADDRESS=" + address_,
  };
  // With --unlock the daemon reads the keyring password from its standard input.
  if (run_with_input({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, environment,
                     "lanternfly-test") != 0) {
    return false;
  }
  // The daemon takes its bus name after the starter has returned; on a busy machine that can lag,
  // so wait (boundedly) until the Secret Service answers before the test talks to it.
  ProcessSpec has_owner{{"gdbus", "call", "--address", address_, "--dest", "org.freedesktop.DBus", "--object-path",
                         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                         "org.freedesktop.secrets"},
                        std::nullopt,
                        {}};
  // Up to 200 looks with 50 ms between them give about 10 seconds, plus the time the calls
  // themselves take.
  for (int attempt = 0; attempt < 200; ++attempt) {
    Result<ProcessOutput> answer = run_process(has_owner);
    if (answer && answer->success() && answer->stdout_text.find("true") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ProcessOutput run_invoke(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
  ProcessSpec spec;
  spec.argv.push_back(LANTERNFLY_INVOKE_PATH);
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.environment = environment;
  Result<ProcessOutput> output = run_process(spec);
  // Only a program that did not start is a failure here; the exit status is left for the test to
  // judge.
  EXPECT_TRUE(output.ok());
  return output ? *output : ProcessOutput{};
}

// Saves a book with no chapters and an empty glossary through the real command, and returns the
// folder the command reports.
std::filesystem::path make_data_book(CommandHarness& commands, const std::string& id, const std::string& source) {
  Json args = {{"sourcePath", source}, {"meta", {{"id", id}}}, {"outline", {{"chapters", Json::array()}}},
               {"glossary", Json::object()}};
  return commands.ok("save_book_outline_command", args)["bookPath"].get<std::string>();
}

// The path callback captures this and reads file when it is called, so the object must stay where
// it was constructed.
TempSettings::TempSettings(const fs::path& relative_file)
    : file(dir / relative_file.string()),
      settings(credentials, [this]() -> Result<fs::path> { return file; }, std::chrono::hours(1)) {}

Json TempSettings::on_disk() const {
  Json value;
  EXPECT_TRUE(parse_json(read_text(file), value)) << "the settings file is saved";
  // Redacted before it is returned, so that a failed comparison in a test cannot print a stored
  // secret.
  return redact_settings(value);
}

std::optional<std::string> TempSettings::entry(std::string_view key) {
  Result<std::optional<std::string>> read = credentials.read(key);
  // A read error and a missing entry both come back as nothing.
  return read ? *read : std::nullopt;
}

ProcessOutput git(const fs::path& folder, std::vector<std::string> arguments) {
  // The options make git independent of the machine's configuration: commits have an author, no
  // signing key is asked for, and file transport is allowed for clones and submodules from local
  // paths.
  std::vector<std::string> argv{"git", "-c", "user.name=Test", "-c", "user.email=test@example.invalid",
                                "-c", "commit.gpgsign=false", "-c", "protocol.file.allow=always"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Result<ProcessOutput> output = run_process({argv, folder, {}});
  EXPECT_TRUE(output) << app_error_display(output.error());
  return output ? *output : ProcessOutput{};
}

// A failed ASSERT_TRUE leaves only this function, which is why it returns void; the calling test
// carries on unless it checks for the failure itself.
void git_ok(const fs::path& folder, std::vector<std::string> arguments) {
  ProcessOutput output = git(folder, std::move(arguments));
  ASSERT_TRUE(output.success()) << output.stderr_text;
}

// Stages new, changed and deleted files alike. With nothing to commit, git exits with an error and
// the test fails.
void commit_all(const fs::path& folder, const std::string& message) {
  git_ok(folder, {"add", "-A"});
  git_ok(folder, {"commit", "-q", "-m", message});
}

}  // namespace lf::testing
