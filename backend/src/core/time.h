#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lf {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// RFC 3339 in UTC with the offset "+00:00"; fractional seconds only when not zero, with 3, 6 or
// 9 digits as the value needs ("2026-01-02T03:04:05+00:00", "2026-01-02T03:04:05.120+00:00").
std::string format_rfc3339(SystemTime time);
std::string now_rfc3339();

// Now, in nanoseconds of the real-time clock (the clock file times are taken from).
std::int64_t wall_clock_ns();

}  // namespace lf
