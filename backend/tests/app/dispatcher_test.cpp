/*
 * Drives the command dispatcher from name and JSON payload to answer, checking argument decoding,
 * error texts and codes, queueing per book, and announcements of writes. Each fixture builds a
 * Dispatcher over a Runtime and a set of stub bodies. The bodies run on other threads than the
 * test, so they report through a shared, mutex-guarded record, and tests look at it after an
 * answer has arrived. Because the dispatcher's context holds a raw pointer to the runtime, the
 * runtime is declared first, and nothing may be sent once a test has reset it. The tests at the
 * end use no fixture and check the command table, the claims that order jobs, and which bodies a
 * command accepts.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <future>
#include <iostream>
#include <set>

#include "commands/command_catalogue.h"
#include "core/thread_pool.h"
#include "support/test_support.h"

namespace lf {
namespace {

using namespace std::chrono_literals;

// A dispatcher over the real command table with test bodies bound to a few of its names.
class DispatcherTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, whatever this list says. Both `runtime_` and
  // `seen_` must therefore stay declared above `dispatcher_`, since `context()` takes the address
  // of the first and `bindings` copies the second while the dispatcher is being built.
  DispatcherTest() : dispatcher_(context(), bindings(seen_)) {}

  // What the echoing bodies last decoded, as JSON.
  struct Seen {
    // Guards `last`: a body writes it on a worker thread while the test thread reads it through
    // `seen()`.
    std::mutex mutex;
    Json last;
  };

  // Static, so that the bodies reach the fixture through the pointer handed in and not through
  // `this`. Each recording body holds its own share of the record, which therefore lives as long
  // as any of them.
  static CommandBindings bindings(const std::shared_ptr<Seen>& seen) {
    auto note = [seen](Json value) {
      std::lock_guard lock(seen->mutex);
      seen->last = std::move(value);
    };
    CommandBindings b;
    // Echo what they decoded, so tests see the typed values.
    b.bind<cmd::SaveChapter>([note](CommandContext&, const cmd::SaveChapter::Args& args) -> Result<SaveChapterResult> {
      note(Json{{"bookPath", args.book_path}, {"order", args.order}});
      return SaveChapterResult{};
    });
    // Records whether the optional was filled and not its value, which is all a test needs to tell
    // null and an absent key from a real path.
    b.bind<cmd::ResolveCloneDestination>(
        [note](CommandContext&, const cmd::ResolveCloneDestination::Args& args) -> Result<CloneDestination> {
          note(Json{{"parentGiven", args.parent_dir.has_value()}});
          return CloneDestination{};
        });
    b.bind<cmd::DeleteBook>([](CommandContext&, const cmd::DeleteBook::Args&) -> Status { return {}; });
    b.bind<cmd::LoadBook>([](CommandContext&, const cmd::LoadBook::Args&) -> Result<LoadedBook> {
      return AppError::io("disk on fire");
    });
    // Throws where the LoadBook stub returns an error. The two paths give different texts: a
    // returned error is answered in its own words, a thrown one behind "command
    // search_book_command failed: ".
    b.bind<cmd::SearchBook>([](CommandContext&, const cmd::SearchBook::Args&) -> Result<std::vector<BookSearchHit>> {
      throw std::runtime_error("unexpected state");
    });
    // One stub for both outcomes: the path "/explode" throws, and any other path notes the decoded
    // exclusions, with an absent list noted as an empty array. A throw from this command is
    // answered as "scan task failed: worker died", without the "command … failed" wording the
    // search stub gets.
    b.bind<cmd::ScanProject>([note](CommandContext&, const cmd::ScanProject::Args& args) -> Result<ProjectScanResult> {
      if (args.source_path == "/explode") throw std::runtime_error("worker died");
      note(Json(args.excluded_paths.value_or(std::vector<std::string>{})));
      return ProjectScanResult{};
    });
    // Its answer is the service's reply, handed on as JSON.
    b.bind<cmd::AccountCaptchaVerify>([](CommandContext&, const cmd::AccountCaptchaVerify::Args& args) -> Result<Json> {
      // Answers the number of decoded points and not the points themselves, so a test can see that
      // each accepted form of a point yielded one entry.
      return Json{{"userX", args.user_x}, {"durationMs", args.duration_ms}, {"trajectory", args.trajectory.size()}};
    });
    b.bind<cmd::UpdateGenerationState>([note](CommandContext&, const cmd::UpdateGenerationState::Args& args) -> Status {
      note(to_json(args.state));
      return {};
    });
    // Fails with the kind its `filePath` names.
    b.bind<cmd::ReadSourceFile>([](CommandContext&, const cmd::ReadSourceFile::Args& args) -> Result<SourceFileView> {
      const std::string& kind = args.file_path;
      if (kind == "io") return AppError::io("denied");
      if (kind == "json") return AppError::json("expected value at line 1 column 1");
      if (kind == "store") return AppError::store("locked");
      if (kind == "busy") return AppError::message(AppError::Code::Busy, "held elsewhere");
      // Reached by any kind not listed above, "message" included. An error made from text alone
      // carries the code Other and gets no prefix.
      return AppError::message("plain words");
    });
    return b;
  }

  // Returns a copy taken under the lock. Call it after `send` has returned: by then the body has
  // noted its arguments, whereas a refused command leaves the value of an earlier one in place.
  Json seen() {
    std::lock_guard lock(seen_->mutex);
    return seen_->last;
  }

  CommandContext context() {
    CommandContext c;
    c.runtime = &*runtime_;
    return c;
  }

  // Sends one command and blocks until its first answer, or returns nothing when the dispatcher
  // does not know the name. The promise and the counter are shared with the callback because a
  // second answer could arrive after this method has returned, when its locals are gone.
  std::optional<CommandAnswer> send(const std::string& name, std::variant<Json, std::string> payload) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = answered->get_future();
    bool handled = dispatcher_.invoke_handler({name, std::move(payload), [answered, count](CommandAnswer a) {
                                                 // Fulfilling a promise twice throws, so only the
                                                 // first answer sets it. Later ones just raise the
                                                 // counter, which turns a double answer into a number
                                                 // the test can compare with 1.
                                                 if (count->fetch_add(1) == 0) answered->set_value(std::move(a));
                                               }});
    // Leave before touching the future: no answer is coming for an unhandled name, and since this
    // method still holds the promise, `get()` would block for good.
    if (!handled) return std::nullopt;
    CommandAnswer answer = future.get();
    // Kept for the end of the test. At this moment the counter may read 1 although a second answer
    // is still on its way, so it says something final only after the runtime has ended.
    answers_counted_.push_back(count);
    return answer;
  }

  std::optional<Runtime> runtime_{std::in_place};  // reset to finish every job the bodies left
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
  Dispatcher dispatcher_;
  std::vector<std::shared_ptr<std::atomic<int>>> answers_counted_;
};

// The bounds are those of a 32-bit unsigned integer: 4294967296 is 2^32, one above the largest
// value, and is refused here, while 4294967295 is accepted in a test below. An integer outside the
// range is an "invalid value"; a fraction, string, null or boolean is an "invalid type", even the
// string "3", so nothing is converted on the way.
TEST_F(DispatcherTest, RefusesArgumentsThatDoNotFitTheTypeTable) {
  const std::string prefix = "invalid args `order` for command `save_chapter_command`: ";
  struct Case {
    Json order;
    std::string cause;
  } cases[] = {
      {-1, "invalid value: integer `-1`, expected u32"},
      {1.5, "invalid type: floating point `1.5`, expected u32"},
      {"3", "invalid type: string \"3\", expected u32"},
      {4294967296ULL, "invalid value: integer `4294967296`, expected u32"},
      {nullptr, "invalid type: null, expected u32"},
      {true, "invalid type: boolean `true`, expected u32"},
  };
  for (const auto& c : cases) {
    // Every other argument is well formed, so `order` is the one possible reason for the refusal.
    Json args = {{"bookPath", "/b"}, {"chapterId", "c"}, {"order", c.order}, {"title", "t"}, {"content", "x"}};
    auto answer = send("save_chapter_command", args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, Json(prefix + c.cause)) << c.order.dump();
  }
}

// Arguments are checked in the order of the command table and the first failure is the answer.
// Here `order` is wrong too, but `bookPath` comes before it and is absent, so the text names
// `bookPath`.
TEST_F(DispatcherTest, MissingKeysFailOnTheFirstArgumentInTableOrder) {
  auto answer = send("save_chapter_command", Json{{"order", -1}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, Json("invalid args `bookPath` for command `save_chapter_command`: "
                                "command save_chapter_command missing required key bookPath"));

  // An array holds no keys, so a command with required arguments reports it like an object without
  // `bookPath`. Commands whose arguments are all optional need the separate check tested near the
  // end.
  auto not_object = send("save_chapter_command", Json::array());
  EXPECT_EQ(not_object->value, Json("invalid args `bookPath` for command `save_chapter_command`: "
                                    "command save_chapter_command missing required key bookPath"));

  // A `std::string` selects the payload's second alternative, which stands for raw bytes and not
  // for a JSON string. It has no keys to look up and gets a wording of its own.
  auto bytes = send("save_chapter_command", std::string("raw"));
  EXPECT_EQ(bytes->value, Json("invalid args `bookPath` for command `save_chapter_command`: command "
                               "save_chapter_command expected a value for key bookPath but the IPC call used a "
                               "bytes payload"));
}

// The order 4294967295 is the largest that fits, the counterpart of the refused 4294967296. It
// must come back unchanged, which shows it was not narrowed through a signed type.
TEST_F(DispatcherTest, DecodesValidArgumentsAndIgnoresExtraKeys) {
  Json args = {{"bookPath", "/b"}, {"chapterId", "c"}, {"order", 4294967295ULL}, {"title", "t"},
               {"content", "x"},   {"unexpected", {1, 2}}};
  auto answer = send("save_chapter_command", args);
  ASSERT_TRUE(answer && answer->ok) << answer->value;
  EXPECT_EQ(seen(), (Json{{"bookPath", "/b"}, {"order", 4294967295ULL}}));
  // The body's record is written as the answer.
  EXPECT_EQ(answer->value, to_json(SaveChapterResult{}));
}

TEST_F(DispatcherTest, OptionalArgumentsTreatNullAndAbsenceAlike) {
  const std::pair<Json, bool> cases[] = {
      {Json{{"url", "u"}}, false},
      {Json{{"url", "u"}, {"parentDir", nullptr}}, false},
      {Json{{"url", "u"}, {"parentDir", "/p"}}, true},
  };
  for (const auto& [args, given] : cases) {
    ASSERT_TRUE(send("resolve_clone_destination_command", args)->ok) << args;
    EXPECT_EQ(seen(), (Json{{"parentGiven", given}})) << args;
  }
  // Optional covers null and absence, not a wrong type: a number where a path belongs is still
  // refused, in the same words as for a required argument.
  auto wrong = send("resolve_clone_destination_command", Json{{"url", "u"}, {"parentDir", 7}});
  EXPECT_EQ(wrong->value, Json("invalid args `parentDir` for command `resolve_clone_destination_command`: "
                               "invalid type: integer `7`, expected a string"));
}

TEST_F(DispatcherTest, OtherTypesOfTheTable) {
  // A point may be an array of three numbers or an object with x, y and t. The list mixes both
  // forms, and the expected trajectory count of 2 shows that each was read.
  Json points = Json::array({Json::array({1, 2, 3}), Json{{"x", 1.5}, {"y", 2}, {"t", 4}}});
  // `userX` is given as the integer 12 although the command takes a floating point number. Whole
  // numbers are accepted there, while the string "1" further down is not.
  Json good = {{"challengeId", "c"}, {"userX", 12}, {"durationMs", -5}, {"trajectory", points}};
  auto answer = send("account_captcha_verify", good);
  ASSERT_TRUE(answer->ok) << answer->value;
  EXPECT_EQ(answer->value, (Json{{"userX", 12.0}, {"durationMs", -5}, {"trajectory", 2}}));

  // A record argument's reader refuses with its own words, behind the argument's name.
  auto bad_record = send("account_captcha_verify", Json{{"challengeId", "c"}, {"userX", 1.5}, {"durationMs", 1},
                                                        {"trajectory", "nope"}});
  EXPECT_EQ(bad_record->value, Json("invalid args `trajectory` for command `account_captcha_verify`: "
                                    "invalid type: string \"nope\", expected a sequence"));

  // `durationMs` and `trajectory` are left out as well, but `userX` precedes them in the table, so
  // its wrong type is what gets reported.
  auto bad_number = send("account_captcha_verify", Json{{"challengeId", "c"}, {"userX", "1"}});
  EXPECT_EQ(bad_number->value, Json("invalid args `userX` for command `account_captcha_verify`: "
                                    "invalid type: string \"1\", expected f64"));

  // The first element is valid and the second is not. One bad element refuses the whole list, and
  // the text names the argument and the offending value but not its position.
  auto bad_list = send("scan_project_command", Json{{"sourcePath", "/s"}, {"excludedPaths", Json::array({"a", 1})}});
  EXPECT_EQ(bad_list->value, Json("invalid args `excludedPaths` for command `scan_project_command`: "
                                  "invalid type: integer `1`, expected a string"));

  // An open record reaches the body whole, every key it does not name kept, in byte order.
  auto state = send("update_generation_state_command", Json{{"bookPath", "/b"}, {"state", {{"z", 1}, {"a", nullptr}}}});
  ASSERT_TRUE(state->ok) << state->value;
  EXPECT_TRUE(state->value.is_null());
  EXPECT_EQ(dump_compact(seen()), R"({"a":null,"z":1})");
}

// An answer carries the text for the reader and, separately, the code. The text cannot replace the
// code: Io, Json and Store put a prefix before their message, while Busy and Other hand on the
// bare words, so "held elsewhere" alone would not tell that something is busy.
TEST_F(DispatcherTest, AFailureKeepsItsCodeBesideItsText) {
  struct Case {
    std::string command;
    Json args;
    AppError::Code code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"read_source_file_command", {{"sourcePath", "/s"}, {"filePath", "message"}}, AppError::Code::Other, "plain words"},
      {"read_source_file_command", {{"sourcePath", "/s"}, {"filePath", "io"}}, AppError::Code::Io, "IO error: denied"},
      {"read_source_file_command", {{"sourcePath", "/s"}, {"filePath", "json"}}, AppError::Code::Json,
       "JSON error: expected value at line 1 column 1"},
      {"read_source_file_command", {{"sourcePath", "/s"}, {"filePath", "store"}}, AppError::Code::Store, "Store error: locked"},
      {"read_source_file_command", {{"sourcePath", "/s"}, {"filePath", "busy"}}, AppError::Code::Busy, "held elsewhere"},
      // Arguments the dispatcher refuses are invalid arguments, whatever was wrong with them.
      {"read_source_file_command", {{"sourcePath", "/s"}}, AppError::Code::InvalidArgument,
       "invalid args `filePath` for command `read_source_file_command`: command read_source_file_command missing "
       "required key filePath"},
      {"read_source_file_command", {{"sourcePath", 7}, {"filePath", "x"}}, AppError::Code::InvalidArgument,
       "invalid args `sourcePath` for command `read_source_file_command`: invalid type: integer `7`, expected a string"},
      {"account_captcha_verify", {{"challengeId", "c"}, {"userX", 1}, {"durationMs", 1}, {"trajectory", "nope"}},
       AppError::Code::InvalidArgument,
       "invalid args `trajectory` for command `account_captcha_verify`: invalid type: string \"nope\", expected a sequence"},
      // A body that throws is a plain failure.
      {"search_book_command", {{"bookPath", "/b"}, {"query", "q"}}, AppError::Code::Other,
       "command search_book_command failed: unexpected state"},
  };
  for (const Case& c : cases) {
    auto answer = send(c.command, c.args);
    ASSERT_TRUE(answer) << c.text;
    EXPECT_FALSE(answer->ok) << c.text;
    EXPECT_EQ(answer->error_code, c.code) << c.text;
    EXPECT_EQ(answer->value, Json(c.text));
  }
}

// A name must match exactly: a lost suffix, a capital letter or a trailing blank makes it unknown.
// "list_books_command" is in the command table, yet it is refused as well because this fixture
// binds no body to it, so what counts is the body and not the table entry.
TEST_F(DispatcherTest, UnknownNamesAreNotHandled) {
  for (std::string name : {"load_book", "Load_book_command", "load_book_command ", "", "list_books_command",
                           "plugin:opener|open_url"}) {
    EXPECT_FALSE(send(name, Json::object())) << name;
  }
  EXPECT_EQ(command_not_found_text("load_book"), "Command load_book not found");
}

TEST_F(DispatcherTest, BodiesAnswerExactlyOnceWhateverTheyDo) {
  // A body that returns a bare Status has no value to hand on. Its success is answered with null,
  // not with an empty object.
  auto null_result = send("delete_book_command", Json{{"bookPath", "/b"}});
  ASSERT_TRUE(null_result->ok);
  EXPECT_TRUE(null_result->value.is_null());

  auto io = send("load_book_command", Json{{"bookPath", "/b"}});
  EXPECT_FALSE(io->ok);
  EXPECT_EQ(io->value, Json("IO error: disk on fire"));

  auto thrown = send("search_book_command", Json{{"bookPath", "/b"}, {"query", "q"}});
  EXPECT_FALSE(thrown->ok);
  EXPECT_EQ(thrown->value, Json("command search_book_command failed: unexpected state"));

  auto blocking = send("scan_project_command", Json{{"sourcePath", "/explode"}});
  EXPECT_FALSE(blocking->ok);
  EXPECT_EQ(blocking->value, Json("scan task failed: worker died"));

  auto blocking_ok = send("scan_project_command", Json{{"sourcePath", "/s"}, {"excludedPaths", {"x"}}});
  EXPECT_TRUE(blocking_ok->ok);
  EXPECT_EQ(seen(), Json::array({"x"}));

  // Ending the runtime finishes whatever work is still queued, so a second answer would be in.
  runtime_.reset();
  // `send` has already waited for the first answer of each command, so a count other than 1 means
  // a later one. The comparison is sound only now that the runtime has gone and no worker can
  // still raise a counter.
  for (const auto& count : answers_counted_) EXPECT_EQ(count->load(), 1);
}

// Order and threads with the real runtime: bodies that record what they saw, some held open until
// the test lets them finish.
class DispatcherOrderTest : public ::testing::Test {
 protected:
  // What the bodies and the test share. The two futures are set by a test before it sends the
  // command that waits on them; the rest changes under the mutex while bodies run.
  struct Books {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> saved;  // per book folder, chapters in write order
    std::set<std::thread::id> body_threads;
    // Saves that have begun and not yet written their entry. The maximum below keeps the highest
    // count reached, so one overlap at any moment stays visible after all saves have ended.
    int running_saves = 0;
    int most_running_saves = 0;
    std::shared_future<void> hold;  // saves of chapter "held" wait for it
    std::shared_future<void> after_hold;  // the follow-up of chapter "then-index" waits for it
    // Nice values run from -20 to 19, so -100 marks a value that was not recorded and cannot be
    // taken for a real priority.
    int body_nice = -100;                 // the scheduling priority the save of "then-index" ran at
    int follow_up_nice = -100;            // and its follow-up
  };

  // On Linux each thread has its own nice value. Asking with the thread id gives that of the
  // calling thread, where the process id would give the main thread's.
  static int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

  DispatcherOrderTest() : dispatcher_(context(), bindings(books_)) {}

  // Reduces the spellings of a folder to one key for the log. "/data/./book/" normalises to
  // "/data/book/" and then loses its slash, and "/data/x/../book" becomes "/data/book" directly.
  // The size test keeps the root "/" from turning into an empty string. This works on the text
  // alone and does not look at the disk.
  static std::string folder(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
  }

  static CommandBindings bindings(const std::shared_ptr<Books>& books) {
    CommandBindings b;
    b.bind<cmd::SaveChapter>([books](CommandContext& context, const cmd::SaveChapter::Args& args) -> Result<SaveChapterResult> {
      std::shared_future<void> hold;
      {
        std::lock_guard lock(books->mutex);
        books->body_threads.insert(std::this_thread::get_id());
        // The count is raised before it is compared, so a save running alone gives 1 and two
        // overlapping ones give 2. A held save counts as running while it waits.
        books->most_running_saves = std::max(books->most_running_saves, ++books->running_saves);
        if (args.chapter_id == "held") hold = books->hold;
      }
      // The future was copied under the lock, and the wait happens after the lock is released.
      // Waiting with the mutex held would stop the bodies of other books and of the free command
      // too, and the test could not tell that from a dispatcher that queues everything together. A
      // default-made future is not valid and skips the wait.
      if (hold.valid()) hold.wait();
      // A little work between reading and writing the shared log, so that interleaved saves of
      // one book would show up as lost or reordered entries.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::lock_guard lock(books->mutex);
      const std::string book = folder(args.book_path);
      books->saved[book].push_back(args.chapter_id);
      --books->running_saves;
      if (args.chapter_id == "then-index" && context.after_answer) {
        books->body_nice = own_nice();
        // Derived work after the answer, held until the test lets it finish.
        context.after_answer->push_back([books, book] {
          // Wait first, lock second: in the other order the mutex would stay taken until the test
          // releases the follow-up, and reads of other books could not finish. The extra entry
          // "index" lets a later read prove that this work had run before it.
          books->after_hold.wait();
          std::lock_guard lock(books->mutex);
          books->saved[book].push_back("index");
          books->follow_up_nice = own_nice();
        });
      }
      return SaveChapterResult{};
    });
    // The book's chapters are the ids saved so far, in write order.
    b.bind<cmd::LoadBook>([books](CommandContext&, const cmd::LoadBook::Args& args) -> Result<LoadedBook> {
      // Needed for more than reading: `saved[...]` inserts an empty list for a book without saves,
      // so this body may change the map. Such a book is answered with no chapters and not with an
      // error.
      std::lock_guard lock(books->mutex);
      books->body_threads.insert(std::this_thread::get_id());
      LoadedBook loaded;
      for (const std::string& id : books->saved[folder(args.book_path)]) loaded.chapters.push_back({.id = id});
      return loaded;
    });
    b.bind<cmd::GetAppPaths>([books](CommandContext&, const cmd::GetAppPaths::Args&) -> Result<AppPaths> {
      std::lock_guard lock(books->mutex);
      books->body_threads.insert(std::this_thread::get_id());
      return AppPaths{.app_data_dir = "/d"};
    });
    return b;
  }

  CommandContext context() {
    CommandContext c;
    c.runtime = &runtime_;
    return c;
  }

  // Sends without waiting; the answer arrives through the returned future.
  std::future<CommandAnswer> post(const std::string& name, Json args) {
    // Unlike `send` in the fixture above, this does not count answers; a second one would make
    // `set_value` throw in the callback.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_.invoke_handler({name, std::move(args), [answered](CommandAnswer a) {
                                              answered->set_value(std::move(a));
                                            }}));
    return future;
  }

  // The chapter ids of a load_book_command answer.
  static Json chapter_ids(const Json& loaded) {
    Json ids = Json::array();
    for (const Json& chapter : loaded.at("chapters")) ids.push_back(chapter.at("id"));
    return ids;
  }

  static Json save(const std::string& book, const std::string& chapter) {
    return Json{{"bookPath", book}, {"chapterId", chapter}, {"order", 1}, {"title", "t"}, {"content", "c"}};
  }

  // Must stay above `dispatcher_`, which receives its address at construction. Destruction runs
  // the other way, so the dispatcher goes before the runtime it points to.
  Runtime runtime_;
  std::shared_ptr<Books> books_ = std::make_shared<Books>();
  Dispatcher dispatcher_;
};

TEST_F(DispatcherOrderTest, SavesToOneBookKeepSendOrderAndAReadAfterThemSeesThemAll) {
  std::vector<std::future<CommandAnswer>> answers;
  std::vector<std::string> sent;
  for (int i = 0; i < 40; ++i) {
    sent.push_back("c" + std::to_string(i));
    // One book under several spellings of its folder: they share one queue.
    const char* spelling = i % 3 == 0 ? "/data/book" : (i % 3 == 1 ? "/data/./book/" : "/data/x/../book");
    answers.push_back(post("save_chapter_command", save(spelling, sent.back())));
  }
  // Sent while the saves may still be queued, since no answer has been awaited yet. Seeing all 40
  // chapters therefore depends on the dispatcher's ordering and not on the test's timing.
  std::future<CommandAnswer> loaded = post("load_book_command", Json{{"bookPath", "/data/book"}});
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  CommandAnswer read = loaded.get();
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(chapter_ids(read.value), Json(sent));  // the read was sent after every save and sees each of them
  std::lock_guard lock(books_->mutex);
  EXPECT_EQ(books_->saved["/data/book"], sent);
  // With `i % 3` choosing the spelling, neighbouring saves name the folder differently. Were the
  // queue keyed by the text as given, up to three saves could overlap and this would exceed 1.
  EXPECT_EQ(books_->most_running_saves, 1);
}

// Three commands go to the blocked book and three elsewhere. The first three have to stay pending
// until the release, the others have to answer before it, which shows that the wait belongs to the
// book and not to the dispatcher.
TEST_F(DispatcherOrderTest, AHeldSaveKeepsItsBookWaitingButNotOtherBooksOrQuickCommands) {
  // If an assertion ends the test early, destroying this promise makes the shared future ready
  // with an error, and `wait()` returns on it. The held body then finishes and does not block the
  // fixture's teardown.
  std::promise<void> release;
  books_->hold = release.get_future().share();
  std::future<CommandAnswer> held = post("save_chapter_command", save("/data/a", "held"));
  std::future<CommandAnswer> behind = post("save_chapter_command", save("/data/a", "after"));
  std::future<CommandAnswer> read_a = post("load_book_command", Json{{"bookPath", "/data/a"}});
  std::future<CommandAnswer> other = post("save_chapter_command", save("/data/b", "b1"));
  std::future<CommandAnswer> read_b = post("load_book_command", Json{{"bookPath", "/data/b"}});
  std::future<CommandAnswer> paths = post("get_app_paths", Json::object());

  // Other books and free commands answer while the first book's save is still running.
  ASSERT_EQ(paths.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(paths.get().value, (Json{{"appDataDir", "/d"}}));
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(read_b.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(chapter_ids(read_b.get().value), Json::array({"b1"}));
  // One pause serves all three checks. The 50 ms give a wrongly started job time to answer, after
  // which the two queued commands need just a look without further waiting.
  EXPECT_EQ(held.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(behind.wait_for(0ms), std::future_status::timeout);
  EXPECT_EQ(read_a.wait_for(0ms), std::future_status::timeout);

  release.set_value();
  EXPECT_TRUE(held.get().ok);
  EXPECT_TRUE(behind.get().ok);
  // The read was sent after both saves and must list both, in the order they were sent. An answer
  // without "after" would mean that it had overtaken a waiting write.
  EXPECT_EQ(chapter_ids(read_a.get().value), Json::array({"held", "after"}));

  // No body ran on the thread that delivered the commands.
  std::lock_guard lock(books_->mutex);
  // Without this check the next one would also pass if no body had recorded its thread at all.
  EXPECT_FALSE(books_->body_threads.empty());
  EXPECT_FALSE(books_->body_threads.count(std::this_thread::get_id()));
}

// A save may leave work to be done after its answer. The caller gets its answer at once, but the
// book stays occupied until that work ends, so a read sent afterwards cannot see the chapter
// without its "index" entry. A read of another book goes ahead.
TEST_F(DispatcherOrderTest, WorkAfterTheAnswerKeepsTheBookWaitingButNotTheCaller) {
  std::promise<void> release;
  books_->after_hold = release.get_future().share();
  std::future<CommandAnswer> saved = post("save_chapter_command", save("/data/a", "then-index"));
  std::future<CommandAnswer> read = post("load_book_command", Json{{"bookPath", "/data/a"}});
  std::future<CommandAnswer> other = post("load_book_command", Json{{"bookPath", "/data/b"}});
  ASSERT_EQ(saved.wait_for(5s), std::future_status::ready);  // answered before its follow-up ran
  EXPECT_TRUE(saved.get().ok);
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(chapter_ids(read.get().value), Json::array({"then-index", "index"}));
  // The follow-up ran behind the window's threads in priority; the command itself did not.
  EXPECT_EQ(books_->body_nice, own_nice());
  // Lower priority means a higher nice value, and 19 is the highest there is: from 0 the follow-up
  // runs at 10, from 12 it would run at 19 and not 22. These fields are read without the mutex,
  // which works because the answer to `read` came after the follow-up had ended.
  EXPECT_EQ(books_->follow_up_nice, std::min(own_nice() + 10, 19));
}

// A dispatcher whose bodies succeed unless their arguments ask them to fail, recording what it
// announces and, in the same log, when each command was answered.
class DispatcherAnnouncementTest : public ::testing::Test {
 protected:
  DispatcherAnnouncementTest() : dispatcher_(context(), bindings()) {
    // The listener captures its own share of the log, not `this`. Each announcement becomes one
    // line, the event name followed by its compact payload, so a test can compare both in a single
    // string.
    dispatcher_.announce_writes_to([log = log_](const WriteAnnouncement& announcement) {
      std::lock_guard lock(log->mutex);
      log->lines.push_back(announcement.event + " " + dump_compact(write_announcement_payload(announcement)));
    });
  }

  struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
  };

  static CommandBindings bindings() {
    CommandBindings b;
    // Book bodies fail or throw when their book asks them to.
    auto outcome = [](const std::string& book) -> Status {
      if (book == "/fail") return AppError::io("disk full");
      if (book == "/throw") throw std::runtime_error("broken");
      return {};
    };
    b.bind<cmd::SaveChapter>([outcome](CommandContext&, const cmd::SaveChapter::Args& args) -> Result<SaveChapterResult> {
      if (Status done = outcome(args.book_path); !done) return done.error();
      return SaveChapterResult{};
    });
    b.bind<cmd::DeleteBook>([outcome](CommandContext&, const cmd::DeleteBook::Args& args) { return outcome(args.book_path); });
    b.bind<cmd::UpdateGenerationState>(
        [outcome](CommandContext&, const cmd::UpdateGenerationState::Args& args) { return outcome(args.book_path); });
    b.bind<cmd::LoadBook>([outcome](CommandContext&, const cmd::LoadBook::Args& args) -> Result<LoadedBook> {
      if (Status done = outcome(args.book_path); !done) return done.error();
      return LoadedBook{};
    });
    b.bind<cmd::SaveBookOutline>(
        [](CommandContext&, const cmd::SaveBookOutline::Args&) -> Result<SaveOutlineResult> { return SaveOutlineResult{}; });
    // Refusing "/fail" matters beyond its own case: the test below uses this refused command to
    // wait for earlier jobs without adding an announcement to the log.
    b.bind<cmd::SetDataDirectory>([](CommandContext&, const cmd::SetDataDirectory::Args& args) -> Result<DataDirectoryInfo> {
      if (args.directory == "/fail") return AppError::io("refused");
      return DataDirectoryInfo{};
    });
    b.bind<cmd::SetApiKey>([](CommandContext&, const cmd::SetApiKey::Args&) -> Status { return {}; });
    b.bind<cmd::GetLlmConfig>([](CommandContext&, const cmd::GetLlmConfig::Args&) -> Result<LlmConfig> { return LlmConfig{}; });
    b.bind<cmd::GetAppPaths>([](CommandContext&, const cmd::GetAppPaths::Args&) -> Result<AppPaths> { return AppPaths{}; });
    b.bind<cmd::SaveProjectMap>([](CommandContext&, const cmd::SaveProjectMap::Args&) -> Status { return {}; });
    return b;
  }

  CommandContext context() {
    CommandContext c;
    c.runtime = &*runtime_;
    return c;
  }

  std::optional<Runtime> runtime_{std::in_place};
  std::shared_ptr<Log> log_ = std::make_shared<Log>();
  Dispatcher dispatcher_;
};

// Each case is compared with the complete log, so an announcement that is absent, doubled, worded
// differently or made before the answer fails it. Book writes and settings writes use different
// events. The payload names the command and, where one was given, the book; the key sent with
// `set_api_key` does not appear in it.
TEST_F(DispatcherAnnouncementTest, ASucceededWriteAnnouncesItsBookOnceAfterItsAnswer) {
  struct Case {
    const char* command;
    Json args;
    const char* announced;  // null: nothing
  };
  const Json chapter{{"bookPath", "/d/b"}, {"chapterId", "c"}, {"order", 1}, {"title", "t"}, {"content", "x"}};
  auto with_book = [&](const char* book) {
    Json args = chapter;
    args["bookPath"] = book;
    return args;
  };
  const Case cases[] = {
      {"save_chapter_command", chapter,
       R"(lanternfly-books-changed {"command":"save_chapter_command","bookPath":"/d/b"})"},
      {"update_generation_state_command", Json{{"bookPath", "/d/b"}, {"state", Json::object()}},
       R"(lanternfly-books-changed {"command":"update_generation_state_command","bookPath":"/d/b"})"},
      {"delete_book_command", Json{{"bookPath", "/d/gone"}},
       R"(lanternfly-books-changed {"command":"delete_book_command","bookPath":"/d/gone"})"},
      // A new book has no folder yet; a changed data directory touches every book.
      {"save_book_outline_command",
       Json{{"sourcePath", "/s"}, {"meta", Json::object()}, {"outline", Json::object()}, {"glossary", Json::object()}},
       R"(lanternfly-books-changed {"command":"save_book_outline_command"})"},
      {"set_data_directory_command", Json{{"directory", "/new"}, {"migrateExisting", true}},
       R"(lanternfly-books-changed {"command":"set_data_directory_command"})"},
      {"save_project_map_command", Json{{"sourcePath", "/s"}, {"bookPath", nullptr}, {"map", to_json(ProjectMap{})}},
       R"(lanternfly-books-changed {"command":"save_project_map_command"})"},
      {"set_api_key", Json{{"apiKey", "sk-secret"}}, R"(lanternfly:settings-changed {"command":"set_api_key"})"},
      // Failed writes, refused arguments and reads announce nothing.
      {"save_chapter_command", with_book("/fail"), nullptr},
      {"save_chapter_command", with_book("/throw"), nullptr},
      {"save_chapter_command", Json{{"bookPath", "/d/b"}}, nullptr},
      {"delete_book_command", Json{{"bookPath", "/fail"}}, nullptr},
      {"load_book_command", Json{{"bookPath", "/d/b"}}, nullptr},
      {"get_llm_config", Json::object(), nullptr},
      {"get_app_paths", Json::object(), nullptr},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(log_->mutex);
      // The log is shared by all cases and has to be empty before each. Nothing of the previous
      // case can still arrive here when its job was one the waiting command at the end of the loop
      // queues behind.
      log_->lines.clear();
    }
    std::promise<void> answered;
    ASSERT_TRUE(dispatcher_.invoke_handler({c.command, c.args, [this, &answered](CommandAnswer) {
                                              {
                                                // The line is written before the promise is
                                                // fulfilled, so it is in the log by the time the
                                                // test goes on. The inner block gives the mutex back
                                                // first.
                                                std::lock_guard lock(log_->mutex);
                                                log_->lines.push_back("answered");
                                              }
                                              answered.set_value();
                                            }}));
    answered.get_future().wait();
    // A refused data-directory command writes the data directory and the settings, so it starts only
    // once the case's job has ended, announcement included.
    std::promise<void> behind;
    // Its callback writes no line and its failure is not announced, so this command leaves no
    // trace in the log being compared or in that of the next case.
    ASSERT_TRUE(dispatcher_.invoke_handler({"set_data_directory_command", Json{{"directory", "/fail"}},
                                            [&behind](CommandAnswer) { behind.set_value(); }}));
    behind.get_future().wait();
    std::lock_guard lock(log_->mutex);
    std::vector<std::string> expected{"answered"};
    if (c.announced) expected.emplace_back(c.announced);
    EXPECT_EQ(log_->lines, expected) << c.command << " " << c.args;
  }
  // Free commands wait for nobody: ending the runtime lets a stray announcement of the last one in.
  runtime_.reset();
  // The last case is `get_app_paths`, which claims nothing and so is not held back by the waiting
  // command. With the runtime gone no thread is left to write, and the log can be read without its
  // mutex.
  EXPECT_EQ(log_->lines, std::vector<std::string>{"answered"});
}

// A body binds only to the command whose arguments it takes and whose declared answer it returns;
// `bind` refuses anything else at compile time.
TEST(CommandBindingTest, ABodyFitsOnlyItsOwnCommandsArgumentsAndAnswer) {
  // One body that fits and five others to set against it: the wrong answer type, a record not
  // wrapped in a Result, another command's arguments, a bare Status, and a list. The static
  // assertions below judge them during compilation, so a change in the rule breaks the build and
  // not the run.
  auto fits = [](CommandContext&, const cmd::BookRunStatus::Args&) -> Result<BookRunStatus> { return BookRunStatus{}; };
  auto answers_json = [](CommandContext&, const cmd::BookRunStatus::Args&) -> Result<Json> { return Json(); };
  auto answers_bare = [](CommandContext&, const cmd::BookRunStatus::Args&) { return BookRunStatus{}; };
  auto other_args = [](CommandContext&, const cmd::LoadBook::Args&) -> Result<BookRunStatus> { return BookRunStatus{}; };
  auto answers_nothing = [](CommandContext&, const cmd::DeleteBook::Args&) -> Status { return {}; };
  auto answers_list = [](CommandContext&, const cmd::ListBooks::Args&) -> Result<std::vector<BookSummary>> {
    return std::vector<BookSummary>{};
  };
  static_assert(BodyFits<cmd::BookRunStatus, decltype(fits)>::value);
  static_assert(!BodyFits<cmd::BookRunStatus, decltype(answers_json)>::value);
  static_assert(!BodyFits<cmd::BookRunStatus, decltype(answers_bare)>::value);
  static_assert(!BodyFits<cmd::BookRunStatus, decltype(other_args)>::value);
  static_assert(BodyFits<cmd::DeleteBook, decltype(answers_nothing)>::value);
  // A Status body suits DeleteBook, which has nothing to answer, but not LoadBook, whose callers
  // expect a record.
  static_assert(!BodyFits<cmd::LoadBook, decltype(answers_nothing)>::value);
  static_assert(BodyFits<cmd::ListBooks, decltype(answers_list)>::value);
  static_assert(!BodyFits<cmd::ListUnreadableBooks, decltype(answers_list)>::value);

  // A bound body's typed answer is written through its record's writer.
  CommandBindings bindings;
  bindings.bind<cmd::ListBooks>(answers_list);
  ASSERT_EQ(bindings.all().size(), 1u);
  // Running a bound command takes two steps. `prepare` decodes the arguments and can refuse them;
  // what it returns then runs the body with a context. An empty context is enough here because
  // this body ignores it, and the empty list must come out as `[]`, not as null.
  Result<PreparedCommand> prepared = bindings.all()[0].prepare(Json::object());
  ASSERT_TRUE(prepared);
  CommandContext context;
  Result<Json> answer = (*prepared)(context);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Json::array());
}

// Claims decide which jobs may run side by side: readers of one key share it, a writer has it
// alone. A save reads "data" and writes its own book, so saves to two books overlap, while
// deleting a book writes "data" and waits for all of them. Folder spellings are normalised, so
// "/d/b/" and "/d/./b" both give "book:/d/b". A project map without a book claims just the shared
// "data".
TEST(CommandClaimsTest, BookCommandsQueueByFolderAndSettingsWritesBySettings) {
  struct Case {
    const char* command;
    Json args;
    std::vector<std::pair<std::string, bool>> claims;  // key, write
  };
  const Case cases[] = {
      {"get_app_paths", Json::object(), {}},
      {"scan_project_command", Json{{"sourcePath", "/s"}}, {}},
      {"save_chapter_command", Json{{"bookPath", "/d/b/"}}, {{"data", false}, {"book:/d/b", true}}},
      {"load_book_command", Json{{"bookPath", "/d/./b"}}, {{"data", false}, {"book:/d/b", false}}},
      {"list_books_command", Json::object(), {{"data", false}}},
      {"list_unreadable_books_command", Json::object(), {{"data", false}}},
      {"save_book_outline_command", Json{{"sourcePath", "/s"}}, {{"data", true}}},
      {"delete_book_command", Json{{"bookPath", "/d/b"}}, {{"data", true}, {"book:/d/b", true}}},
      {"save_project_map_command", Json{{"sourcePath", "/s"}}, {{"data", false}}},
      {"set_llm_config", Json::object(), {{"settings", true}}},
      {"get_export_settings", Json::object(), {{"settings", false}}},
      {"set_data_directory_command", Json::object(), {{"data", true}, {"settings", true}}},
  };
  for (const Case& c : cases) {
    const CommandSpec* spec = find_command_spec(c.command);
    ASSERT_TRUE(spec) << c.command;
    std::vector<std::pair<std::string, bool>> claims;
    // The arguments in these cases are incomplete; `save_chapter_command` has nothing but its
    // path. Claims are thus worked out from the raw JSON, independently of full decoding. The
    // comparison includes their order.
    for (const JobClaim& claim : command_claims(*spec, c.args)) claims.emplace_back(claim.key, claim.write);
    EXPECT_EQ(claims, c.claims) << c.command;
  }
}

// Every command without required arguments refuses a payload that is no object, before its body runs.
TEST(CommandTableTest, CommandsWithoutRequiredArgumentsRefuseAPayloadThatIsNoObject) {
  testing::IsolatedHome home;
  testing::CommandHarness commands;
  std::size_t checked = 0;
  for (const auto& spec : command_table()) {
    bool required = false;
    // One required argument is enough to leave a command out of this check: its payload would be
    // refused for the absent key instead, with another text.
    for (const ArgSpec& arg : spec.args) required = required || !arg.optional;
    if (required) continue;
    // `Json("x")` is a JSON string, not the raw bytes payload tested earlier. All three values are
    // valid JSON, and what they lack is being an object; otherwise, with every argument optional,
    // they could pass for an empty call.
    for (const Json& payload : {Json::array({1, 2}), Json(7), Json("x")}) {
      std::optional<CommandAnswer> answer = commands.invoke(std::string(spec.name), payload);
      ASSERT_TRUE(answer) << spec.name;
      EXPECT_FALSE(answer->ok) << spec.name << " " << payload;
      EXPECT_EQ(answer->value, Json("invalid args for command `" + std::string(spec.name) +
                                    "`: expected an object of arguments, found " + describe_json_value(payload)));
      EXPECT_EQ(answer->error_code, AppError::Code::InvalidArgument) << spec.name;
    }
    ++checked;
  }
  // Guards against a loop that skips every command and passes without having checked one. It is a
  // lower bound, so further commands of this kind do not break it.
  EXPECT_GE(checked, 12u);
}

TEST(CommandTableTest, HoldsSeventySevenDistinctNamesEachWithABody) {
  const auto& table = command_table();
  std::set<std::string_view> names;
  for (const auto& spec : table) {
    names.insert(spec.name);
    // Bounds on the length of every name, 11 to 35 characters. A new command outside them fails
    // here and needs these numbers changed.
    EXPECT_GE(spec.name.size(), 11u) << spec.name;
    EXPECT_LE(spec.name.size(), 35u) << spec.name;
    // A command that names a book folder waits in that folder's queue.
    bool names_book = false;
    // An optional `bookPath` does not count, because such a command can be called without a book,
    // as the project map is in the claims test, and then has no folder to queue by.
    for (const ArgSpec& arg : spec.args) names_book = names_book || (arg.key == "bookPath" && !arg.optional);
    if (names_book) {
      EXPECT_TRUE(spec.access == Access::BookRead || spec.access == Access::BookWrite ||
                  spec.access == Access::BooksWrite)
          << spec.name;
    }
    // Commands named for a change hold what they change as writers (the account's server keeps its own order).
    std::string_view name = spec.name;
    // The check runs from name to access and not back: a command with one of these prefixes must
    // be a writer, but a writer with another kind of name is not noticed here.
    bool changes = name.starts_with("save_") || name.starts_with("delete_") || name.starts_with("update_") ||
                   name.starts_with("merge_") || name.starts_with("set_") || name.starts_with("clear_") ||
                   name.starts_with("reset_") || name.starts_with("rebuild_");
    if (changes) {
      EXPECT_TRUE(spec.access == Access::SettingsWrite || spec.access == Access::BookWrite ||
                  spec.access == Access::BooksWrite || spec.access == Access::DataWrite)
          << spec.name;
    }
  }
  EXPECT_EQ(table.size(), 77u);
  // The set drops duplicates, so equal sizes of table and set prove that no name occurs twice.
  // Adding a command means raising both numbers.
  EXPECT_EQ(names.size(), 77u);

  // Every module binding names a table entry (the dispatcher aborts otherwise), and every entry of
  // the table has a body: the page may send any name it was generated with.
  Dispatcher dispatcher(CommandContext{}, all_command_bindings());
  // The default context has no runtime, which is enough because the dispatcher is asked for its
  // names and is sent nothing.
  std::vector<std::string> bound = dispatcher.registered_names();
  std::vector<std::string> unbound;
  for (const auto& spec : table) {
    if (std::find(bound.begin(), bound.end(), spec.name) == bound.end()) unbound.emplace_back(spec.name);
  }
  EXPECT_TRUE(unbound.empty()) << "commands of the table without a body: " << ::testing::PrintToString(unbound);
  // Every table name was found among the bound ones above, and the table's names are distinct.
  // Equal sizes therefore also rule out a name bound twice or one outside the table.
  EXPECT_EQ(bound.size(), table.size());
}

}  // namespace
}  // namespace lf
