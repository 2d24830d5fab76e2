// The answer of a command as the page receives it: a failure carries its kind beside its text.

#include "core/command_handler.h"

#include <gtest/gtest.h>

namespace lf {
namespace {

TEST(CommandAnswerTest, TheEnvelopeNamesEachKindOfFailure) {
  struct Case {
    AppError error;
    std::string_view envelope;
  };
  const Case cases[] = {
      {AppError::message("未登录"), R"({"error":"未登录","kind":"message","ok":false})"},
      {AppError::io("denied"), R"({"error":"IO error: denied","kind":"io","ok":false})"},
      {AppError::json("bad"), R"({"error":"JSON error: bad","kind":"json","ok":false})"},
      {AppError::store("locked"), R"({"error":"Store error: locked","kind":"store","ok":false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_compact(sort_keys(command_answer_json(CommandAnswer::failure(c.error)))), c.envelope);
  }
}

TEST(CommandAnswerTest, ASuccessCarriesItsValueAndNoKind) {
  EXPECT_EQ(dump_compact(sort_keys(command_answer_json(CommandAnswer::success(Json{{"id", 7}})))),
            R"({"ok":true,"value":{"id":7}})");
  EXPECT_EQ(dump_compact(command_answer_json(CommandAnswer::success(nullptr))), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace lf
