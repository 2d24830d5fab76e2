// The run lock over real files and real processes: the generation state's run phases take it, and
// a run that dies, however it dies, no longer counts as writing its book.

#include "services/books/book_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "services/books/book_records.h"
#include "services/storage/book_folder.h"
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

// What stands in place of one of a book's files.
enum class Planted { Pipe, Folder, Link };

const char* kind_of(Planted planted) {
  return planted == Planted::Pipe ? "a pipe" : planted == Planted::Folder ? "a folder" : "a symbolic link";
}

// Puts a pipe, a folder or a link to `outside` (which gets the file's bytes, when it had any) in
// place of the file.
void plant(const fs::path& file, Planted planted, const fs::path& outside) {
  if (fs::is_regular_file(file)) write_text(outside, read_text(file));
  else write_text(outside, "");
  fs::remove(file);
  if (planted == Planted::Pipe) ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  if (planted == Planted::Folder) fs::create_directory(file);
  if (planted == Planted::Link) fs::create_symlink(outside, file);
}

TEST(BookRunTest, EveryLockAndRecordFileThatIsNoRegularFileIsRefusedByNameAndNeverWaitedOn) {
  IsolatedHome home;
  CommandHarness commands;
  TempDir outside;
  struct Case {
    const char* file;
    Planted planted;
    const char* command;
    Json state;      // the generation state sent, for update_generation_state_command
    std::string refusal;  // "{file}" stands for the planted file's path; empty: answered
  };
  const std::string run_lock = "Refusing to use {kind} as the book's run lock: {file}";
  const std::string book_lock = "Refusing to use {kind} as a lock file: {file}";
  std::vector<Case> cases;
  for (Planted planted : {Planted::Pipe, Planted::Folder, Planted::Link}) {
    // A run's phases and the status question open the run lock; every writer opens the book's lock.
    cases.push_back({kRunLockFile, planted, "book_run_status_command", nullptr, run_lock});
    cases.push_back({kRunLockFile, planted, "update_generation_state_command", writing("c1"), run_lock});
    cases.push_back({kBookLockFile, planted, "update_generation_state_command", {{"phase", "done"}}, book_lock});
    cases.push_back({kBookLockFile, planted, "save_chapter_command", nullptr, book_lock});
    cases.push_back({kBookLockFile, planted, "save_book_note_command", nullptr, book_lock});
    // Loading only clears stale temporaries under the book's lock, and reads on without it.
    cases.push_back({kBookLockFile, planted, "load_book_command", nullptr, ""});
    // The records are read as regular files, following a link: a pipe or a folder is named, and the
    // book is called damaged by that record.
    for (const char* record : {kMetaFile, kOutlineFile, kGlossaryFile}) {
      const std::string cannot = std::string("The book's ") + record + " cannot be read: ";
      const std::string refused = planted == Planted::Pipe     ? cannot + "IO error: Not a regular file: {file}"
                                  : planted == Planted::Folder ? cannot + "IO error: Is a directory (os error 21): {file}"
                                                               : "";
      cases.push_back({record, planted, "load_book_command", nullptr, refused});
    }
    // An unreadable state loads as {}; the book still opens.
    cases.push_back({kStateFile, planted, "load_book_command", nullptr, ""});
  }

  int count = 0;
  for (const Case& test : cases) {
    const std::string id = "b" + std::to_string(++count);
    fs::path book = make_book(commands, id);
    const fs::path file = book / test.file;
    const fs::path target = outside / id;
    plant(file, test.planted, target);
    const std::string target_bytes = read_text(target);
    const std::string state = test.file == std::string(kStateFile) ? "" : read_text(book / kStateFile);
    Json args{{"bookPath", book.string()}};
    if (test.command == std::string("update_generation_state_command")) args["state"] = test.state;
    if (test.command == std::string("save_chapter_command")) {
      args.update({{"chapterId", "c1"}, {"order", 1}, {"title", "One"}, {"content", "Body"}});
    }
    if (test.command == std::string("save_book_note_command")) {
      args["note"] = {{"id", ""}, {"chapterId", "c1"}, {"chapterTitle", "One"}, {"quote", "q"}, {"comment", "kept?"},
                      {"color", "yellow"}, {"createdAt", ""}, {"updatedAt", ""}};
    }
    const std::string where = std::string(test.file) + " as " + kind_of(test.planted) + ", " + test.command;
    if (test.refusal.empty()) {
      commands.ok(test.command, args);
    } else {
      std::string refusal = test.refusal;
      refusal.replace(refusal.find("{file}"), 6, file.string());
      if (auto kind = refusal.find("{kind}"); kind != std::string::npos) refusal.replace(kind, 6, kind_of(test.planted));
      EXPECT_EQ(commands.error(test.command, args), refusal) << where;
      // Refused before anything was written.
      if (!state.empty()) EXPECT_EQ(read_text(book / kStateFile), state) << where;
      EXPECT_TRUE(fs::is_empty(book / "chapters")) << where;
      EXPECT_FALSE(fs::exists(book / "notes" / "notes.json")) << where;
    }
    // Nothing is written through a link, and what was planted stays as it was.
    EXPECT_EQ(read_text(target), target_bytes) << where;
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0) << where;
    const bool same_kind = test.planted == Planted::Pipe     ? S_ISFIFO(info.st_mode)
                           : test.planted == Planted::Folder ? S_ISDIR(info.st_mode)
                                                             : S_ISLNK(info.st_mode);
    EXPECT_TRUE(same_kind) << where;
  }
}

}  // namespace
}  // namespace lf
