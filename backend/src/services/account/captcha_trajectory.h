#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace lf {

// One sample of the pointer's path while the captcha's slider piece is dragged. Units are the
// front end's; the back end judges none of them.
struct CaptchaTrajectoryPoint {
  double x = 0;
  double y = 0;
  std::int64_t t = 0;
};

// A point is {"x", "y", "t"} (other members ignored) or [x, y, t]; x and y any number, t an integer
// written without fraction or exponent within the signed 64-bit range.
Result<CaptchaTrajectoryPoint> read_captcha_trajectory_point(const Json& value);
Result<std::vector<CaptchaTrajectoryPoint>> read_captcha_trajectory(const Json& value);

// {"t": integer, "x": float, "y": float}; a whole float keeps its fraction (300 goes out as 300.0).
Json to_json(const CaptchaTrajectoryPoint& point);

// The body of POST /v1/auth/captcha/verify, members in wire order.
Json captcha_verify_body(const std::string& challenge_id, double user_x, std::int64_t duration_ms,
                         const std::vector<CaptchaTrajectoryPoint>& trajectory);

}  // namespace lf
