// The run lock over real files and real processes: the generation state's run phases take it, and
// a run that dies, however it dies, no longer counts as writing its book.

#include "services/books/book_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/books/book_records.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::IsolatedHome;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

fs::path make_book(CommandHarness& commands, const std::string& id) {
  Json created = commands.ok("save_book_outline_command", {{"sourcePath", "/src/" + id},
                                                           {"meta", {{"id", id}}},
                                                           {"outline", {{"chapters", Json::array()}}},
                                                           {"glossary", Json::object()}});
  return created["bookPath"].get<std::string>();
}

Json run_status(CommandHarness& commands, const fs::path& book) {
  return commands.ok("book_run_status_command", {{"bookPath", book.string()}});
}

const Json kNone = {{"heldHere", false}, {"live", false}};
const Json kHere = {{"heldHere", true}, {"live", true}};
const Json kElsewhere = {{"heldHere", false}, {"live", true}};

Json writing(const std::string& chapter) {
  return {{"phase", "writing"}, {"currentChapterId", chapter}, {"completedChapterIds", Json::array()}};
}

// A child process that records a run's first phase, as a run does, and then waits to be killed.
// Answers its id once the phase is recorded, or -1 when the child could not record it.
pid_t child_running(const fs::path& book) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    char answer = update_generation_state(book.string(), read_generation_state(writing("c1"))) ? '1' : '0';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  pollfd wait{ready[0], POLLIN, 0};
  // The child only writes two small files; the minute is there for a stuck machine.
  bool answered = child > 0 && ::poll(&wait, 1, 60'000) == 1 && ::read(ready[0], &answer, 1) == 1;
  ::close(ready[0]);
  if (answered && answer == '1') return child;
  if (child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  return -1;
}

TEST(BookRunTest, ARunKilledWithSigkillNoLongerHoldsItsBook) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = make_book(commands, "killed");
  EXPECT_EQ(run_status(commands, book), kNone) << "no run ever wrote it";

  pid_t child = child_running(book);
  ASSERT_GT(child, 0);
  EXPECT_EQ(run_status(commands, book), kElsewhere);
  // While the other process lives, this one cannot record a run of the book, and writes nothing.
  std::string state = read_text(book / "state.json");
  std::string refused =
      commands.error("update_generation_state_command", {{"bookPath", book.string()}, {"state", writing("c2")}});
  EXPECT_EQ(refused, "Another run is writing this book: " + book.string());
  std::optional<CommandAnswer> busy =
      commands.invoke("update_generation_state_command", {{"bookPath", book.string()}, {"state", writing("c2")}});
  ASSERT_TRUE(busy && !busy->ok);
  EXPECT_EQ(busy->error_code, AppError::Code::Busy) << "the page tells a held book by its code";
  EXPECT_EQ(read_text(book / "state.json"), state);

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  // The dead run left its book "generating" and its marker on disk; only a live holder counts.
  EXPECT_EQ(commands.ok("load_book_command", {{"bookPath", book.string()}})["meta"]["status"], "generating");
  EXPECT_TRUE(fs::exists(book / kRunLockFile));
  EXPECT_EQ(run_status(commands, book), kNone);
  // A new run takes the book over, and recording its stop lets go of it.
  commands.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", writing("c2")}});
  EXPECT_EQ(run_status(commands, book), kHere);
  commands.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", {{"phase", "failed"}}}});
  EXPECT_EQ(run_status(commands, book), kNone);
}

TEST(BookRunTest, RunPhasesHoldTheBookAndEveryOtherPhaseLetsGo) {
  IsolatedHome home;
  CommandHarness commands;
  fs::path book = make_book(commands, "phases");
  fs::path other = make_book(commands, "other");
  const std::vector<std::pair<Json, bool>> cases = {
      {{{"phase", "writing"}}, true},      {{{"phase", "adjacentPolish"}}, true},
      {{{"phase", "bookPolish"}}, true},   {{{"phase", "done"}}, false},
      {{{"phase", "failed"}}, false},      {{{"phase", "cancelled"}}, false},
      {{{"phase", "architecture"}}, false}, {Json::object(), false},
      {{{"phase", 3}}, false},
  };
  for (const auto& [state, held] : cases) {
    // Each phase follows a run in progress, recorded under another spelling of the folder.
    commands.ok("update_generation_state_command",
                {{"bookPath", (book / "chapters" / "..").string()}, {"state", writing("c1")}});
    commands.ok("update_generation_state_command", {{"bookPath", book.string()}, {"state", state}});
    EXPECT_EQ(run_status(commands, book), held ? kHere : kNone) << state.dump();
  }
  // Saving a chapter outside a run marks the book "generating" without a run behind it.
  commands.ok("save_chapter_command", {{"bookPath", other.string()}, {"chapterId", "c1"}, {"order", 1},
                                       {"title", "One"}, {"content", "Body"}});
  EXPECT_EQ(commands.ok("load_book_command", {{"bookPath", other.string()}})["meta"]["status"], "generating");
  EXPECT_EQ(run_status(commands, other), kNone);
}

TEST(BookRunTest, OnlyBooksOfTheDataDirectoryAreAskedAboutAndTheLockFileIsNeverALink) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir outside;
  write_text(outside / "lookalike" / "meta.json", R"({"id": "lookalike"})");
  EXPECT_EQ(commands.error("book_run_status_command", {{"bookPath", (outside / "lookalike").string()}}),
            "Book path is outside the application books directory");
  fs::path book = make_book(commands, "linked");
  fs::create_symlink(outside / "elsewhere", book / kRunLockFile);
  std::string state = read_text(book / "state.json");
  const std::string refusal =
      "Refusing to use a symbolic link as the book's run lock: " + (book / kRunLockFile).string();
  // Every run phase, and the status question, name the file and the link, whether it dangles or not.
  for (const bool dangling : {true, false}) {
    if (!dangling) write_text(outside / "elsewhere", "");
    for (const char* phase : {"writing", "adjacentPolish", "bookPolish"}) {
      EXPECT_EQ(commands.error("update_generation_state_command",
                               {{"bookPath", book.string()}, {"state", {{"phase", phase}}}}),
                refusal)
          << phase;
    }
    EXPECT_EQ(commands.error("book_run_status_command", {{"bookPath", book.string()}}), refusal);
    EXPECT_EQ(read_text(book / "state.json"), state);
    if (dangling) EXPECT_FALSE(fs::exists(outside / "elsewhere")) << "nothing is created through the link";
  }
  EXPECT_EQ(read_text(outside / "elsewhere"), "") << "nothing is written through the link";
}

}  // namespace
}  // namespace lf
