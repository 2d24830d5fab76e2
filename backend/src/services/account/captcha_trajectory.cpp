/*
 * Reads the pointer samples of a captcha drag from JSON and writes samples into the body of the
 * verify request. read_captcha_trajectory passes each item to read_captcha_trajectory_point and
 * ends at the first bad one; captcha_verify_body goes the other way through to_json. Both ways
 * treat coordinates as floats and time as a signed 64-bit integer.
 */
#include "services/account/captcha_trajectory.h"

#include <cmath>
#include <limits>

#include "core/json_read.h"

namespace lf {

namespace {

// Integers pass too and are converted, so 300 reads as 300.0.
Result<double> read_coordinate(const Json& value) {
  if (!value.is_number()) return AppError::message(invalid_type(value, "f64"));
  return value.get<double>();
}

Result<std::int64_t> read_time(const Json& value) {
  // Tested first because is_number_integer is true for unsigned values as well.
  // 9223372036854775808, one above the largest i64, is refused here; a plain conversion would make
  // it negative.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return AppError::message("invalid value: integer `" + value.dump() + "`, expected i64");
    }
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return AppError::message(invalid_type(value, "i64"));
}

// JSON has no form for NaN or infinity, so these go out as null.
Json float_value(double value) {
  if (!std::isfinite(value)) return nullptr;
  return Json(value);
}

}  // namespace

Result<CaptchaTrajectoryPoint> read_captcha_trajectory_point(const Json& value) {
  CaptchaTrajectoryPoint point;
  if (value.is_array()) {
    if (value.size() != 3) {
      return AppError::message("invalid length " + std::to_string(value.size()) + ", expected 3 elements in sequence");
    }
    TRY_ASSIGN(point.x, read_coordinate(value[0]));
    TRY_ASSIGN(point.y, read_coordinate(value[1]));
    TRY_ASSIGN(point.t, read_time(value[2]));
    return point;
  }
  if (!value.is_object()) return AppError::message(invalid_type(value, "struct CaptchaTrajectoryPoint"));
  // Checks all three names before any value is read, so a missing member is reported ahead of a
  // wrong type, and at() below cannot throw.
  for (const char* field : {"x", "y", "t"}) {
    if (!value.contains(field)) return AppError::message(std::string("missing field `") + field + "`");
  }
  TRY_ASSIGN(point.x, read_coordinate(value.at("x")));
  TRY_ASSIGN(point.y, read_coordinate(value.at("y")));
  TRY_ASSIGN(point.t, read_time(value.at("t")));
  return point;
}

Result<std::vector<CaptchaTrajectoryPoint>> read_captcha_trajectory(const Json& value) {
  if (!value.is_array()) return AppError::message(invalid_type(value, "a sequence"));
  std::vector<CaptchaTrajectoryPoint> points;
  points.reserve(value.size());
  for (const Json& item : value) {
    TRY_ASSIGN(CaptchaTrajectoryPoint point, read_captcha_trajectory_point(item));
    points.push_back(point);
  }
  return points;
}

Json to_json(const CaptchaTrajectoryPoint& point) {
  Json out = Json::object();
  out["t"] = point.t;
  out["x"] = float_value(point.x);
  out["y"] = float_value(point.y);
  return out;
}

Json captcha_verify_body(const std::string& challenge_id, double user_x, std::int64_t duration_ms,
                         const std::vector<CaptchaTrajectoryPoint>& trajectory) {
  Json points = Json::array();
  for (const CaptchaTrajectoryPoint& point : trajectory) points.push_back(to_json(point));
  Json body = Json::object();
  body["challenge_id"] = challenge_id;
  body["duration_ms"] = duration_ms;
  body["trajectory"] = std::move(points);
  body["user_x"] = float_value(user_x);
  return body;
}

}  // namespace lf
