/*
 * Finds out from the kernel's lock table whether a request is blocked on a file's lock, and polls
 * that answer until a deadline.
 */
#include "support/lock_waiters.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace lf::testing {

bool lock_has_waiter(const std::filesystem::path& lock_file) {
  struct stat status {};
  // A file that does not exist yet has no waiter, so the polling function simply looks again.
  if (::stat(lock_file.c_str(), &status) != 0) return false;
  // /proc/locks names a file as "MAJOR:MINOR:INODE", the device numbers in two-digit hex.
  char identity[64];
  std::snprintf(identity, sizeof identity, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // Held locks have no arrow; skipping them keeps the holder itself from counting as a waiter.
    if (line.find(" -> ") == std::string::npos) continue;
    std::istringstream fields(line);
    for (std::string field; fields >> field;) {
      if (field == identity) return true;
    }
  }
  return false;
}

bool wait_for_lock_waiter(const std::filesystem::path& lock_file, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!lock_has_waiter(lock_file)) {
    // The deadline is checked after a look, so even a zero limit looks once.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace lf::testing
