// One writer per book across processes: concurrent saves from separate processes (two windows, or
// the command-line tool beside the app) all land, in a book and in the settings file; leftovers of
// a killed writer are cleared.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/file_lock.h"
#include "support/lock_waiters.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::write_text;

// Also the number of chapters create_book makes, so that writer i has a chapter c followed by i to
// mark as completed. Changing it adjusts the expected counts too.
constexpr int kWriters = 48;

// Runs one invoke process per argument set, all at once, and fails on any refusal.
void run_all_at_once(const IsolatedHome& home, const std::string& command, const std::vector<Json>& argument_sets) {
  std::vector<std::thread> threads;
  // Sized before any thread starts, so each thread writes its own element and the vector does not
  // reallocate under them.
  std::vector<ProcessOutput> outputs(argument_sets.size());
  for (std::size_t i = 0; i < argument_sets.size(); ++i) {
    // The index is captured by value because the loop variable moves on while the thread runs. The
    // rest is captured by reference, which holds because the threads are joined before this
    // function returns.
    threads.emplace_back([&, i] {
      outputs[i] = testing::run_invoke({command, dump_compact(argument_sets[i])},
                                       {{"HOME", home.home().string()},
                                        {"XDG_DATA_HOME", (home.home() / "data").string()},
                                        {"XDG_CONFIG_HOME", (home.home() / "config").string()}});
    });
  }
  // Outputs may be read only after the join; before it, a thread could still be writing its
  // element.
  for (std::thread& thread : threads) thread.join();
  // ASSERT leaves this function alone, not the test that called it, so after a refusal the caller
  // carries on to its own counts.
  for (const ProcessOutput& output : outputs) ASSERT_EQ(output.exit_code, 0) << output.stdout_text << output.stderr_text;
}

// Saves an outline with meta id b and returns the folder that the command reports. Callers set up
// an IsolatedHome first, and the deletion test calls this a second time to get a fresh book.
fs::path create_book(CommandHarness& commands) {
  Json chapters = Json::array();
  for (int i = 1; i <= kWriters; ++i) chapters.push_back({{"id", "c" + std::to_string(i)}, {"order", i}, {"title", "T"}});
  return commands
      .ok("save_book_outline_command", {{"sourcePath", "/src/a"}, {"meta", {{"id", "b"}}},
                                        {"outline", {{"chapters", chapters}}}, {"glossary", Json::object()}})["bookPath"]
      .get<std::string>();
}

// Three batches of 48 processes run one after another, each batch adding to shared files. If two
// writers read the same old content and both wrote, the later one would drop the other's entry and
// a count would fall below 48.
TEST(BookLockTest, ConcurrentProcessesLoseNoUpdate) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = create_book(commands);

  std::vector<Json> notes, explains, chapters;
  for (int i = 1; i <= kWriters; ++i) {
    std::string n = std::to_string(i);
    notes.push_back({{"bookPath", book.string()},
                     {"note",
                      {{"id", "n" + n}, {"chapterId", "c1"}, {"chapterTitle", "C"}, {"quote", "q"}, {"comment", n},
                       {"color", "yellow"}, {"createdAt", ""}, {"updatedAt", ""}}}});
    explains.push_back({{"bookPath", book.string()},
                        {"record",
                         {{"id", "e" + n}, {"projectId", "p"}, {"symbolName", "s" + n}, {"filePath", "f" + n + ".rs"},
                          {"architectureContext", "a"}, {"responsibility", "r"}, {"codeDeepDive", "d"},
                          {"designRationale", "w"}, {"updatedAt", "t"}}}});
    chapters.push_back({{"bookPath", book.string()}, {"chapterId", "c" + n}, {"order", i}, {"title", "T" + n},
                        {"content", "Body " + n}});
  }
  run_all_at_once(home, "save_book_note_command", notes);
  run_all_at_once(home, "save_four_layer_explain_command", explains);
  // This save touches two shared files besides its chapter: it lists the chapter id in state.json
  // and marks the chapter in outline.json. Both are counted below.
  run_all_at_once(home, "save_chapter_command", chapters);

  EXPECT_EQ(commands.ok("load_book_notes_command", {{"bookPath", book.string()}}).size(), static_cast<std::size_t>(kWriters));
  EXPECT_EQ(commands.ok("load_four_layer_explains_command", {{"bookPath", book.string()}}).size(),
            static_cast<std::size_t>(kWriters));
  Json state = Json::parse(read_text(book / "state.json"));
  // A set, so that an id listed twice can't make up for one that was lost.
  std::set<std::string> completed;
  for (const Json& id : state["completedChapterIds"]) completed.insert(id.get<std::string>());
  EXPECT_EQ(completed.size(), static_cast<std::size_t>(kWriters)) << state.dump();
  std::size_t marked = 0;
  Json outline = Json::parse(read_text(book / "outline.json"));
  for (const Json& chapter : outline["chapters"]) {
    // The check for the key comes first because indexing a const JSON object with a missing key is
    // not allowed. The truth value adds 1 or 0.
    marked += chapter.contains("status") && chapter["status"] == "completed";
  }
  EXPECT_EQ(marked, static_cast<std::size_t>(kWriters)) << outline.dump();
}

// This test stands for another process in the middle of its own read-change-write of the
// settings file: while it holds the file's lock, a command in a separate process that changes
// another key waits, then keeps the key written meanwhile.
TEST(BookLockTest, ASettingsSaveWaitsForAnotherProcessAndKeepsItsKey) {
  IsolatedHome home;
  const fs::path folder = home.home() / "config" / "com.lanternfly.app";
  fs::create_directories(folder);
  // Taken before the command starts, so the command can't slip through and finish before this test
  // has the lock.
  Result<FileLock> other = FileLock::exclusive(folder / ".settings.json.lock");
  ASSERT_TRUE(other);

  const std::string exports = (home.home() / "exports").string();
  ProcessOutput output;
  std::thread command([&] {
    output = testing::run_invoke({"set_export_directory", dump_compact(Json{{"directory", exports}})},
                                 {{"HOME", home.home().string()},
                                  {"XDG_DATA_HOME", (home.home() / "data").string()},
                                  {"XDG_CONFIG_HOME", (home.home() / "config").string()}});
  });
  // Waiting for a visible waiter, instead of sleeping for a fixed time, makes sure the command has
  // reached the lock before the file is changed.
  EXPECT_TRUE(testing::wait_for_lock_waiter(folder / ".settings.json.lock")) << "the command never waited for the lock";
  // Written while the command is blocked. Had the command read the settings before asking for the
  // lock, it would save its older copy and this key would vanish.
  write_text(folder / "settings.json", R"({"account_api_base": "http://127.0.0.1:9/other"})");
  { FileLock release = std::move(other).value(); }
  // The join has to follow the release on the line above; the other way round, this thread would
  // wait for a command that is itself waiting for the lock.
  command.join();

  ASSERT_EQ(output.exit_code, 0) << output.stdout_text << output.stderr_text;
  // Compares the whole object, so both keys must be there and nothing else.
  EXPECT_EQ(Json::parse(read_text(folder / "settings.json")),
            (Json{{"account_api_base", "http://127.0.0.1:9/other"}, {"export_directory", exports}}));
}

// A delete and a write of one book from two processes: whichever holds the lock first finishes,
// and the other neither removes a book mid-write nor writes stray files where a book was.
TEST(BookLockTest, DeletingAndWritingABookWaitForEachOther) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = create_book(commands);
  const std::vector<std::pair<std::string, std::string>> environment = {
      {"HOME", home.home().string()},
      {"XDG_DATA_HOME", (home.home() / "data").string()},
      {"XDG_CONFIG_HOME", (home.home() / "config").string()}};
  auto in_background = [&](const std::string& command, const Json& args, ProcessOutput& output) {
    // The command and its arguments are copied, as the caller's temporaries may be gone before the
    // thread runs. The output and environment are references, so they must live until the join.
    return std::thread([&, command, args] { output = testing::run_invoke({command, dump_compact(args)}, environment); });
  };

  // A writer holds the lock: the delete waits for it.
  {
    // Stands in for a writer at work. The inner block ends this round's lock, output and thread
    // before the second half reuses the same path.
    Result<FileLock> writer = FileLock::exclusive(book / ".book.lock");
    ASSERT_TRUE(writer);
    ProcessOutput deleted;
    std::thread deleting = in_background("delete_book_command", {{"bookPath", book.string()}}, deleted);
    EXPECT_TRUE(testing::wait_for_lock_waiter(book / ".book.lock")) << "the delete never waited for the lock";
    // Read before the release, the one time at which a delete that ignored the lock could be
    // caught.
    EXPECT_TRUE(fs::exists(book / "meta.json")) << "the book was removed while its writer held the lock";
    { FileLock release = std::move(writer).value(); }
    deleting.join();
    EXPECT_EQ(deleted.exit_code, 0) << deleted.stdout_text << deleted.stderr_text;
    EXPECT_FALSE(fs::exists(book));
  }

  // The delete holds the lock: the waiting save finds the book gone and writes nothing.
  book = create_book(commands);
  // The roles are swapped: this thread now plays the deleting process, and the save runs in the
  // background.
  Result<FileLock> deleter = FileLock::exclusive(book / ".book.lock");
  ASSERT_TRUE(deleter);
  ProcessOutput saved;
  std::thread saving = in_background(
      "save_chapter_command",
      {{"bookPath", book.string()}, {"chapterId", "c1"}, {"order", 1}, {"title", "T"}, {"content", "Body"}}, saved);
  EXPECT_TRUE(testing::wait_for_lock_waiter(book / ".book.lock")) << "the save never waited for the lock";
  // The lock file goes with the folder, but the lock belongs to the open file and lasts until the
  // release. The save then gets a lock on a file that no longer has a name, so it has to look for
  // the book again after the wait, not just before it.
  fs::remove_all(book);
  { FileLock release = std::move(deleter).value(); }
  saving.join();
  EXPECT_NE(saved.exit_code, 0);
  // The refusal is printed to standard output as one line, with a failing exit code. A save that
  // recreated missing folders would succeed here and leave a chapter without a book.
  EXPECT_EQ(saved.stdout_text, "Book path not found: " + book.string() + "\n") << saved.stderr_text;
  EXPECT_FALSE(fs::exists(book)) << "stray files were written where the book was";
}

// Lets a function that holds the lock call another that takes it too, without blocking on itself.
// The hold is counted, so the lock is given up when the last of the nested holds ends.
TEST(BookLockTest, ALockHeldByThisThreadIsTakenAgainWithoutWaiting) {
  testing::TempDir folder;
  Result<FileLock> outer = FileLock::exclusive(folder / ".lock");
  ASSERT_TRUE(outer);
  Result<FileLock> inner = FileLock::exclusive(folder / ".lock");
  ASSERT_TRUE(inner);
  // Another thread must wait until both are released.
  std::atomic<bool> taken = false;
  // Uses its own thread because the repeated hold belongs to a thread: asked from here, a third
  // request would succeed at once and prove nothing.
  std::thread other([&] {
    Result<FileLock> lock = FileLock::exclusive(folder / ".lock");
    taken = static_cast<bool>(lock);
  });
  EXPECT_TRUE(testing::wait_for_lock_waiter(folder / ".lock"));
  { FileLock drop = std::move(inner).value(); }
  // Releasing the flock would have woken the waiter at once, taking its request off the list.
  EXPECT_TRUE(testing::lock_has_waiter(folder / ".lock")) << "dropping the inner hold released the lock";
  // Read while the other thread may be running, which is why taken is atomic.
  EXPECT_FALSE(taken);
  { FileLock drop = std::move(outer).value(); }
  // The outer hold has to be gone before this join, or neither thread could go on.
  other.join();
  EXPECT_TRUE(taken);
}

TEST(BookLockTest, TemporariesOfAKilledWriterAreRemovedWhenTheBookIsOpened) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = create_book(commands);
  // A leftover is recognised by its whole name: a leading dot, then .tmp- and eight hex digits at
  // the end. One lies in the book folder itself, one in chapters and one in notes, so all three
  // places are cleared.
  const std::vector<fs::path> stale = {book / ".state.json.tmp-1a2b3c4d", book / "chapters" / ".01-t.md.tmp-deadbeef",
                                       book / "notes" / ".notes.json.tmp-00000000"};
  // Near misses, one for each part of the pattern: eight characters that are not hex, no leading
  // dot, and three digits instead of eight. They could be a user's own files, so they must stay.
  const std::vector<fs::path> kept = {book / "chapters" / ".x.tmp-nothex!!", book / "keep.tmp-12345678",
                                      book / ".short.tmp-123"};
  for (const fs::path& file : stale) write_text(file, "half");
  for (const fs::path& file : kept) write_text(file, "mine");

  // An ordinary load does the clearing; no separate cleanup command is needed.
  commands.ok("load_book_command", {{"bookPath", book.string()}});
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST(BookLockTest, ABlankBookIdIsRefused) {
  IsolatedHome home;
  CommandHarness commands;
  // A space, a mix of tab, space and newline, and the empty text: looking for an empty id alone
  // would let the first two become folder names.
  for (const char* id : {" ", "\t \n", ""}) {
    std::string error = commands.error("save_book_outline_command", {{"sourcePath", "/src/a"}, {"meta", {{"id", id}}},
                                                                     {"outline", Json::object()}, {"glossary", Json::object()}});
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(error.rfind("meta.id must be a single folder name", 0), 0u) << error;
  }
  // Nothing was created for the refused books.
  fs::path books = home.default_data_dir() / "books";
  // Either outcome is accepted: the books folder may be absent or present, as long as it has no
  // entries.
  EXPECT_TRUE(!fs::exists(books) || fs::is_empty(books));
}

}  // namespace
}  // namespace lf
