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

#include "core/thread_pool.h"
#include "support/test_support.h"

namespace lf {
namespace {

using namespace std::chrono_literals;

// A dispatcher over the real command table with test bodies bound to a few of its names.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : dispatcher_(context(), bindings()) {}

  static CommandBindings bindings() {
    CommandBindings b;
    // Echoes what it decoded, so tests see the typed values.
    b.bind("save_chapter_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      return Json{{"bookPath", args.get<std::string>("bookPath")}, {"order", args.get<std::uint32_t>("order")}};
    });
    b.bind("resolve_clone_destination_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      auto parent = args.get_optional<std::string>("parentDir");
      return Json{{"parentGiven", parent.has_value()}};
    });
    b.bind("delete_book_command", [](CommandContext&, const CommandArgs&) { return no_result(); });
    b.bind("load_book_command", [](CommandContext&, const CommandArgs&) -> Result<Json> {
      return AppError::io("disk on fire");
    });
    b.bind("search_book_command", [](CommandContext&, const CommandArgs&) -> Result<Json> {
      throw std::runtime_error("unexpected state");
    });
    b.bind("scan_project_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      if (args.get<std::string>("sourcePath") == "/explode") throw std::runtime_error("worker died");
      return Json(args.get_optional<std::vector<std::string>>("excludedPaths").value_or(std::vector<std::string>{}));
    });
    b.bind("account_captcha_verify", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      return Json{{"userX", args.get<double>("userX")}, {"durationMs", args.get<std::int64_t>("durationMs")},
                  {"trajectory", args.get<std::vector<int>>("trajectory").size()}};
    }, {{"trajectory", [](const Json& value) -> Result<std::any> {
          if (!value.is_array()) return AppError::json("expected an array of points");
          return std::any(std::vector<int>(value.size()));
        }}});
    b.bind("update_generation_state_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      return args.get<Json>("state");
    });
    // Fails with the kind its `filePath` names.
    b.bind("read_source_file_command", [](CommandContext&, const CommandArgs& args) -> Result<Json> {
      const std::string kind = args.get<std::string>("filePath");
      if (kind == "io") return AppError::io("denied");
      if (kind == "json") return AppError::json("expected value at line 1 column 1");
      if (kind == "store") return AppError::store("locked");
      if (kind == "busy") return AppError::message(AppError::Code::Busy, "held elsewhere");
      return AppError::message("plain words");
    });
    return b;
  }

  CommandContext context() {
    CommandContext c;
    c.runtime = &*runtime_;
    return c;
  }

  std::optional<CommandAnswer> send(const std::string& name, std::variant<Json, std::string> payload) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    auto future = answered->get_future();
    bool handled = dispatcher_.invoke_handler({name, std::move(payload), [answered, count](CommandAnswer a) {
                                                 if (count->fetch_add(1) == 0) answered->set_value(std::move(a));
                                               }});
    if (!handled) return std::nullopt;
    CommandAnswer answer = future.get();
    answers_counted_.push_back(count);
    return answer;
  }

  std::optional<Runtime> runtime_{std::in_place};  // reset to finish every job the bodies left
  Dispatcher dispatcher_;
  std::vector<std::shared_ptr<std::atomic<int>>> answers_counted_;
};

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
    Json args = {{"bookPath", "/b"}, {"chapterId", "c"}, {"order", c.order}, {"title", "t"}, {"content", "x"}};
    auto answer = send("save_chapter_command", args);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->value, Json(prefix + c.cause)) << c.order.dump();
  }
}

TEST_F(DispatcherTest, MissingKeysFailOnTheFirstArgumentInTableOrder) {
  auto answer = send("save_chapter_command", Json{{"order", -1}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value, Json("invalid args `bookPath` for command `save_chapter_command`: "
                                "command save_chapter_command missing required key bookPath"));

  auto not_object = send("save_chapter_command", Json::array());
  EXPECT_EQ(not_object->value, Json("invalid args `bookPath` for command `save_chapter_command`: "
                                    "command save_chapter_command missing required key bookPath"));

  auto bytes = send("save_chapter_command", std::string("raw"));
  EXPECT_EQ(bytes->value, Json("invalid args `bookPath` for command `save_chapter_command`: command "
                               "save_chapter_command expected a value for key bookPath but the IPC call used a "
                               "bytes payload"));
}

TEST_F(DispatcherTest, DecodesValidArgumentsAndIgnoresExtraKeys) {
  Json args = {{"bookPath", "/b"}, {"chapterId", "c"}, {"order", 4294967295ULL}, {"title", "t"},
               {"content", "x"},   {"unexpected", {1, 2}}};
  auto answer = send("save_chapter_command", args);
  ASSERT_TRUE(answer && answer->ok) << answer->value;
  EXPECT_EQ(answer->value, (Json{{"bookPath", "/b"}, {"order", 4294967295ULL}}));
}

TEST_F(DispatcherTest, OptionalArgumentsTreatNullAndAbsenceAlike) {
  EXPECT_EQ(send("resolve_clone_destination_command", Json{{"url", "u"}})->value, (Json{{"parentGiven", false}}));
  EXPECT_EQ(send("resolve_clone_destination_command", Json{{"url", "u"}, {"parentDir", nullptr}})->value,
            (Json{{"parentGiven", false}}));
  EXPECT_EQ(send("resolve_clone_destination_command", Json{{"url", "u"}, {"parentDir", "/p"}})->value,
            (Json{{"parentGiven", true}}));
  auto wrong = send("resolve_clone_destination_command", Json{{"url", "u"}, {"parentDir", 7}});
  EXPECT_EQ(wrong->value, Json("invalid args `parentDir` for command `resolve_clone_destination_command`: "
                               "invalid type: integer `7`, expected a string"));
}

TEST_F(DispatcherTest, OtherTypesOfTheTable) {
  Json good = {{"challengeId", "c"}, {"userX", 12}, {"durationMs", -5}, {"trajectory", Json::array({1, 2})}};
  auto answer = send("account_captcha_verify", good);
  ASSERT_TRUE(answer->ok) << answer->value;
  EXPECT_EQ(answer->value, (Json{{"userX", 12.0}, {"durationMs", -5}, {"trajectory", 2}}));

  auto bad_record = send("account_captcha_verify", Json{{"challengeId", "c"}, {"userX", 1.5}, {"durationMs", 1},
                                                        {"trajectory", "nope"}});
  EXPECT_EQ(bad_record->value,
            Json("invalid args `trajectory` for command `account_captcha_verify`: expected an array of points"));

  auto bad_number = send("account_captcha_verify", Json{{"challengeId", "c"}, {"userX", "1"}});
  EXPECT_EQ(bad_number->value, Json("invalid args `userX` for command `account_captcha_verify`: "
                                    "invalid type: string \"1\", expected f64"));

  auto bad_list = send("scan_project_command", Json{{"sourcePath", "/s"}, {"excludedPaths", Json::array({"a", 1})}});
  EXPECT_EQ(bad_list->value, Json("invalid args `excludedPaths` for command `scan_project_command`: "
                                  "invalid type: integer `1`, expected a string"));

  // Free-form values reach the body unchanged, with keys in byte order.
  auto state = send("update_generation_state_command", Json{{"bookPath", "/b"}, {"state", {{"z", 1}, {"a", nullptr}}}});
  EXPECT_EQ(dump_compact(state->value), R"({"a":null,"z":1})");
}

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
       "invalid args `trajectory` for command `account_captcha_verify`: expected an array of points"},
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

TEST_F(DispatcherTest, UnknownNamesAreNotHandled) {
  for (std::string name : {"load_book", "Load_book_command", "load_book_command ", "", "list_books_command",
                           "plugin:opener|open_url"}) {
    EXPECT_FALSE(send(name, Json::object())) << name;
  }
  EXPECT_EQ(command_not_found_text("load_book"), "Command load_book not found");
}

TEST_F(DispatcherTest, BodiesAnswerExactlyOnceWhateverTheyDo) {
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
  EXPECT_EQ(blocking_ok->value, Json::array({"x"}));

  // Ending the runtime finishes whatever work is still queued, so a second answer would be in.
  runtime_.reset();
  for (const auto& count : answers_counted_) EXPECT_EQ(count->load(), 1);
}

// Order and threads with the real runtime: bodies that record what they saw, some held open until
// the test lets them finish.
class DispatcherOrderTest : public ::testing::Test {
 protected:
  struct Books {
    std::mutex mutex;
    std::map<std::string, std::vector<std::string>> saved;  // per book folder, chapters in write order
    std::set<std::thread::id> body_threads;
    int running_saves = 0;
    int most_running_saves = 0;
    std::shared_future<void> hold;  // saves of chapter "held" wait for it
    std::shared_future<void> after_hold;  // the follow-up of chapter "then-index" waits for it
    int body_nice = -100;                 // the scheduling priority the save of "then-index" ran at
    int follow_up_nice = -100;            // and its follow-up
  };

  static int own_nice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

  DispatcherOrderTest() : dispatcher_(context(), bindings(books_)) {}

  static std::string folder(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
  }

  static CommandBindings bindings(const std::shared_ptr<Books>& books) {
    CommandBindings b;
    b.bind("save_chapter_command", [books](CommandContext& context, const CommandArgs& args) -> Result<Json> {
      std::shared_future<void> hold;
      {
        std::lock_guard lock(books->mutex);
        books->body_threads.insert(std::this_thread::get_id());
        books->most_running_saves = std::max(books->most_running_saves, ++books->running_saves);
        if (args.get<std::string>("chapterId") == "held") hold = books->hold;
      }
      if (hold.valid()) hold.wait();
      // A little work between reading and writing the shared log, so that interleaved saves of
      // one book would show up as lost or reordered entries.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      std::lock_guard lock(books->mutex);
      const std::string book = folder(args.get<std::string>("bookPath"));
      books->saved[book].push_back(args.get<std::string>("chapterId"));
      --books->running_saves;
      if (args.get<std::string>("chapterId") == "then-index" && context.after_answer) {
        books->body_nice = own_nice();
        // Derived work after the answer, held until the test lets it finish.
        context.after_answer->push_back([books, book] {
          books->after_hold.wait();
          std::lock_guard lock(books->mutex);
          books->saved[book].push_back("index");
          books->follow_up_nice = own_nice();
        });
      }
      return no_result();
    });
    b.bind("load_book_command", [books](CommandContext&, const CommandArgs& args) -> Result<Json> {
      std::lock_guard lock(books->mutex);
      books->body_threads.insert(std::this_thread::get_id());
      return Json(books->saved[folder(args.get<std::string>("bookPath"))]);
    });
    b.bind("get_app_paths", [books](CommandContext&, const CommandArgs&) -> Result<Json> {
      std::lock_guard lock(books->mutex);
      books->body_threads.insert(std::this_thread::get_id());
      return Json{{"dataDir", "/d"}};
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
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_.invoke_handler({name, std::move(args), [answered](CommandAnswer a) {
                                              answered->set_value(std::move(a));
                                            }}));
    return future;
  }

  static Json save(const std::string& book, const std::string& chapter) {
    return Json{{"bookPath", book}, {"chapterId", chapter}, {"order", 1}, {"title", "t"}, {"content", "c"}};
  }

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
  std::future<CommandAnswer> loaded = post("load_book_command", Json{{"bookPath", "/data/book"}});
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok);
  CommandAnswer read = loaded.get();
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value, Json(sent));  // the read was sent after every save and sees each of them
  std::lock_guard lock(books_->mutex);
  EXPECT_EQ(books_->saved["/data/book"], sent);
  EXPECT_EQ(books_->most_running_saves, 1);
}

TEST_F(DispatcherOrderTest, AHeldSaveKeepsItsBookWaitingButNotOtherBooksOrQuickCommands) {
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
  EXPECT_EQ(paths.get().value, (Json{{"dataDir", "/d"}}));
  ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
  ASSERT_EQ(read_b.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(read_b.get().value, Json::array({"b1"}));
  EXPECT_EQ(held.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(behind.wait_for(0ms), std::future_status::timeout);
  EXPECT_EQ(read_a.wait_for(0ms), std::future_status::timeout);

  release.set_value();
  EXPECT_TRUE(held.get().ok);
  EXPECT_TRUE(behind.get().ok);
  EXPECT_EQ(read_a.get().value, Json::array({"held", "after"}));

  // No body ran on the thread that delivered the commands.
  std::lock_guard lock(books_->mutex);
  EXPECT_FALSE(books_->body_threads.empty());
  EXPECT_FALSE(books_->body_threads.count(std::this_thread::get_id()));
}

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
  EXPECT_EQ(read.get().value, Json::array({"then-index", "index"}));
  // The follow-up ran behind the window's threads in priority; the command itself did not.
  EXPECT_EQ(books_->body_nice, own_nice());
  EXPECT_EQ(books_->follow_up_nice, std::min(own_nice() + 10, 19));
}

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
    for (const ArgSpec& arg : spec.args) required = required || !arg.optional;
    if (required) continue;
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
  EXPECT_GE(checked, 12u);
}

TEST(CommandTableTest, HoldsSeventySevenDistinctNamesEachWithABody) {
  const auto& table = command_table();
  std::set<std::string_view> names;
  for (const auto& spec : table) {
    names.insert(spec.name);
    EXPECT_GE(spec.name.size(), 11u) << spec.name;
    EXPECT_LE(spec.name.size(), 35u) << spec.name;
    // A command that names a book folder waits in that folder's queue.
    bool names_book = false;
    for (const ArgSpec& arg : spec.args) names_book = names_book || (arg.key == "bookPath" && !arg.optional);
    if (names_book) {
      EXPECT_TRUE(spec.access == Access::BookRead || spec.access == Access::BookWrite ||
                  spec.access == Access::BooksWrite)
          << spec.name;
    }
    // Commands named for a change hold what they change as writers (the account's server keeps its own order).
    std::string_view name = spec.name;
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
  EXPECT_EQ(names.size(), 77u);

  // Every module binding names a table entry (the dispatcher aborts otherwise), and every entry of
  // the table has a body: the page may send any name it was generated with.
  Dispatcher dispatcher(CommandContext{}, all_command_bindings());
  std::vector<std::string> bound = dispatcher.registered_names();
  std::vector<std::string> unbound;
  for (const auto& spec : table) {
    if (std::find(bound.begin(), bound.end(), spec.name) == bound.end()) unbound.emplace_back(spec.name);
  }
  EXPECT_TRUE(unbound.empty()) << "commands of the table without a body: " << ::testing::PrintToString(unbound);
  EXPECT_EQ(bound.size(), table.size());
}

}  // namespace
}  // namespace lf
