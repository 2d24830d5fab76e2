/*
 * Builds errors from operating-system failures and turns an AppError into what the page receives:
 * display text, code name and JSON facts. Kind and code are independent: a missing file keeps
 * Kind::Io, and so its "IO error: " prefix, while its code is NotFound.
 */
#include "core/app_error.h"

#include <cerrno>
#include <cstring>

namespace lf {

std::string describe_os_error(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

AppError AppError::io(const std::error_code& code) {
  // Values of these two categories are treated as errno numbers, so ENOENT gains the NotFound code
  // and the "(os error 2)" suffix. Numbers of another category have their own meaning, so only the
  // message is kept and the code stays Io.
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return io_errno(code.value());
  }
  return io(code.message());
}

AppError AppError::io_errno(int error_number) {
  AppError error = io(describe_os_error(error_number));
  // ENOTDIR counts as missing too: a parent in the path is not a directory, so nothing can exist
  // below it.
  if (error_number == ENOENT || error_number == ENOTDIR) error.code = Code::NotFound;
  return error;
}

AppError source_folder_missing(std::string_view path) {
  return AppError::not_found("Not a directory: " + std::string(path))
      .with_facts({.reason = "sourceFolderMissing", .path = std::string(path)});
}

std::string app_error_display(const AppError& error) {
  switch (error.kind) {
    case AppError::Kind::Message: return error.detail;
    case AppError::Kind::Io: return "IO error: " + error.detail;
    case AppError::Kind::Json: return "JSON error: " + error.detail;
    case AppError::Kind::Store: return "Store error: " + error.detail;
  }
  // Reached only when `kind` holds no declared enumerator; leaving out a default case lets
  // compilers warn about a newly added kind.
  return error.detail;
}

Json failure_facts_json(const AppError& error) {
  const FailureFacts& facts = error.facts;
  Json out = Json::object();
  if (!facts.reason.empty()) out["reason"] = facts.reason;
  if (!facts.address.empty()) out["address"] = facts.address;
  if (!facts.path.empty()) out["path"] = facts.path;
  if (facts.status != 0) out["status"] = facts.status;
  if (!facts.subject.empty()) out["subject"] = facts.subject;
  // A named cause wins over the detail. Without one, io("disk full") gives {"cause":"disk full"},
  // while message("disk full") gives {}, because its detail is already the whole display text.
  if (!facts.cause.empty()) {
    out["cause"] = facts.cause;
  } else if (error.kind != AppError::Kind::Message && !error.detail.empty()) {
    out["cause"] = error.detail;
  }
  return out;
}

std::string_view app_error_code_name(AppError::Code code) {
  switch (code) {
    case AppError::Code::Other: return "other";
    case AppError::Code::Busy: return "busy";
    case AppError::Code::NotFound: return "not_found";
    case AppError::Code::Unauthorised: return "unauthorised";
    case AppError::Code::InvalidArgument: return "invalid_argument";
    case AppError::Code::Cancelled: return "cancelled";
    case AppError::Code::Io: return "io";
    case AppError::Code::Json: return "json";
    case AppError::Code::Store: return "store";
    case AppError::Code::Damaged: return "damaged";
  }
  return "other";
}

}  // namespace lf
