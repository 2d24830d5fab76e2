#pragma once

#include <string>
#include <string_view>

namespace lf {

// 64 lower-case hex digits of the SHA-256 digest of the bytes. Applied to a source path exactly as
// the front end sends it, this is the project identifier.
std::string sha256_hex(std::string_view bytes);

// Incremental SHA-256 for fingerprints fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string hex_digest();  // finishes the digest; the object is spent afterwards

 private:
  struct State;
  State* state_;
};

// A random (version 4) UUID in its lower-case hyphenated form.
std::string uuid_v4();

}  // namespace lf
