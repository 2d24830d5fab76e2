/*
 * Builds the JSON body of a feedback request from the user's texts and from facts fixed at compile
 * time: version, architecture and system.
 */
#include "services/account/feedback_request.h"

#ifndef LANTERNFLY_APP_VERSION
#error "LANTERNFLY_APP_VERSION is set by the build"
#endif

namespace lf {

std::string application_version() { return LANTERNFLY_APP_VERSION; }

// Names the architecture compiled for, not that of the machine: a 32-bit x86 build says "x86" on a
// 64-bit processor too.
std::string build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__)
  return "powerpc64";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

std::string build_operating_system() {
#if defined(__linux__)
  return "linux";
#else
#error "this build targets Linux"
#endif
}

Json feedback_request_body(const std::string& category, const std::string& title, const std::string& body,
                           const std::optional<std::string>& contact, bool attach_logs) {
  Json out = Json::object();
  out["app_version"] = application_version();
  out["arch"] = build_architecture();
  out["body"] = body;
  out["category"] = category;
  // No contact goes out as null, while an empty one stays an empty string; the member is present
  // either way.
  out["contact"] = contact ? Json(*contact) : Json(nullptr);
  out["logs"] = attach_logs ? Json("client log omitted") : Json(nullptr);
  out["os"] = build_operating_system();
  out["source"] = "app";
  out["title"] = title;
  return out;
}

}  // namespace lf
