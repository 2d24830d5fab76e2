#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "core/json.h"

namespace lf {

// What a failure was about, for the page to word it in the interface language: a reason the page
// knows, what it names (a path, an address, a status) and the technical cause as the system or the
// HTTP client wrote it. Empty members are absent; a failure without a reason carries none of this.
// Each member has its own initializer, so a producer names only the facts it has
// (`{.reason = …, .path = …}`) without the compiler asking for the rest.
struct FailureFacts {
  std::string reason{};
  std::string address{};
  std::string path{};
  int status = 0;
  std::string cause{};
  std::string subject{};  // the record of a damaged book: "meta.json", "outline.json", "glossary.json", "chapters"

  bool operator==(const FailureFacts&) const = default;
};

// The one error every back-end operation returns. The kind decides the display prefix;
// `detail` is the cause as the producer wrote it; `code` says what happened in terms the page can
// act on (a busy book, a missing file, a signed-out account) without reading the text; `facts`
// what it named, for the page to word it itself.
struct AppError {
  enum class Kind { Message, Io, Json, Store };
  enum class Code { Other, Busy, NotFound, Unauthorised, InvalidArgument, Cancelled, Io, Json, Store, Damaged };

  Kind kind = Kind::Message;
  std::string detail;
  Code code = Code::Other;
  FailureFacts facts;

  static AppError message(std::string text) { return {Kind::Message, std::move(text), Code::Other, {}}; }
  static AppError message(Code code, std::string text) { return {Kind::Message, std::move(text), code, {}}; }
  // Refusals the page acts on: the text is shown as written, the code decides what the view offers.
  static AppError busy(std::string text) { return message(Code::Busy, std::move(text)); }
  static AppError not_found(std::string text) { return message(Code::NotFound, std::move(text)); }
  static AppError unauthorised(std::string text) { return message(Code::Unauthorised, std::move(text)); }
  static AppError invalid_argument(std::string text) { return message(Code::InvalidArgument, std::move(text)); }
  static AppError io(std::string cause) { return {Kind::Io, std::move(cause), Code::Io, {}}; }
  static AppError io(const std::error_code& code);
  // A missing file or folder (ENOENT, ENOTDIR) is `NotFound`; every other OS error is `Io`.
  static AppError io_errno(int error_number);
  static AppError json(std::string cause) { return {Kind::Json, std::move(cause), Code::Json, {}}; }
  static AppError store(std::string cause) { return {Kind::Store, std::move(cause), Code::Store, {}}; }

  // A book whose folder is there but one of whose records (`facts.subject`: "meta.json", "outline.json",
  // "glossary.json", "chapters") is missing or cannot be read.
  static AppError damaged(std::string record, std::string text) {
    AppError error = message(Code::Damaged, std::move(text));
    error.facts.subject = std::move(record);
    return error;
  }

  // The same error with another code: the display text stays as it is.
  AppError with_code(Code new_code) && {
    code = new_code;
    return std::move(*this);
  }

  // The same error with what the page needs to word it; the display text stays as it is.
  AppError with_facts(FailureFacts new_facts) && {
    facts = std::move(new_facts);
    return std::move(*this);
  }

  bool operator==(const AppError&) const = default;
};

// A source folder that is not there (reason "sourceFolderMissing"): "Not a directory: <path>".
AppError source_folder_missing(std::string_view path);

// The text the user sees: "IO error: …", "JSON error: …", "Store error: …" or the message itself.
std::string app_error_display(const AppError& error);

// The code's name as the page receives it beside the text: "other", "busy", "not_found",
// "unauthorised", "invalid_argument", "cancelled", "io", "json", "store" or "damaged".
std::string_view app_error_code_name(AppError::Code code);

// What the page receives beside a failure's text and code: the facts that are set, plus the cause of
// an IO, JSON or store error (its text after the prefix) when no other cause was named; an empty
// object when there is nothing to add.
Json failure_facts_json(const AppError& error);

// The platform's description of an OS error, e.g. "No such file or directory (os error 2)".
std::string describe_os_error(int error_number);

}  // namespace lf
