#pragma once

#include <string>
#include <system_error>

namespace lf {

// The one error every back-end operation returns. The kind decides the display prefix;
// `detail` is the cause as the producer wrote it.
struct AppError {
  enum class Kind { Message, Io, Json, Store };

  Kind kind = Kind::Message;
  std::string detail;

  static AppError message(std::string text) { return {Kind::Message, std::move(text)}; }
  static AppError io(std::string cause) { return {Kind::Io, std::move(cause)}; }
  static AppError io(const std::error_code& code);
  static AppError io_errno(int error_number);
  static AppError json(std::string cause) { return {Kind::Json, std::move(cause)}; }
  static AppError store(std::string cause) { return {Kind::Store, std::move(cause)}; }

  bool operator==(const AppError&) const = default;
};

// The text the user sees: "IO error: …", "JSON error: …", "Store error: …" or the message itself.
std::string app_error_display(const AppError& error);

// The display text serialised as a JSON string literal. Commands do not answer with it: a failed
// command answers CommandAnswer::failure (core/command_handler.h), the display text as a JSON
// string with the error's kind beside it.
std::string error_to_string(const AppError& error);

// The platform's description of an OS error, e.g. "No such file or directory (os error 2)".
std::string describe_os_error(int error_number);

}  // namespace lf
