// The answer of a command as the page receives it: a failure carries its code beside its text.

#include "core/command_handler.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace lf {
namespace {

TEST(CommandAnswerTest, TheEnvelopeNamesEachCodeOfFailure) {
  struct Case {
    AppError error;
    std::string_view envelope;
  };
  const Case cases[] = {
      {AppError::message("plain"), R"({"code":"other","error":"plain","ok":false})"},
      {AppError::message(AppError::Code::Busy, "held"), R"({"code":"busy","error":"held","ok":false})"},
      {AppError::message(AppError::Code::NotFound, "gone"), R"({"code":"not_found","error":"gone","ok":false})"},
      {AppError::message(AppError::Code::Unauthorised, "未登录"), R"({"code":"unauthorised","error":"未登录","ok":false})"},
      {AppError::message(AppError::Code::InvalidArgument, "bad"), R"({"code":"invalid_argument","error":"bad","ok":false})"},
      {AppError::message(AppError::Code::Cancelled, "stopped"), R"({"code":"cancelled","error":"stopped","ok":false})"},
      {AppError::io("denied"), R"({"code":"io","error":"IO error: denied","ok":false})"},
      {AppError::json("bad"), R"({"code":"json","error":"JSON error: bad","ok":false})"},
      {AppError::store("locked"), R"({"code":"store","error":"Store error: locked","ok":false})"},
      // A damaged book names the record that is missing or unreadable beside the code.
      {AppError::damaged("outline.json", "missing"), R"({"code":"damaged","error":"missing","ok":false,"subject":"outline.json"})"},
      // A code never changes the display prefix of its kind.
      {AppError::io("gone").with_code(AppError::Code::NotFound), R"({"code":"not_found","error":"IO error: gone","ok":false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_compact(sort_keys(command_answer_json(CommandAnswer::failure(c.error)))), c.envelope);
  }
}

TEST(CommandAnswerTest, AnOsErrorIsNotFoundOnlyForAMissingPath) {
  struct Case {
    int error_number;
    AppError::Code code;
  };
  for (const Case& c : {Case{ENOENT, AppError::Code::NotFound}, Case{ENOTDIR, AppError::Code::NotFound},
                        Case{EACCES, AppError::Code::Io}, Case{ENOSPC, AppError::Code::Io}}) {
    const AppError error = AppError::io_errno(c.error_number);
    EXPECT_EQ(error.code, c.code) << c.error_number;
    EXPECT_EQ(app_error_display(error), "IO error: " + describe_os_error(c.error_number));
    EXPECT_EQ(AppError::io(std::error_code(c.error_number, std::generic_category())).code, c.code) << c.error_number;
  }
}

TEST(CommandAnswerTest, ASuccessCarriesItsValueAndNoKind) {
  EXPECT_EQ(dump_compact(sort_keys(command_answer_json(CommandAnswer::success(Json{{"id", 7}})))),
            R"({"ok":true,"value":{"id":7}})");
  EXPECT_EQ(dump_compact(command_answer_json(CommandAnswer::success(nullptr))), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace lf
