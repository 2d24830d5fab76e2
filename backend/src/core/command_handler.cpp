#include "core/command_handler.h"

namespace lf {

std::string_view app_error_kind_name(AppError::Kind kind) {
  switch (kind) {
    case AppError::Kind::Message: return "message";
    case AppError::Kind::Io: return "io";
    case AppError::Kind::Json: return "json";
    case AppError::Kind::Store: return "store";
  }
  return "message";
}

CommandAnswer CommandAnswer::failure(const AppError& error) {
  return {false, Json(app_error_display(error)), error.kind};
}

Json command_answer_json(CommandAnswer answer) {
  Json envelope = Json::object();
  envelope["ok"] = answer.ok;
  if (answer.ok) {
    envelope["value"] = std::move(answer.value);
  } else {
    envelope["error"] = std::move(answer.value);
    envelope["kind"] = std::string(app_error_kind_name(answer.error_kind));
  }
  return envelope;
}

std::string command_not_found_text(const std::string& name) { return "Command " + name + " not found"; }

}  // namespace lf
