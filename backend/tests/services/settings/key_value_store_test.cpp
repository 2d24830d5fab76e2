/*
 * Checks a store that holds JSON values in memory and writes them to one file. A change is visible
 * at once and reaches the disk in one of three ways: by itself after a delay, through an explicit
 * save, or when the store is destroyed. The tests choose the delay to single out one of these
 * ways, with an hour meaning that the automatic save stays out of the picture. The helpers open a
 * store, parse its file and wait for expected content. The last test opens two stores on one file
 * to check that their saves merge.
 */
#include "services/settings/key_value_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/process_watch.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

// EXPECT_TRUE records a failed open but does not stop the function, so the caller then gets null.
// On success the move takes sole ownership out of the result, and the store lives as long as the
// returned pointer.
std::unique_ptr<KeyValueStore> open_store(const fs::path& file, std::chrono::milliseconds delay = 100ms) {
  Result<std::unique_ptr<KeyValueStore>> store = KeyValueStore::open(file, delay);
  EXPECT_TRUE(store.ok()) << (store ? "" : app_error_display(store.error()));
  return store ? std::move(store).value() : nullptr;
}

// A text that does not parse fails the test and is printed with the failure.
Json file_json(const fs::path& file) {
  Json value;
  EXPECT_TRUE(parse_json(read_text(file), value)) << read_text(file);
  return value;
}

// Waits (without a time assertion) until the file holds what the store should have written.
bool eventually_holds(const fs::path& file, const Json& expected) {
  // A file that is missing or does not parse yet counts as "not yet" and is tried again. The 30
  // seconds are an upper bound for slow machines, not an expected duration.
  return testing::eventually(
      [&] {
        Json value;
        return fs::exists(file) && parse_json(read_text(file), value) && value == expected;
      },
      std::chrono::seconds(30));
}

TEST(KeyValueStoreTest, LoadsExistingContentAndStartsEmptyWithoutAFile) {
  TempDir dir;
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::vector<std::string> keys;
  } cases[] = {
      {"absent", std::nullopt, {}},
      {"empty", "", {}},
      {"only white space", " \n\t", {}},
      {"object with a byte-order mark", "\xEF\xBB\xBF{\"b\": 2, \"a\": {\"x\": [1]}}", {"a", "b"}},
  };
  for (const Case& test : cases) {
    // The case name is also the file name, which lets the check after the loop reopen one of these
    // files.
    fs::path file = dir / (std::string(test.name) + ".json");
    if (test.content) write_text(file, *test.content);
    std::unique_ptr<KeyValueStore> store = open_store(file);
    ASSERT_TRUE(store) << test.name;
    // The keys come back sorted: the file has b before a.
    EXPECT_EQ(store->keys(), test.keys) << test.name;
  }
  std::unique_ptr<KeyValueStore> store = open_store(dir / "object with a byte-order mark.json");
  EXPECT_EQ(store->get("a"), (Json{{"x", {1}}}));
  EXPECT_EQ(store->get("missing"), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "absent.json")) << "opening alone writes nothing";
}

// Broken JSON and valid JSON that is not an object are both refused, since the store needs keys at
// the top level. Only the first is reported as a parse error.
TEST(KeyValueStoreTest, AFileThatCannotBeReadOrParsedIsReportedAndLeftAlone) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::string error_start;
  } cases[] = {
      {"broken.json", "{\"llm_config\": ", "Store error: cannot parse "},
      {"array.json", "[1, 2]", "Store error: "},
      {"text.json", "\"settings\"", "Store error: "},
  };
  for (const Case& test : cases) {
    fs::path file = dir / test.name;
    write_text(file, test.content);
    Result<std::unique_ptr<KeyValueStore>> store = KeyValueStore::open(file, 1ms);
    ASSERT_FALSE(store.ok()) << test.name;
    EXPECT_EQ(store.error().kind, AppError::Kind::Store);
    EXPECT_EQ(app_error_display(store.error()).rfind(test.error_start, 0), 0u) << app_error_display(store.error());
    EXPECT_NE(store.error().detail.find(file.string()), std::string::npos) << "names the file";
    // No store exists, so nothing is left that could write the file later.
    EXPECT_EQ(read_text(file), test.content) << test.name;
  }
  // A folder in the file's place cannot be read.
  fs::create_directories(dir / "folder.json");
  Result<std::unique_ptr<KeyValueStore>> folder = KeyValueStore::open(dir / "folder.json", 1ms);
  ASSERT_FALSE(folder.ok());
  // This is the system's own text for reading a directory, so the cause must be passed on in the
  // detail.
  EXPECT_NE(folder.error().detail.find("Is a directory"), std::string::npos) << folder.error().detail;
}

TEST(KeyValueStoreTest, ChangesAreSeenAtOnceAndSavedAutomatically) {
  TempDir dir;
  fs::path file = dir / "nested" / "folder" / "store.json";
  std::unique_ptr<KeyValueStore> store = open_store(file);
  store->set("b", "text");
  store->set("a", Json{{"n", 1}});
  // Removing a key that was never set is allowed and leaves no trace in the keys.
  store->remove("never-set");
  EXPECT_EQ(store->get("b"), Json("text")) << "seen before any save";
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(eventually_holds(file, Json{{"a", {{"n", 1}}}, {"b", "text"}})) << "the automatic save creates folders";
  // The exact text fixes the format: two spaces a level, keys sorted although b was set first, and
  // no line feed at the end.
  EXPECT_EQ(read_text(file), "{\n  \"a\": {\n    \"n\": 1\n  },\n  \"b\": \"text\"\n}");

  // A removal starts an automatic save just as a set does.
  store->remove("b");
  ASSERT_TRUE(eventually_holds(file, Json{{"a", {{"n", 1}}}}));
}

TEST(KeyValueStoreTest, AnExplicitSaveWritesAtOnceAndCancelsThePendingOne) {
  TempDir dir;
  fs::path file = dir / "store.json";
  std::unique_ptr<KeyValueStore> store = open_store(file, 300ms);
  store->set("key", "value");
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(file_json(file), (Json{{"key", "value"}}));
  // Had the automatic save stayed armed, it would overwrite this hand edit after 300 ms. A second
  // store armed later with the same delay is the witness: once its own automatic save has written,
  // the first store's would have come due before it.
  write_text(file, "{\"edited\": true}");
  std::unique_ptr<KeyValueStore> witness = open_store(dir / "witness.json", 300ms);
  witness->set("armed", "later");
  ASSERT_TRUE(eventually_holds(dir / "witness.json", Json{{"armed", "later"}}));
  EXPECT_EQ(read_text(file), "{\"edited\": true}");
}

TEST(KeyValueStoreTest, AFailedSaveKeepsTheChangeForTheNextSave) {
  // A file in the folder's place makes the save fail even for root, who writes through permissions.
  TempDir dir;
  write_text(dir / "blocked", "a file where the folder should be");
  fs::path file = dir / "blocked" / "store.json";
  // With a delay of an hour, only the explicit saves below can write the file.
  std::unique_ptr<KeyValueStore> store = open_store(file, 1h);
  store->set("key", "value");
  Status saved = store->save();
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().kind, AppError::Kind::Store);
  EXPECT_NE(saved.error().detail.find("Not a directory"), std::string::npos) << saved.error().detail;
  EXPECT_EQ(store->get("key"), Json("value"));

  // Nothing is set again before the second save, so it can write the value only if the failed one
  // kept it as unsaved. It also has to create the folder.
  fs::remove(dir / "blocked");
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(file_json(file), (Json{{"key", "value"}}));
}

TEST(KeyValueStoreTest, APendingChangeIsWrittenWhenTheStoreGoesAway) {
  TempDir dir;
  fs::path file = dir / "store.json";
  {
    // The hour-long delay cannot run out here, so the file can only come from the store's
    // destruction at the end of the block.
    std::unique_ptr<KeyValueStore> store = open_store(file, 1h);
    store->set("kept", true);
  }
  EXPECT_EQ(file_json(file), (Json{{"kept", true}}));
  {
    std::unique_ptr<KeyValueStore> store = open_store(file, 1h);
    EXPECT_EQ(store->get("kept"), Json(true));
    // Reading a key is no change. If closing the store wrote its memory regardless, this edit
    // would be replaced by the old content.
    write_text(file, "{\"edited\": 1}");
  }
  EXPECT_EQ(read_text(file), "{\"edited\": 1}") << "a store without changes does not rewrite its file";
}

TEST(KeyValueStoreTest, ConcurrentChangesAllArrive) {
  TempDir dir;
  fs::path file = dir / "store.json";
  // A delay of 1 ms lets automatic saves run in between the changes and the explicit saves of
  // eight threads.
  std::unique_ptr<KeyValueStore> store = open_store(file, 1ms);
  std::vector<std::thread> writers;
  for (int writer = 0; writer < 8; ++writer) {
    // The store is shared by reference and must outlive the threads, which the joins below ensure.
    // The writer number is copied because the loop goes on changing it.
    writers.emplace_back([&store, writer] {
      for (int index = 0; index < 50; ++index) {
        store->set("k" + std::to_string(writer) + "-" + std::to_string(index), index);
        // Runs for index 0, 10, 20, 30 and 40, so 40 explicit saves compete in all. Their results
        // are dropped; the save after the joins is the one that is checked.
        if (index % 10 == 0) (void)store->save();
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  ASSERT_TRUE(store->save().ok());
  // 8 writers with 50 distinct keys each make 400, so a single lost change shows in the count.
  EXPECT_EQ(file_json(file).size(), 400u);
  EXPECT_EQ(store->keys().size(), 400u);
}

}  // namespace
}  // namespace lf

namespace lf {
namespace {

// Two stores over one file stand for two processes sharing the settings (two windows, or the
// command-line tool beside the app): each save keeps the other's keys.
TEST(KeyValueStoreSharingTest, SavesMergeTheChangesOfStoresSharingTheFile) {
  TempDir dir;
  fs::path file = dir / "settings.json";
  write_text(file, R"({"shared": 0, "doomed": true})");
  // Both stores load the file before either changes it, so each starts with shared at 0 and doomed
  // present.
  auto first = open_store(file, std::chrono::hours(1));
  auto second = open_store(file, std::chrono::hours(1));
  ASSERT_TRUE(first && second);

  first->set("fromFirst", 1);
  first->set("shared", 1);
  second->set("fromSecond", 2);
  second->remove("doomed");
  ASSERT_TRUE(first->save());
  // The second store still knew shared as 0 but never changed it, so the 1 written by the first
  // must survive. Only its own changes are applied to the file: fromSecond is added and doomed
  // removed.
  ASSERT_TRUE(second->save());
  EXPECT_EQ(file_json(file), Json::parse(R"({"fromFirst": 1, "fromSecond": 2, "shared": 1})"));
  // The second store now sees what the first wrote; the first sees the removal after its next save.
  EXPECT_EQ(second->get("fromFirst"), Json(1));
  first->set("later", 3);
  // The first store loaded doomed and has not removed it itself. Its save must take over the
  // removal instead of writing the key back.
  ASSERT_TRUE(first->save());
  EXPECT_FALSE(first->contains("doomed"));
  EXPECT_EQ(file_json(file), Json::parse(R"({"fromFirst": 1, "fromSecond": 2, "later": 3, "shared": 1})"));
}

}  // namespace
}  // namespace lf
