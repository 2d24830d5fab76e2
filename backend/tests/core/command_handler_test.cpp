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
      // The cause of an IO, JSON or store error travels beside the text, as the system wrote it.
      {AppError::io("denied"), R"({"code":"io","detail":{"cause":"denied"},"error":"IO error: denied","ok":false})"},
      {AppError::json("bad"), R"({"code":"json","detail":{"cause":"bad"},"error":"JSON error: bad","ok":false})"},
      {AppError::store("locked"), R"({"code":"store","detail":{"cause":"locked"},"error":"Store error: locked","ok":false})"},
      // A damaged book names the record that is missing or unreadable beside the code.
      {AppError::damaged("outline.json", "missing"), R"({"code":"damaged","detail":{"subject":"outline.json"},"error":"missing","ok":false})"},
      // A code never changes the display prefix of its kind.
      {AppError::io("gone").with_code(AppError::Code::NotFound), R"({"code":"not_found","detail":{"cause":"gone"},"error":"IO error: gone","ok":false})"},
      // What a failure names travels beside its text, for the page to word it; empty members stay out.
      {AppError::message("连不上").with_facts({.reason = "accountUnreachable", .address = "https://a.example/v1/meta", .cause = "Could not resolve host: a.example"}),
       R"({"code":"other","detail":{"address":"https://a.example/v1/meta","cause":"Could not resolve host: a.example","reason":"accountUnreachable"},"error":"连不上","ok":false})"},
      {AppError::message(AppError::Code::Unauthorised, "HTTP 403").with_facts({.reason = "accountHttpStatus", .status = 403}),
       R"({"code":"unauthorised","detail":{"reason":"accountHttpStatus","status":403},"error":"HTTP 403","ok":false})"},
      {source_folder_missing("/src/gone"), R"({"code":"not_found","detail":{"path":"/src/gone","reason":"sourceFolderMissing"},"error":"Not a directory: /src/gone","ok":false})"},
      // A named cause wins over the text of the error's kind.
      {AppError::io("EIO").with_facts({.reason = "pdfExportFailed", .cause = "disk full"}),
       R"({"code":"io","detail":{"cause":"disk full","reason":"pdfExportFailed"},"error":"IO error: EIO","ok":false})"},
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
