#pragma once

#include <memory>
#include <utility>

namespace lf {

// Calls a C library's release function on a pointer that is not null; its result, if any, is
// dropped (the owner has nobody to report it to; callers that care close explicitly first).
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* pointer) const noexcept {
    if (pointer) (void)Release(pointer);
  }
};

// Sole owner of one handle of a C library, released with `Release` when it goes out of scope:
// COwner<zip_t, zip_discard>, COwner<GError, g_error_free>.
template <typename T, auto Release>
using COwner = std::unique_ptr<T, ReleaseWith<Release>>;

// Shared owner of a reference-counted C object: a copy takes a reference with `Ref`, every owner
// drops its own with `Unref`. Copyable, so it can ride in a std::function to another thread.
template <typename T, auto Ref, auto Unref>
class CRef {
 public:
  CRef() = default;
  // Takes over a reference the caller already holds (a "transfer full" return value).
  static CRef adopt(T* pointer) { return CRef(pointer); }
  // Takes a new reference of its own (a "transfer none" value that must outlive its source).
  static CRef share(T* pointer) {
    if (pointer) (void)Ref(pointer);
    return CRef(pointer);
  }

  CRef(const CRef& other) : pointer_(other.pointer_) {
    if (pointer_) (void)Ref(pointer_);
  }
  CRef(CRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  CRef& operator=(CRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~CRef() {
    if (pointer_) (void)Unref(pointer_);
  }

  T* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  explicit CRef(T* pointer) : pointer_(pointer) {}
  T* pointer_ = nullptr;
};

// Lets a C function fill an owner through a `T**` out-parameter: `lookup(…, out_param(error))`.
// Whatever the function stored is handed to the owner when the full expression ends.
template <typename Owner>
class OutParam {
 public:
  using Pointer = typename Owner::pointer;
  explicit OutParam(Owner& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() { owner_.reset(raw_); }
  operator Pointer*() { return &raw_; }  // NOLINT: converts implicitly by design

 private:
  Owner& owner_;
  Pointer raw_ = nullptr;
};

template <typename Owner>
OutParam<Owner> out_param(Owner& owner) {
  owner.reset();
  return OutParam<Owner>(owner);
}

}  // namespace lf
