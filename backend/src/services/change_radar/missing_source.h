#pragma once

// The change radar's failure for a source folder that is not there. Its text is the radar's own
// ("源码目录不存在: <path>"), unlike the scanner's, so it carries a reason of its own: the page
// shows that text in Simplified Chinese and words it from the path in any other language.

#include <string>
#include <string_view>

#include "core/app_error.h"

namespace lf {

inline AppError change_radar_source_missing(std::string_view path) {
  return AppError::not_found("源码目录不存在: " + std::string(path))
      .with_facts({.reason = "changeRadarSourceMissing", .path = std::string(path)});
}

}  // namespace lf
