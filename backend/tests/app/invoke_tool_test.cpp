// The command-line tool runs commands through the same dispatcher as the window.

#include <gtest/gtest.h>

#include <tuple>

#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// The name is load_book, while the run further down that reaches a command uses load_book_command.
// The refusal is read from stdout, not stderr, and compared whole, so the closing newline is part
// of what callers may rely on.
TEST(InvokeToolTest, UnknownNameExitsOneWithTheShellText) {
  ProcessOutput output = testing::run_invoke({"load_book"});
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_EQ(output.stdout_text, "Command load_book not found\n");
}

TEST(InvokeToolTest, PrintsTheRecordAndCreatesTheDataFolders) {
  testing::TempDir home;
  // Both variables point at the temporary folder, so the data directory is expected at
  // home/Lanternfly and the run stays out of the developer's own data.
  ProcessOutput output = testing::run_invoke(
      {"get_data_directory_info"}, {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home.path().string()}});
  ASSERT_EQ(output.exit_code, 0) << output.stdout_text << output.stderr_text;
  Json info;
  ASSERT_TRUE(parse_json(output.stdout_text, info));
  // The size is checked before any subscript, because subscripting a missing key on a non-const
  // Json object inserts it and would change the count.
  EXPECT_EQ(info.size(), 8u);
  EXPECT_EQ(info.begin().key(), "currentDataDir");
  EXPECT_EQ(info["currentDataDir"], (home.path() / "Lanternfly").string());
  for (const char* folder : {"books", "exports", "projects"}) {
    EXPECT_TRUE(fs::is_directory(home.path() / "Lanternfly" / folder)) << folder;
  }
}

// Two kinds of failure meet here: JSON that lacks a required key exits 1 with the text on stdout,
// while text that cannot be parsed as JSON exits 2.
TEST(InvokeToolTest, ArgumentFailuresExitOne) {
  testing::TempDir home;
  ProcessOutput output = testing::run_invoke({"set_data_directory_command", R"({"directory":"/tmp/x"})"},
                                             {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home.path().string()}});
  EXPECT_EQ(output.exit_code, 1);
  EXPECT_EQ(output.stdout_text,
            "invalid args `migrateExisting` for command `set_data_directory_command`: command "
            "set_data_directory_command missing required key migrateExisting\n");
  EXPECT_EQ(testing::run_invoke({"get_app_paths", "{not json"}).exit_code, 2);
}

TEST(InvokeToolTest, WithBridgeAnswerPrintsTheAnswerAsThePageReceivesIt) {
  testing::TempDir home;
  // Data and config get separate subfolders, so the broken settings file written later sits apart
  // from the data directory. The order of runs matters too: that file stays in place for every run
  // after it.
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.path().string()},
      {"XDG_DATA_HOME", (home.path() / "data").string()},
      {"XDG_CONFIG_HOME", (home.path() / "config").string()}};

  ProcessOutput paths = testing::run_invoke({"--bridge-answer", "get_app_paths"}, environment);
  EXPECT_EQ(paths.exit_code, 0) << paths.stderr_text;
  // The raw string ends with the opening quote of the path, and the last literal closes the
  // string, the value and the answer. The path is spliced in unescaped, so this holds only while
  // it contains no character JSON must escape.
  EXPECT_EQ(paths.stdout_text,
            R"({"ok":true,"value":{"appDataDir":")" + (home.path() / "data" / "Lanternfly").string() + "\"}}\n");

  ProcessOutput missing =
      testing::run_invoke({"--bridge-answer", "load_book_command", R"({"bookPath":"/no/such/book"})"}, environment);
  EXPECT_EQ(missing.exit_code, 1);
  // Wrapping the failure in an answer does not turn it into success: the exit code is still 1.
  // Comparing the full text also fixes the order of the keys.
  EXPECT_EQ(missing.stdout_text,
            "{\"ok\":false,\"error\":\"Book path not found: /no/such/book\",\"code\":\"not_found\","
            "\"detail\":{\"reason\":\"bookMissing\",\"path\":\"/no/such/book\"}}\n");

  // A settings file that does not parse is the store's failure.
  testing::write_text(home.path() / "config" / "com.lanternfly.app" / "settings.json", "{broken");
  ProcessOutput store = testing::run_invoke({"--bridge-answer", "get_llm_config"}, environment);
  EXPECT_EQ(store.exit_code, 1);
  Json answer;
  ASSERT_TRUE(parse_json(store.stdout_text, answer)) << store.stdout_text;
  EXPECT_EQ(answer["code"], "store");
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the message free.
  EXPECT_EQ(answer["error"].get<std::string>().rfind("Store error: cannot parse ", 0), 0u) << answer["error"];

  // The shell's own failure has no code.
  ProcessOutput unknown = testing::run_invoke({"--bridge-answer", "load_book"}, environment);
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.stdout_text, "{\"ok\":false,\"error\":\"Command load_book not found\"}\n");
}

// Arguments the command cannot take as they are: a key given twice inside a record, or a payload
// that is no object for a command without required arguments.
TEST(InvokeToolTest, ArgumentsThatAreNotOneObjectOfKeysAreRefused) {
  testing::TempDir home;
  const std::vector<std::pair<std::string, std::string>> environment = {{"HOME", home.path().string()},
                                                                         {"XDG_DATA_HOME", home.path().string()}};
  // Each tuple holds the command, its payload and the expected text. All three payloads are
  // well-formed JSON, which is why they exit 1 rather than 2. In the first, the message names the
  // top-level argument scan, then the repeated field inside it.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"build_project_map_from_scan_command", R"({"scan":{"fileCount":1,"fileCount":2}})",
       "invalid args `scan` for command `build_project_map_from_scan_command`: duplicate field `fileCount`"},
      {"get_app_paths", "[1,2]", "invalid args for command `get_app_paths`: expected an object of arguments, found sequence"},
      {"get_app_paths", "7", "invalid args for command `get_app_paths`: expected an object of arguments, found integer `7`"},
  };
  for (const auto& [name, arguments, text] : cases) {
    ProcessOutput output = testing::run_invoke({name, arguments}, environment);
    EXPECT_EQ(output.exit_code, 1) << arguments;
    EXPECT_EQ(output.stdout_text, text + "\n");
  }
}

TEST(InvokeToolTest, TextThatIsNotJsonIsRefusedWithoutEchoingIt) {
  testing::TempDir home;
  const std::vector<std::pair<std::string, std::string>> environment = {{"HOME", home.path().string()},
                                                                         {"XDG_DATA_HOME", home.path().string()}};
  const std::string secret = "sk-live-0123456789abcdef";
  // Each pair holds the payload and a fragment the error must contain. The secret comes before the
  // break in the first three, and is itself the unparsable part in the last, so an error quoting
  // nearby text would reveal it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"apiKey":")" + secret + R"(\ud800"})", "(line 1 col "},  // a lone surrogate
      {R"({"apiKey":")" + secret + R"(")", "(line 1 col "},         // the text ends inside the string
      {R"({"apiKey":")" + secret + R"(" "x"})", "expected '}'"},    // a member without its comma
      {R"({"apiKey": )" + secret + "}", "(line 1 col "},            // a bare word
  };
  for (const auto& [arguments, place] : cases) {
    ProcessOutput output = testing::run_invoke({"set_api_key", arguments}, environment);
    EXPECT_EQ(output.exit_code, 2) << arguments;
    EXPECT_EQ(output.stderr_text.rfind("arguments are not JSON: ", 0), 0u) << output.stderr_text;
    // The message must still say where or why parsing stopped, so hiding the input does not leave
    // the caller without a clue.
    EXPECT_NE(output.stderr_text.find(place), std::string::npos) << output.stderr_text;
    // Searching for the first characters alone also catches a message that quotes a shortened
    // piece of the key. Both streams are searched, since either could carry it.
    EXPECT_EQ(output.stderr_text.find("sk-live"), std::string::npos) << output.stderr_text;
    EXPECT_EQ(output.stdout_text.find("sk-live"), std::string::npos) << output.stdout_text;
  }
}

}  // namespace
}  // namespace lf
