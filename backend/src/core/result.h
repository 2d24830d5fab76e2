#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/app_error.h"

namespace lf {

// A value or an AppError. GCC 12 has no std::expected in C++20, so this carries the few
// operations the code base needs.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(AppError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const AppError& error() const& { assert(!ok()); return std::get<1>(state_); }
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, AppError> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const AppError& error() const& { assert(!ok()); return *error_; }
  AppError&& error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<AppError> error_;
};

using Status = Result<void>;

}  // namespace lf

#define LF_CONCAT_INNER(a, b) a##b
#define LF_CONCAT(a, b) LF_CONCAT_INNER(a, b)

// TRY(expr): return the error of a failed Result from the enclosing function.
#define TRY(expr)                                                   \
  do {                                                              \
    auto&& lf_try_result_ = (expr);                                 \
    if (!lf_try_result_) return std::move(lf_try_result_).error(); \
  } while (false)

// TRY_ASSIGN(decl, expr): declare `decl` from the value of a Result, or return its error.
#define TRY_ASSIGN(decl, expr) TRY_ASSIGN_IMPL(LF_CONCAT(lf_try_value_, __LINE__), decl, expr)
#define TRY_ASSIGN_IMPL(tmp, decl, expr)       \
  auto tmp = (expr);                           \
  if (!tmp) return std::move(tmp).error();     \
  decl = std::move(tmp).value()
