#pragma once

#include <chrono>
#include <filesystem>

namespace lf::testing {

// True when some thread or process is blocked waiting for the flock on `lock_file`: the kernel lists
// each blocked request in /proc/locks ("->") against the file's device and inode.
bool lock_has_waiter(const std::filesystem::path& lock_file);

// Waits until lock_has_waiter holds (true) or `limit` passes (false). Lets a test hold a lock until
// the other side is known to wait for it, instead of guessing how long that takes.
bool wait_for_lock_waiter(const std::filesystem::path& lock_file,
                          std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace lf::testing
