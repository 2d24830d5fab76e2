/*
 * Tests how a book's metadata, outline, glossary and generation state are saved, loaded and
 * updated on disk. A book lives in books/<SHA-256 of the source path>/<book id> below the data
 * folder, so the tests compute that hash to find it. Much of the work is on failure: refused
 * arguments must write nothing, damaged books must name the record they lack, and a first save
 * killed part way must leave either a whole book or none. The kill test runs the save in a forked
 * child and examines the result through the commands in the parent.
 */
#include "services/books/book_records.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>

#include "core/hash.h"
#include "core/time.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// Fills in an empty glossary, so that a test only gives what it varies.
Json outline_args(const std::string& source, Json meta, Json outline = Json::object()) {
  return {{"sourcePath", source},
          {"meta", std::move(meta)},
          {"outline", std::move(outline)},
          {"glossary", {{"terms", Json::array()}}}};
}

TEST(BookRecordsTest, OutlineSaveWritesSortedRecordsAndAnswersTheBookFolder) {
  IsolatedHome home;
  CommandHarness commands;
  Json answer =
      commands.ok("save_book_outline_command",
                  outline_args("/src/tree", Json::parse(R"({"id":"b1","zeta":1,"alpha":{"y":1,"x":2},"ratio":0.0})"),
                               Json::parse(R"({"chapters":[{"order":1,"id":"c1"}],"bookTitle":"T"})")));
  // The source path is hashed as text. The test never creates /src/tree, and saving does not need
  // it to exist.
  fs::path book = home.default_data_dir() / "books" / sha256_hex("/src/tree") / "b1";
  EXPECT_EQ(answer.dump(), Json({{"bookId", "b1"}, {"bookPath", book.string()}}).dump());

  std::string meta_text = read_text(book / "meta.json");
  // Keys are sorted at every depth: "alpha" moves to the front, and inside it "x" comes before "y"
  // although it was sent after it.
  EXPECT_EQ(meta_text.rfind("{\n  \"alpha\": {\n    \"x\": 2,\n    \"y\": 1\n  },", 0), 0u) << meta_text;
  Json meta = Json::parse(meta_text);
  ASSERT_TRUE(meta["createdAt"].is_string());
  // No times were sent, so both are filled in, and with the same moment.
  EXPECT_EQ(meta["createdAt"], meta["updatedAt"]);
  EXPECT_TRUE(testing::is_written_time(meta["createdAt"].get<std::string>())) << meta["createdAt"];
  // The value has to stay a decimal number and not turn into 0.
  EXPECT_NE(meta_text.find("\"ratio\": 0.0,"), std::string::npos);
  // "zeta" sorts last, so no comma follows it.
  EXPECT_NE(meta_text.find("\"zeta\": 1\n"), std::string::npos);

  EXPECT_EQ(
      read_text(book / "outline.json"),
      "{\n  \"bookTitle\": \"T\",\n  \"chapters\": [\n    {\n      \"id\": \"c1\",\n      \"order\": 1\n    }\n  ]\n}");
  EXPECT_EQ(read_text(book / "glossary.json"), "{\n  \"terms\": []\n}");
  // A new book starts in the "architecture" phase with empty chapter lists. The state copies its
  // time from the metadata.
  EXPECT_EQ(read_text(book / "state.json"),
            "{\n  \"bookId\": \"b1\",\n  \"completedChapterIds\": [],\n  \"failedChapterIds\": [],\n"
            "  \"phase\": \"architecture\",\n  \"updatedAt\": " +
                meta["updatedAt"].dump() + "\n}");
  // These folders exist from the first save on, before any chapter or note is written.
  for (const char* folder : {"chapters", "assets", "exports", "notes"}) EXPECT_TRUE(fs::is_directory(book / folder));
}

TEST(BookRecordsTest, ResavingKeepsTimestampsAndChaptersButResetsTheState) {
  IsolatedHome home;
  CommandHarness commands;
  // A creation time that is a number is kept as it was sent, neither converted nor replaced.
  Json meta = {{"id", "b1"}, {"createdAt", 5}, {"updatedAt", "2025-03-01T00:00:00Z"}};
  fs::path book = commands.ok("save_book_outline_command", outline_args("/src", meta))["bookPath"].get<std::string>();
  write_text(book / "chapters" / "01-a.md", "text");
  commands.ok("update_generation_state_command",
              {{"bookPath", book.string()}, {"state", {{"phase", "writing"}, {"completedChapterIds", {"c1"}}}}});

  // Sends the same arguments again after a chapter was written and the run had moved on.
  commands.ok("save_book_outline_command", outline_args("/src", meta));
  Json saved = Json::parse(read_text(book / "meta.json"));
  EXPECT_EQ(saved["createdAt"], 5);
  EXPECT_EQ(saved["updatedAt"], "2025-03-01T00:00:00Z");
  // The "writing" update had put a status into the metadata. Saving the outline again writes the
  // metadata as sent, so that status is gone.
  EXPECT_FALSE(saved.contains("status"));
  Json state = Json::parse(read_text(book / "state.json"));
  EXPECT_EQ(state["phase"], "architecture");
  EXPECT_EQ(state["completedChapterIds"], Json::array());
  EXPECT_EQ(state["updatedAt"], "2025-03-01T00:00:00Z");
  EXPECT_EQ(read_text(book / "chapters" / "01-a.md"), "text");

  fs::path sibling =
      commands.ok("save_book_outline_command", outline_args("/src", {{"id", "b2"}}))["bookPath"].get<std::string>();
  // The same source path with another id gives a second folder beside the first, so one project
  // can hold several books.
  EXPECT_EQ(sibling.parent_path(), book.parent_path());
  EXPECT_NE(sibling, book);
}

TEST(BookRecordsTest, OutlineSaveRefusesMissingIdsAndIdsThatAreNotOneFolderName) {
  IsolatedHome home;
  CommandHarness commands;
  // A missing id, a number and null are all answered with the same message.
  for (Json meta : {Json::object(), Json({{"id", 7}}), Json({{"id", nullptr}})}) {
    EXPECT_EQ(commands.error("save_book_outline_command", outline_args("/src", meta)), "meta.id is required");
  }
  // Metadata that is no object is refused with the arguments.
  EXPECT_EQ(commands.error("save_book_outline_command", outline_args("/src", Json::array())),
            "invalid args `meta` for command `save_book_outline_command`: invalid type: sequence, expected struct BookMeta");
  struct Case {
    std::string id, error;
  } cases[] = {
      {"", "meta.id must be a single folder name: \"\""},
      {".", "meta.id must be a single folder name: \".\""},
      {"..", "meta.id must be a single folder name: \"..\""},
      {"../../escape", "meta.id must be a single folder name: \"../../escape\""},
      {"a\\b", "meta.id must be a single folder name: \"a\\\\b\""},
      {std::string("a\0b", 3), "meta.id must be a single folder name: \"a\\u0000b\""},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(commands.error("save_book_outline_command", outline_args("/src", {{"id", test.id}})), test.error);
  }
  // Not even the project's folder was made, so the id is refused before anything is created. This
  // matters for "../../escape", which would otherwise lead out of it.
  EXPECT_FALSE(fs::exists(home.default_data_dir() / "books" / sha256_hex("/src")));
}

// Every regular file below `root` with its bytes.
std::map<std::string, std::string> files_below(const fs::path& root) {
  // Keyed by path, so comparing two of these maps shows files that were added, removed or changed,
  // whatever order the folders are read in. Empty folders do not appear.
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) found[entry.path().string()] = read_text(entry.path());
  }
  return found;
}

TEST(BookRecordsTest, RecordArgumentsOfAnotherShapeAreRefusedBeforeAnythingIsWritten) {
  IsolatedHome home;
  CommandHarness commands;
  const Json meta = {{"id", "b1"}, {"sourcePath", "/src/tree"}};
  const Json outline = {{"chapters", {{{"id", "c1"}, {"order", 1}, {"title", "One"}}}}};
  const Json glossary = {{"terms", Json::array()}};
  fs::path book = commands.ok("save_book_outline_command",
                              {{"sourcePath", "/src/tree"}, {"meta", meta}, {"outline", outline}, {"glossary", glossary}})
                      ["bookPath"]
                          .get<std::string>();
  // Gives the book some progress, which a refused call could destroy and the checks at the end
  // would miss.
  commands.ok("update_generation_state_command",
              {{"bookPath", book.string()}, {"state", {{"phase", "writing"}, {"completedChapterIds", {"c1"}}}}});
  const std::map<std::string, std::string> before = files_below(home.default_data_dir());

  struct Shape {
    Json value;
    std::string named;  // as a refusal names it
  };
  // One value of each JSON type other than an object, with the words a refusal uses for it.
  const std::vector<Shape> wrong = {{"x", "string \"x\""}, {5, "integer `5`"}, {nullptr, "null"},
                                    {Json::array(), "sequence"}, {true, "boolean `true`"}};
  struct Case {
    std::string command, key, record;
    Json args;  // valid arguments, `key` replaced by each wrong shape
  };
  const Json save = {{"sourcePath", "/src/tree"}, {"meta", meta}, {"outline", outline}, {"glossary", glossary}};
  // `save` aims at the book that already exists and `fresh` at a source without one, since
  // replacing a book and making the first one both have to refuse.
  const Json fresh = {{"sourcePath", "/src/new"}, {"meta", {{"id", "b2"}}}, {"outline", outline}, {"glossary", glossary}};
  const Json update = {{"bookPath", book.string()}, {"state", {{"phase", "done"}}}};
  std::vector<Case> cases;
  // Two argument sets with three keys each, plus the state update, make 7 cases. With 5 wrong
  // shapes that is 35 refused calls.
  for (const Json& args : {save, fresh}) {
    cases.push_back({"save_book_outline_command", "meta", "BookMeta", args});
    cases.push_back({"save_book_outline_command", "outline", "BookOutline", args});
    cases.push_back({"save_book_outline_command", "glossary", "BookGlossary", args});
  }
  cases.push_back({"update_generation_state_command", "state", "GenerationState", update});
  for (const Case& test : cases) {
    for (const Shape& shape : wrong) {
      // Starts from valid arguments each time, so that only the one replaced key can be the reason
      // for the refusal.
      Json args = test.args;
      args[test.key] = shape.value;
      EXPECT_EQ(commands.error(test.command, args), "invalid args `" + test.key + "` for command `" + test.command +
                                                        "`: invalid type: " + shape.named + ", expected struct " +
                                                        test.record)
          << test.command << " " << args.dump();
    }
  }
  EXPECT_EQ(files_below(home.default_data_dir()), before) << "nothing was written";
  // Checked separately, because the file map above would not notice an empty folder left by a
  // refused first save.
  EXPECT_FALSE(fs::exists(home.default_data_dir() / "books" / sha256_hex("/src/new")));
  // The run's phase and finished chapters are still there.
  Json state = commands.ok("load_book_command", {{"bookPath", book.string()}})["state"];
  EXPECT_EQ(state["phase"], "writing");
  EXPECT_EQ(state["completedChapterIds"], Json::array({"c1"}));
}

TEST(BookRecordsTest, ABookIsSavedOnlyForAnAbsoluteSourceFolder) {
  IsolatedHome home;
  CommandHarness commands;
  // The paths are refused as written: "~" is not expanded and a relative path is not resolved
  // against the working folder.
  struct Case {
    std::string source_path;
    Json meta;
    std::string refusal;
  } cases[] = {
      {"tree", {{"id", "b"}}, "sourcePath must be an absolute path: tree"},
      {"./tree", {{"id", "b"}}, "sourcePath must be an absolute path: ./tree"},
      {"~/tree", {{"id", "b"}}, "sourcePath must be an absolute path: ~/tree"},
      {"../tree", {{"id", "b"}}, "sourcePath must be an absolute path: ../tree"},
      {"", {{"id", "b"}}, "sourcePath must be an absolute path: "},
      // The metadata's copy names the same tree: a relative one is refused too.
      {"/src/tree", {{"id", "b"}, {"sourcePath", "tree"}}, "sourcePath must be an absolute path: tree"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(commands.error("save_book_outline_command", outline_args(test.source_path, test.meta)), test.refusal)
        << test.source_path;
  }
  EXPECT_FALSE(fs::exists(home.default_data_dir() / "books")) << "nothing was written";
  // The counterpart that must pass, with the same absolute path in both places.
  commands.ok("save_book_outline_command", outline_args("/src/tree", {{"id", "b"}, {"sourcePath", "/src/tree"}}));
}

TEST(BookRecordsTest, LoadBookAnswersRecordsChaptersAndDefaults) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir other;
  fs::path book =
      commands
          .ok("save_book_outline_command",
              outline_args("/src", {{"id", "b"}, {"updatedAt", "u"}, {"createdAt", "c"}},
                           Json::parse(R"({"chapters":[{"id":"c1","order":1,"title":"One"}]})")))["bookPath"]
          .get<std::string>();
  write_text(book / "chapters" / "01-one.md", "# One\n");
  // The state is the one record a book can do without: it loads as an empty object, while a
  // missing glossary further down is an error.
  fs::remove(book / "state.json");

  Json loaded = commands.ok("load_book_command", {{"bookPath", book.string()}});
  // The chapter joins the id and title of the outline with the name and text of its file. Without
  // full-book.md the merged text is null.
  EXPECT_EQ(loaded.dump(), Json::parse(R"({"bookPath": ")" + book.string() + R"(",
    "meta": {"createdAt": "c", "id": "b", "updatedAt": "u"},
    "outline": {"chapters": [{"id": "c1", "order": 1, "title": "One"}]},
    "glossary": {"terms": []},
    "state": {},
    "chapters": [{"id": "c1", "order": 1, "title": "One", "fileName": "01-one.md", "content": "# One\n"}],
    "fullBookContent": null})")
                               .dump());

  write_text(book / "full-book.md", "merged");
  // A state that does not parse is treated like a missing one.
  write_text(book / "state.json", "{broken");
  loaded = commands.ok("load_book_command", {{"bookPath", book.string()}});
  EXPECT_EQ(loaded["fullBookContent"], "merged");
  EXPECT_EQ(loaded["state"], Json::object());

  fs::remove(book / "glossary.json");
  EXPECT_EQ(commands.error("load_book_command", {{"bookPath", book.string()}}),
            "The book's glossary.json is missing: " + (book / "glossary.json").string());
  // An existing file is refused with the same words as a path that does not exist, since a book
  // has to be a folder.
  EXPECT_EQ(commands.error("load_book_command", {{"bookPath", (book / "meta.json").string()}}),
            "Book path not found: " + (book / "meta.json").string());
  EXPECT_EQ(commands.error("load_book_command", {{"bookPath", (other / "none").string()}}),
            "Book path not found: " + (other / "none").string());
}

// A book folder that is there but lacks a record is damaged, never gone: loading names the record
// (code `damaged`, subject the record), and the shelf marks the same record on the listed book.
TEST(BookRecordsTest, ADamagedBookNamesTheRecordItLacksWhereAGoneOneIsNotFound) {
  // `damage` breaks a whole book in one way, and `subject` is the record both the loading error
  // and the shelf should name.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> damage;
    std::string subject;
    std::string text;  // with {book} for the book folder
    bool listed;       // a book whose meta.json is gone is named among the unreadable books instead
  };
  const std::vector<Case> cases = {
      {"outline removed", [](const fs::path& b) { fs::remove(b / "outline.json"); }, "outline.json",
       "The book's outline.json is missing: {book}/outline.json", true},
      {"glossary removed", [](const fs::path& b) { fs::remove(b / "glossary.json"); }, "glossary.json",
       "The book's glossary.json is missing: {book}/glossary.json", true},
      {"meta removed", [](const fs::path& b) { fs::remove(b / "meta.json"); }, "meta.json",
       "The book's meta.json is missing: {book}/meta.json", false},
      {"chapters folder removed", [](const fs::path& b) { fs::remove_all(b / "chapters"); }, "chapters",
       "The book's chapters is missing: {book}/chapters", true},
      {"chapters folder replaced by a file", [](const fs::path& b) {
         fs::remove_all(b / "chapters");
         write_text(b / "chapters", "x");
       }, "chapters", "The book's chapters cannot be read: IO error: Not a directory (os error 20)", true},
      {"outline not JSON", [](const fs::path& b) { write_text(b / "outline.json", "{broken"); }, "outline.json",
       "The book's outline.json cannot be read: Failed to parse JSON file {book}/outline.json", true},
  };
  // Each case has its own home, so the shelf can only show the one book that was just damaged.
  for (const Case& c : cases) {
    IsolatedHome home;
    CommandHarness commands;
    fs::path book = commands.ok("save_book_outline_command", outline_args("/src", {{"id", "b"}, {"title", "B"}}))["bookPath"]
                        .get<std::string>();
    c.damage(book);
    std::optional<CommandAnswer> answer = commands.invoke("load_book_command", {{"bookPath", book.string()}});
    // Covers a command that gave no answer as well as one that succeeded. The lines below read the
    // answer and need both ruled out.
    ASSERT_TRUE(answer && !answer->ok) << c.name;
    EXPECT_EQ(app_error_code_name(answer->error_code), "damaged") << c.name;
    EXPECT_EQ(answer->facts.value("subject", ""), c.subject) << c.name;
    std::string expected = c.text;
    // Puts the real folder in place of the six characters "{book}". The texts use it at most once,
    // so one replacement is enough.
    if (std::size_t at = expected.find("{book}"); at != std::string::npos) expected.replace(at, 6, book.string());
    // Compares only the beginning, because after a parse error the message goes on with the
    // parser's own details.
    EXPECT_TRUE(answer->value.get<std::string>().starts_with(expected)) << c.name << ": " << answer->value;

    Json shelf = commands.ok("list_books_command");
    Json unreadable = commands.ok("list_unreadable_books_command");
    // Without meta.json the shelf cannot describe the book, so it moves to the unreadable list.
    // With other damage it stays on the shelf and carries a mark.
    if (c.listed) {
      ASSERT_EQ(shelf.size(), 1u) << c.name;
      EXPECT_EQ(shelf[0]["damagedRecord"], c.subject) << c.name;
      EXPECT_EQ(unreadable, Json::array()) << c.name;
    } else {
      EXPECT_EQ(shelf, Json::array()) << c.name;
      ASSERT_EQ(unreadable.size(), 1u) << c.name;
      EXPECT_EQ(unreadable[0]["record"], "meta.json") << c.name;
      EXPECT_EQ(unreadable[0]["bookPath"], book.string()) << c.name;
    }
  }

  // A whole book carries no mark; a folder that is gone stays `not_found`.
  IsolatedHome home;
  CommandHarness commands;
  fs::path book =
      commands.ok("save_book_outline_command", outline_args("/src", {{"id", "b"}}))["bookPath"].get<std::string>();
  EXPECT_EQ(commands.ok("list_books_command")[0]["damagedRecord"], nullptr);
  fs::remove_all(book);
  std::optional<CommandAnswer> gone = commands.invoke("load_book_command", {{"bookPath", book.string()}});
  ASSERT_TRUE(gone && !gone->ok);
  EXPECT_EQ(app_error_code_name(gone->error_code), "not_found");
  // With the whole folder gone there is no single record to name, so the subject is left empty.
  EXPECT_EQ(gone->facts.value("subject", ""), "");
}

TEST(BookRecordsTest, AFirstSaveLeavesNoHiddenFolderAndNeverListsOne) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir source;
  // The source tree really exists here, and saving fingerprints it into the source manifest
  // checked below.
  write_text(source / "src/a.c", "int a;\n");
  fs::path book = commands.ok("save_book_outline_command", outline_args(source.path().string(), {{"id", "b"}}))["bookPath"]
                      .get<std::string>();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(book.parent_path())) names.push_back(entry.path().filename().string());
  // The book is built under a hidden name beside its final place. Nothing but the finished folder
  // may be left there.
  EXPECT_EQ(names, std::vector<std::string>{"b"});
  for (const char* record : {"meta.json", "outline.json", "glossary.json", "state.json", "knowledge/source-manifest.json"}) {
    EXPECT_TRUE(fs::is_regular_file(book / record)) << record;
  }
  // What a save that died mid-way leaves: a hidden folder, which the shelf never shows as a book.
  fs::path staging = book.parent_path() / ".c.new-abcdef";
  // The metadata here is readable and has an id, so only the hidden name can keep this folder off
  // the shelf.
  write_text(staging / "meta.json", R"({"id":"c","title":"half"})");
  write_text(staging / "outline.json", "{}");
  Json shelf = commands.ok("list_books_command");
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0]["id"], "b");
  // It must not be reported as a damaged book either.
  EXPECT_EQ(commands.ok("list_unreadable_books_command"), Json::array());
}

// Where a first save may be when its process is killed: each moment is waited for by watching the
// project folder, then the process gets SIGKILL.
bool staging_holds(const fs::path& project, const char* name) {
  // The save renames and fills folders while this scan runs. With an error code, a folder that is
  // missing or vanishes ends the scan and gives false instead of throwing.
  std::error_code error;
  for (fs::directory_iterator entries(project, error), end; !error && entries != end; entries.increment(error)) {
    const std::string folder = entries->path().filename().string();
    // An empty `name` asks only whether the hidden folder is there, otherwise it must also hold
    // that entry. The prefix contains the id "b" used by the kill test.
    if (folder.starts_with(".b.new-") && (name[0] == '\0' || fs::exists(entries->path() / name))) return true;
  }
  return false;
}

TEST(BookRecordsTest, AFirstSaveKilledAtAnyMomentLeavesNoBookOrAWholeOne) {
  TempDir source;
  // Enough content that fingerprinting the tree for the book's manifest takes a while.
  const std::string block(16 * 1024, 'x');
  // 600 files of 16 KiB come to about 9.8 million bytes. The appended number makes the content of
  // each file different.
  for (int i = 0; i < 600; ++i) write_text(source / ("src/f" + std::to_string(i) + ".c"), block + std::to_string(i));
  struct Moment {
    std::string name;
    std::function<bool(const fs::path& project)> reached;
  };
  // The first four moments look into the hidden folder, while the last one waits for the folder
  // under its final name.
  const std::vector<Moment> moments = {
      {"the hidden folder is made", [](const fs::path& p) { return staging_holds(p, ""); }},
      {"the manifest is being written", [](const fs::path& p) { return staging_holds(p, "knowledge"); }},
      {"the outline is written", [](const fs::path& p) { return staging_holds(p, "outline.json"); }},
      {"the state is written", [](const fs::path& p) { return staging_holds(p, "state.json"); }},
      {"the book is in place", [](const fs::path& p) { return fs::exists(p / "b"); }},
  };
  for (const Moment& moment : moments) {
    IsolatedHome home;
    CommandHarness commands;
    const fs::path project = home.default_data_dir() / "books" / sha256_hex(source.path().string());
    fs::create_directories(project);
    const Json meta = {{"id", "b"}, {"title", "B"}};
    const Json outline = {{"chapters", Json::array({{{"id", "c1"}, {"order", 1}, {"title", "One"}}})}};
    const Json glossary = {{"terms", Json::array()}};
    // The child shares the folders on disk with the parent but has its own copy of memory, so the
    // parent can learn the outcome only from the files and the exit.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once. It must not go on into the rest of the test, nor run exit
    // handlers or write out the stdio buffers it copied from the parent.
    if (child == 0) ::_exit(save_book_outline(source.path().string(), meta, outline, glossary) ? 0 : 1);
    // A minute for a stuck machine; the save itself takes well under a second.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool reached = false;
    // Polls without sleeping, because some of the moments last only briefly. sched_yield lets the
    // child run in between.
    while (!(reached = moment.reached(project)) && std::chrono::steady_clock::now() < deadline) {
      // With WNOHANG this returns the child's id only when it has ended, and collects it at the
      // same time. Setting `child` to 0 then keeps the code below from signalling an id that no
      // longer belongs to it.
      if (::waitpid(child, nullptr, WNOHANG) == child) {
        child = 0;  // finished before the moment was seen: the whole book must be there
        break;
      }
      ::sched_yield();
    }
    // Waits for the killed child before going on, so that nothing can still be writing while the
    // files are examined.
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }

    Json shelf = commands.ok("list_books_command");
    // The child may run on between the moment being seen and the signal arriving. What is on disk
    // therefore decides which outcome is checked, not the moment that was awaited.
    if (fs::exists(project / "b")) {
      ASSERT_EQ(shelf.size(), 1u) << moment.name;
      EXPECT_EQ(shelf[0]["damagedRecord"], nullptr) << moment.name << ": " << shelf[0];
      Json loaded = commands.ok("load_book_command", {{"bookPath", (project / "b").string()}});
      EXPECT_EQ(loaded["outline"], outline) << moment.name;
      EXPECT_EQ(loaded["meta"]["title"], "B") << moment.name;
    } else {
      // No book is acceptable only if the kill came at the awaited moment. A save that ended by
      // itself without a book, or a wait that ran out, fails here.
      EXPECT_TRUE(reached) << moment.name << ": the save ended without its book";
      EXPECT_EQ(shelf, Json::array()) << moment.name;
    }
    // A hidden folder left by the kill must not show up as a damaged book.
    EXPECT_EQ(commands.ok("list_unreadable_books_command"), Json::array()) << moment.name;
    // Saving again after the kill makes the whole book.
    commands.ok("save_book_outline_command", {{"sourcePath", source.path().string()}, {"meta", meta}, {"outline", outline}, {"glossary", glossary}});
    // One book and no more: the leftovers of the killed save neither block the new one nor count
    // beside it.
    EXPECT_EQ(commands.ok("list_books_command").size(), 1u) << moment.name;
  }
}

TEST(BookRecordsTest, GenerationPhasesSetTheBookStatus) {
  IsolatedHome home;
  CommandHarness commands;
  // The outline names two chapters, which is what "done" is measured against further down.
  Json two_chapters = Json::parse(R"({"chapters":[{"id":"c1","order":1},{"id":"c2","order":2}]})");
  fs::path book = commands
                      .ok("save_book_outline_command",
                          outline_args("/src", {{"id", "b"}, {"updatedAt", "old"}}, two_chapters))["bookPath"]
                      .get<std::string>();
  // Resets the metadata before each update, sends the state and returns the resulting status. The
  // time "old" serves as a marker: if it is still there afterwards, the metadata was not rewritten
  // and the answer is "unchanged".
  auto status_after = [&](const Json& state) {
    write_text(book / "meta.json", R"({"id": "b", "updatedAt": "old", "keep": {"b": 1, "a": 2}})");
    EXPECT_TRUE(
        commands.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", state}}).is_null());
    // The state is stored as sent, with its keys sorted, whether or not its phase is a known one.
    EXPECT_EQ(read_text(book / "state.json"), dump_pretty(sort_keys(state)));
    Json meta = Json::parse(read_text(book / "meta.json"));
    if (meta["updatedAt"] == "old") return std::string("unchanged");
    // Rewriting the metadata keeps fields it does not know and sorts the keys inside them too.
    EXPECT_EQ(meta["keep"].dump(), R"({"a":2,"b":1})");
    EXPECT_TRUE(testing::is_written_time(meta["updatedAt"].get<std::string>())) << meta["updatedAt"];
    return meta["status"].get<std::string>();
  };
  // The writing phase and both polishing phases share one status, since the book is still being
  // worked on in each.
  EXPECT_EQ(status_after({{"phase", "writing"}, {"currentChapterId", "c1"}}), "generating");
  EXPECT_EQ(status_after({{"phase", "adjacentPolish"}}), "generating");
  EXPECT_EQ(status_after({{"phase", "bookPolish"}}), "generating");
  EXPECT_EQ(status_after({{"phase", "failed"}, {"failedChapterIds", {"c2"}}}), "failed");
  EXPECT_EQ(status_after({{"phase", "cancelled"}, {"cancelled", true}}), "cancelled");
  // Phase names are compared with their case, and a phase that is not text matches none. Both
  // states are stored but leave the metadata alone.
  EXPECT_EQ(status_after({{"phase", "Writing"}}), "unchanged");
  EXPECT_EQ(status_after({{"phase", 3}}), "unchanged");
  // A state that is no object is refused with the arguments; the stored one stays.
  const std::string stored = read_text(book / "state.json");
  // An array never reaches the code that compares phases. It is turned away with the arguments,
  // before state.json is written.
  EXPECT_EQ(commands.error("update_generation_state_command", {{"bookPath", book.string()}, {"state", Json::array()}}),
            "invalid args `state` for command `update_generation_state_command`: invalid type: sequence, expected "
            "struct GenerationState");
  EXPECT_EQ(read_text(book / "state.json"), stored);

  write_text(book / "chapters" / "01-a.md", "one");
  // This file holds only white space, so it does not count as a written chapter. With "01-a.md"
  // alone, one of two chapters is there and "done" gives "draft".
  write_text(book / "chapters" / "03-blank.md", " \n");
  EXPECT_EQ(status_after({{"phase", "done"}}), "draft");
  // Reaching "done" also writes the fact map, even while chapters are still missing.
  EXPECT_TRUE(fs::is_regular_file(book / "knowledge" / "fact-map.json"));
  // Now both chapters of the outline have text, so the same phase gives "completed".
  write_text(book / "chapters" / "02-b.md", "two");
  EXPECT_EQ(status_after({{"phase", "done"}}), "completed");
  // An outline without chapters asks for none, so even a missing chapters folder leaves nothing
  // undone.
  write_text(book / "outline.json", R"({"chapters": []})");
  fs::remove_all(book / "chapters");
  EXPECT_EQ(status_after({{"phase", "done"}}), "completed");
  // A missing outline is handled the same way and does not turn the update into an error.
  fs::remove(book / "outline.json");
  EXPECT_EQ(status_after({{"phase", "done"}}), "completed");
}

TEST(BookRecordsTest, GenerationStateFailuresLeaveEarlierWritesInPlace) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir other;
  // A book folder that does not exist is refused and named in the error.
  EXPECT_EQ(commands.error("update_generation_state_command",
                           {{"bookPath", (other / "missing").string()}, {"state", {{"phase", "done"}}}}),
            "Book path not found: " + (other / "missing").string());
  fs::path book = testing::make_data_book(commands);
  // Valid JSON, but not an object, so there is nowhere to put a status.
  write_text(book / "meta.json", "[1]");
  EXPECT_EQ(commands.error("update_generation_state_command",
                           {{"bookPath", book.string()}, {"state", {{"phase", "writing"}}}}),
            "Expected a JSON object in " + (book / "meta.json").string());
  // The state is written before the metadata is read, so the new phase stays stored although the
  // command reports a failure. A caller cannot take an error here to mean that nothing changed.
  EXPECT_EQ(read_text(book / "state.json"), "{\n  \"phase\": \"writing\"\n}");
}

}  // namespace
}  // namespace lf
