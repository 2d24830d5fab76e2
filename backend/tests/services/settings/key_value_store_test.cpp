#include "services/settings/key_value_store.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_file.h"
#include "support/test_support.h"

namespace lf {
namespace {

using namespace std::chrono_literals;

Json file_content(const std::filesystem::path& file) {
  Result<Json> content = read_json_file(file);
  return content ? *content : Json("unreadable");
}

TEST(KeyValueStore, SetGetRemoveAndExplicitSave) {
  testing::TempDir dir;
  const auto file = dir / "nested" / "settings.json";
  auto store = KeyValueStore::open(file, 10s);
  ASSERT_TRUE(store);
  EXPECT_FALSE((*store)->get("theme"));
  (*store)->set("theme", "dark");
  (*store)->set("limits", Json::parse(R"({"b":2,"a":[1]})"));
  EXPECT_EQ((*store)->get("theme"), Json("dark"));
  EXPECT_FALSE(std::filesystem::exists(file));  // the automatic save is still far away
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(file_content(file), Json::parse(R"({"limits":{"a":[1],"b":2},"theme":"dark"})"));

  EXPECT_TRUE((*store)->remove("theme"));
  EXPECT_FALSE((*store)->remove("theme"));
  ASSERT_TRUE((*store)->save());
  EXPECT_EQ(file_content(file), Json::parse(R"({"limits":{"a":[1],"b":2}})"));

  auto reopened = KeyValueStore::open(file, 10s);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->get("limits"), Json::parse(R"({"a":[1],"b":2})"));
}

TEST(KeyValueStore, SavesAutomaticallyAfterChangesAndBeforeClosing) {
  testing::TempDir dir;
  const auto file = dir / "auto.json";
  {
    auto store = KeyValueStore::open(file, 20ms);
    ASSERT_TRUE(store);
    (*store)->set("a", 1);
    for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(file_content(file), Json::parse(R"({"a":1})"));
  }
  {
    auto store = KeyValueStore::open(file, 1h);
    ASSERT_TRUE(store);
    (*store)->set("b", 2);
  }  // a change still waiting for its save is written when the store closes
  EXPECT_EQ(file_content(file), Json::parse(R"({"a":1,"b":2})"));
}

TEST(KeyValueStore, RefusesAFileThatIsNotAnObjectAndLeavesIt) {
  testing::TempDir dir;
  for (const char* text : {"[1,2]", "{broken"}) {
    const auto file = dir / "bad.json";
    testing::write_text(file, text);
    EXPECT_FALSE(KeyValueStore::open(file, 10ms)) << text;
    EXPECT_EQ(testing::read_text(file), text);
  }
}

TEST(KeyValueStore, OneSharedStorePerFile) {
  testing::TempDir dir;
  auto first = shared_key_value_store(dir / "s.json");
  auto second = shared_key_value_store(dir / "." / "s.json");
  auto other = shared_key_value_store(dir / "t.json");
  ASSERT_TRUE(first && second && other);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_NE(first->get(), other->get());
}

}  // namespace
}  // namespace lf
