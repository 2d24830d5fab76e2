/*
 * Turns clock readings into RFC 3339 text, splitting a time into whole seconds for the calendar
 * part and a nanosecond rest for the fraction, and reads the real-time clock as a plain count.
 */
#include "core/time.h"

#include <cstdio>
#include <ctime>

namespace lf {

std::string format_rfc3339(SystemTime time) {
  using namespace std::chrono;
  // `floor` rounds towards the past, so the rest is never negative: half a second before 1970
  // gives second -1 and 500000000 ns.
  auto seconds = floor<std::chrono::seconds>(time);
  long long nanos = duration_cast<nanoseconds>(time - seconds).count();
  std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string out = buffer;
  if (nanos != 0) {
    char fraction[32];
    // The shortest exact width wins: 120000000 ns gives ".120", while 1500 ns needs all nine
    // digits, ".000001500".
    if (nanos % 1000000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(fraction, sizeof fraction, ".%06lld", nanos / 1000);
    } else {
      std::snprintf(fraction, sizeof fraction, ".%09lld", nanos);
    }
    out += fraction;
  }
  out += "+00:00";
  return out;
}

std::string now_rfc3339() {
  return format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

std::int64_t wall_clock_ns() {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace lf
