/*
 * Builds failure answers from errors and turns an answer into the JSON envelope, where one value
 * field goes out as either the result or the error text.
 */
#include "core/command_handler.h"

namespace lf {

CommandAnswer CommandAnswer::failure(const AppError& error) {
  return {false, Json(app_error_display(error)), error.code, failure_facts_json(error)};
}

Json command_answer_json(CommandAnswer answer) {
  Json envelope = Json::object();
  envelope["ok"] = answer.ok;
  if (answer.ok) {
    envelope["value"] = std::move(answer.value);
  } else {
    envelope["error"] = std::move(answer.value);
    envelope["code"] = std::string(app_error_code_name(answer.error_code));
    // Empty or non-object facts add no "detail" key.
    if (answer.facts.is_object() && !answer.facts.empty()) envelope["detail"] = std::move(answer.facts);
  }
  return envelope;
}

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace lf
