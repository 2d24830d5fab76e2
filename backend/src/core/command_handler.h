#pragma once

// How a command reaches whatever answers it. The window shell and the command-line tool deliver
// commands through this interface; the application's dispatcher implements it.

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_error.h"
#include "core/json.h"

namespace lf {

struct CommandAnswer {
  bool ok = false;
  Json value;  // the result, or a JSON string holding the error's display text
  AppError::Code error_code = AppError::Code::Other;  // of a failure: travels beside the text
  Json facts = Json::object();                        // of a failure: failure_facts_json

  static CommandAnswer success(Json result) { return {true, std::move(result), AppError::Code::Other, {}}; }
  static CommandAnswer failure(const AppError& error);
};

// The answer as the page receives it: {"ok":true,"value":…} or {"ok":false,"error":"…","code":"io"},
// the failure with "detail" (failure_facts_json) when it has facts to add (codes: app_error_code_name).
Json command_answer_json(CommandAnswer answer);

// An incoming command as the shell (or the command-line tool) delivers it.
struct IncomingCommand {
  std::string name;
  std::variant<Json, std::string> payload = Json::object();  // JSON arguments, or a raw byte payload
  std::function<void(CommandAnswer)> respond;                // called exactly once for a handled name
};

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;

  // True when the name is a known command (it has been or will be answered); false otherwise, in
  // which case `respond` is not called and the caller answers with command_not_found_text.
  virtual bool invoke_handler(IncomingCommand command) = 0;
};

std::string command_not_found_text(const std::string& name);

}  // namespace lf
