#pragma once

// Counts the lines of queued files on a few threads while the caller goes on walking, and hands
// the results back strictly in the order the files were queued, so that whatever the caller
// derives from them in that order is the same as with one thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/result.h"

namespace lf {

class OrderedLineCounter {
 public:
  explicit OrderedLineCounter(unsigned threads);
  // Stops the threads; files still queued are left uncounted.
  ~OrderedLineCounter();
  OrderedLineCounter(const OrderedLineCounter&) = delete;
  OrderedLineCounter& operator=(const OrderedLineCounter&) = delete;

  // Queues a file for counting (count_file_lines).
  void queue(std::filesystem::path path);
  // Queues a result that is already known, to keep its place in the order.
  void queue_known(std::uint64_t lines);

  // The result of the oldest queued file when it is ready, else nothing; never waits.
  std::optional<Result<std::uint64_t>> take_ready();
  // The result of the oldest queued file, waiting for it. Only call while something is queued.
  Result<std::uint64_t> take_next();

  std::size_t queued() const;

 private:
  struct Slot {
    std::filesystem::path path;
    std::optional<Result<std::uint64_t>> result;
  };
  void work();
  Result<std::uint64_t> pop_front();  // the mutex is held and the front is done

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable result_ready_;
  std::deque<Slot> slots_;       // oldest first; references stay valid while other slots come and go
  std::size_t first_unclaimed_ = 0;  // index into slots_ of the next file for a thread to count
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lf
