#pragma once

#include <optional>
#include <string>

#include "core/json.h"

namespace lf {

// What the feedback body says about this build: its version, processor architecture and system.
std::string application_version();
std::string build_architecture();  // "x86_64", "aarch64", …
std::string build_operating_system();  // "linux"

// The body of POST /v1/feedback: the user's texts unchanged, this build's facts, and a fixed
// placeholder in place of logs (no log content is ever attached).
Json feedback_request_body(const std::string& category, const std::string& title, const std::string& body,
                           const std::optional<std::string>& contact, bool attach_logs);

}  // namespace lf
