#include "core/app_error.h"

#include <cstring>

#include "core/json.h"

namespace lf {

std::string describe_os_error(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

AppError AppError::io(const std::error_code& code) {
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return io_errno(code.value());
  }
  return io(code.message());
}

AppError AppError::io_errno(int error_number) { return io(describe_os_error(error_number)); }

std::string app_error_display(const AppError& error) {
  switch (error.kind) {
    case AppError::Kind::Message: return error.detail;
    case AppError::Kind::Io: return "IO error: " + error.detail;
    case AppError::Kind::Json: return "JSON error: " + error.detail;
    case AppError::Kind::Store: return "Store error: " + error.detail;
  }
  return error.detail;
}

std::string error_to_string(const AppError& error) { return Json(app_error_display(error)).dump(); }

}  // namespace lf
