// The build's layer check, run as the build runs it, over small source trees written for each case
// and over the back end's own sources.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;

// Runs the built checker as a separate process over `src`, so the tests see what a build sees:
// exit status, stderr and stdout. If run_process gives an error, the running test is marked failed
// and a default ProcessOutput comes back, so the caller still goes on to its own expectations.
ProcessOutput check_layers(const fs::path& src) {
  ProcessSpec spec;
  spec.argv = {LANTERNFLY_CHECK_LAYERS_PATH, src.string()};
  spec.time_limit = std::chrono::seconds(60);
  Result<ProcessOutput> output = run_process(spec);
  if (!output) {
    // ADD_FAILURE is used because the fatal FAIL and ASSERT macros return without a value and
    // cannot stand in a function that returns one.
    ADD_FAILURE() << "the checker did not run: " << app_error_display(output.error());
    return {};
  }
  return *output;
}

// One run of the checker: the files laid over clean_tree() and the exact report expected. An empty
// `violations` also means that exit status 0 is expected.
struct TreeCase {
  std::string name;
  std::map<std::string, std::string> files;  // path under src/ → content
  // The checker goes through the files in sorted path order, line by line, and looks for circles
  // only after the last file. A violation of the file as a whole has no line number, as with
  // platform/loose.h.
  std::vector<std::string> violations;       // "<path>:<line>: <text>", in the order printed
};

// A tree that keeps every rule; each case below adds or changes a file of it.
std::map<std::string, std::string> clean_tree() {
  // Several entries are there to prove that something is not reported: the include inside a `//`
  // comment in walk.cpp, the library headers in services/net (only core is barred from them), and
  // notes.txt, whose extension is not a source one. services/knowledge already includes
  // services/source, which gives the circle case below its first half.
  return {
      {"core/json.h", "#pragma once\n#include <string>\n"},
      {"services/knowledge/index.h", "#pragma once\n#include \"core/json.h\"\n#include \"services/source/walk.h\"\n"},
      {"services/source/walk.h", "#pragma once\n#include <vector>\n#include \"core/json.h\"\n"},
      {"services/source/walk.cpp", "#include \"walk.h\"\n// #include \"app/dispatcher.h\" was here\n"},
      {"services/net/handles.h", "#pragma once\n#include <curl/curl.h>\n#include <zip.h>\n#include \"core/json.h\"\n"},
      {"commands/api.h", "#pragma once\n#include \"core/json.h\"\n"},
      {"commands/books/books.cpp", "#include \"commands/api.h\"\n#include \"services/knowledge/index.h\"\n"},
      {"platform/os/store.h", "#pragma once\n#include \"services/source/walk.h\"\n"},
      {"platform/shell/shell.h",
       "#pragma once\n#include <webkit2/webkit2.h>\n#include \"core/json.h\"\n#include \"platform/os/store.h\"\n"},
      {"platform/shell/rules/policy.h", "#pragma once\n#include \"platform/shell/shell.h\"\n"},
      {"app/dispatcher.h", "#pragma once\n#include \"commands/api.h\"\n"},
      {"app/main.cpp",
       "#include \"app/dispatcher.h\"\n#include \"platform/os/store.h\"\n#include \"platform/shell/shell.h\"\n"},
      {"notes.txt", "#include \"app/dispatcher.h\"\n"},
  };
}

TEST(CheckLayers, RefusesEachIncludeAgainstTheLayerOrder) {
  const std::vector<TreeCase> cases = {
      {"a clean tree", {}, {}},
      {"core includes a service",
       {{"core/json.cpp", "#include \"core/json.h\"\n#include \"services/source/walk.h\"\n"}},
       {"core/json.cpp:2: core may not include services/source/walk.h: services is not a layer below it"}},
      {"a service includes a command",
       {{"services/source/walk.cpp", "#include \"walk.h\"\n\n#include \"commands/api.h\"\n"}},
       {"services/source/walk.cpp:3: services may not include commands/api.h: commands is not a layer below it"}},
      {"the shell includes the app",
       {{"platform/shell/shell.cpp", "#include \"platform/shell/shell.h\"\n#include \"app/dispatcher.h\"\n"}},
       {"platform/shell/shell.cpp:2: platform/shell may not include app/dispatcher.h: app is not a layer below it"}},
      {"the OS layer includes the commands",
       {{"platform/os/store.cpp", "#include \"commands/api.h\"\n"}},
       {"platform/os/store.cpp:1: platform/os may not include commands/api.h: commands is not a layer below it"}},
      {"a command includes the OS layer",
       {{"commands/books/open.cpp", "#include \"platform/os/store.h\"\n"}},
       {"commands/books/open.cpp:1: commands may not include platform/os/store.h: platform/os is not a layer below "
        "it"}},
      {"the OS layer includes the shell",
       {{"platform/os/store.cpp", "#include \"platform/shell/rules/policy.h\"\n"}},
       {"platform/os/store.cpp:1: platform/os may not include platform/shell/rules/policy.h: platform/shell is not "
        "a layer below it"}},
      {"a relative path climbs into the app",
       {{"services/source/walk.cpp", "#include \"../../app/dispatcher.h\"\n"}},
       {"services/source/walk.cpp:1: services may not include app/dispatcher.h: app is not a layer below it"}},
      {"angle brackets and spaces around the hash",
       {{"core/json.cpp", "  #  include <app/dispatcher.h>\n"}},
       {"core/json.cpp:1: core may not include app/dispatcher.h: app is not a layer below it"}},
      {"core includes the libraries' headers",
       {{"core/json.cpp", "#include \"core/json.h\"\n#include <curl/curl.h>\n#include <zip.h>\n# include \"zipconf.h\"\n"
                          "#include <curl/easy.h>\n#include <zipper.h>\n#include <curlish.h>\n"}},
       {"core/json.cpp:2: core may not include curl/curl.h: core links no libcurl",
        "core/json.cpp:3: core may not include zip.h: core links no libzip",
        "core/json.cpp:4: core may not include zipconf.h: core links no libzip",
        "core/json.cpp:5: core may not include curl/easy.h: core links no libcurl"}},
      {"a file outside every layer",
       {{"platform/loose.h", "#pragma once\n"}},
       {"platform/loose.h: the file lies in no layer (core, services, commands, platform/os, platform/shell, app)"}},
      {"an include of a folder outside every layer",
       {{"services/source/walk.cpp", "#include \"platform/loose.h\"\n"}},
       {"services/source/walk.cpp:1: includes platform/loose.h, which lies in no layer"}},
      {"two service folders include each other",
       {{"services/source/walk.cpp", "#include \"walk.h\"\n#include \"services/knowledge/index.h\"\n"}},
       {"services/knowledge/index.h:3: includes services/source/walk.h, closing the include circle "
        "services/knowledge -> services/source -> services/knowledge",
        "services/source/walk.cpp:2: includes services/knowledge/index.h, closing the include circle "
        "services/knowledge -> services/source -> services/knowledge"}},
      {"three command folders in a circle",
       {{"commands/a/a.cpp", "#include \"commands/b/b.h\"\n"},
        {"commands/b/b.h", "#include \"commands/c/c.h\"\n"},
        {"commands/c/c.h", "#pragma once\n#include \"commands/a/a.h\"\n"},
        {"commands/a/a.h", "#pragma once\n"}},
       {"commands/a/a.cpp:1: includes commands/b/b.h, closing the include circle commands/a -> commands/b -> "
        "commands/c -> commands/a",
        "commands/b/b.h:1: includes commands/c/c.h, closing the include circle commands/a -> commands/b -> "
        "commands/c -> commands/a",
        "commands/c/c.h:2: includes commands/a/a.h, closing the include circle commands/a -> commands/b -> "
        "commands/c -> commands/a"}},
  };
  for (const TreeCase& tree_case : cases) {
    SCOPED_TRACE(tree_case.name);
    // A new folder for each case keeps one case's files out of the next one's tree.
    testing::TempDir root;
    const fs::path src = root / "src";
    std::map<std::string, std::string> files = clean_tree();
    // Assignment replaces a clean file of the same path as a whole, so the line numbers expected
    // for services/source/walk.cpp count lines of the case's content, not of the clean one.
    for (const auto& [path, content] : tree_case.files) files[path] = content;
    for (const auto& [path, content] : files) testing::write_text(src / path, content);

    ProcessOutput output = check_layers(src);
    std::string expected;
    // The checker prints paths joined to the folder it was given, which differs on each run, so
    // the prefix is added here rather than written in the table.
    for (const std::string& violation : tree_case.violations) expected += (src / violation).string() + "\n";
    // Comparing the whole text makes a missing, additional or reordered violation fail the case.
    EXPECT_EQ(output.stderr_text, expected);
    // The status is 1 whatever the number of violations; 2 is kept for a tree that cannot be read.
    EXPECT_EQ(output.exit_code, tree_case.violations.empty() ? 0 : 1);
    EXPECT_EQ(output.stdout_text, "");
  }
}

// Checks the real source tree, so an include that breaks the layer order fails this test as well
// as the build's check.
TEST(CheckLayers, TheBackEndsOwnSourcesKeepTheOrder) {
  ProcessOutput output = check_layers(LANTERNFLY_SOURCE_DIR);
  EXPECT_EQ(output.exit_code, 0) << output.stderr_text;
  EXPECT_EQ(output.stderr_text, "");
}

// Status 2 tells a wrong folder apart from a tree with violations, which gives 1.
TEST(CheckLayers, AMissingFolderIsAnErrorOfItsOwn) {
  testing::TempDir root;
  // "nowhere" is never created, so the checker stops at its folder test before it reads any file.
  ProcessOutput output = check_layers(root / "nowhere");
  EXPECT_EQ(output.exit_code, 2);
  // Only a fragment is looked for, since the message also holds the temporary path.
  EXPECT_NE(output.stderr_text.find("is not a folder"), std::string::npos) << output.stderr_text;
}

}  // namespace
}  // namespace lf
