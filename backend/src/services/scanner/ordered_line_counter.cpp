/*
 * Worker threads claim queued files in order and count them outside the lock, while finished
 * results leave only from the front of the deque. One mutex guards the slots, the claim index and
 * the stop flag.
 */
#include "services/scanner/ordered_line_counter.h"

#include "services/scanner/line_count.h"

namespace lf {

OrderedLineCounter::OrderedLineCounter(unsigned threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

OrderedLineCounter::~OrderedLineCounter() {
  {
    // Set under the mutex so that a worker between checking its condition and going to sleep
    // cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedLineCounter::queue(std::filesystem::path path) {
  {
    std::lock_guard lock(mutex_);
    slots_.push_back({std::move(path), std::nullopt});
  }
  work_ready_.notify_one();
}

void OrderedLineCounter::queue_known(std::uint64_t lines) {
  std::lock_guard lock(mutex_);
  // A finished slot needs no thread; unclaimed slots before it are still counted in order.
  if (first_unclaimed_ == slots_.size()) ++first_unclaimed_;
  slots_.push_back({{}, Result<std::uint64_t>(lines)});
}

std::optional<Result<std::uint64_t>> OrderedLineCounter::take_ready() {
  std::lock_guard lock(mutex_);
  if (slots_.empty() || !slots_.front().result) return std::nullopt;
  return pop_front();
}

Result<std::uint64_t> OrderedLineCounter::take_next() {
  std::unique_lock lock(mutex_);
  result_ready_.wait(lock, [this] { return !slots_.empty() && slots_.front().result.has_value(); });
  return pop_front();
}

std::size_t OrderedLineCounter::queued() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

Result<std::uint64_t> OrderedLineCounter::pop_front() {
  Result<std::uint64_t> result = std::move(*slots_.front().result);
  slots_.pop_front();
  // Removing the front shifts later slots down by one, so the claim index must follow.
  if (first_unclaimed_ > 0) --first_unclaimed_;
  return result;
}

void OrderedLineCounter::work() {
  std::vector<char> buffer(kLineCountBlockSize);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Skip slots that were queued with their result already known.
    while (first_unclaimed_ < slots_.size() && slots_[first_unclaimed_].result) ++first_unclaimed_;
    work_ready_.wait(lock, [this] { return stopping_ || first_unclaimed_ < slots_.size(); });
    if (stopping_) return;
    if (slots_[first_unclaimed_].result) continue;
    // Claiming and advancing happen under one lock, so no two threads get the same file. The
    // reference outlives the unlock because a slot without a result is never popped.
    Slot& slot = slots_[first_unclaimed_++];
    lock.unlock();
    Result<std::uint64_t> lines = count_file_lines(slot.path, buffer);
    lock.lock();
    slot.result = std::move(lines);
    // Only the front can satisfy take_next; a later slot's result is found when its turn comes,
    // since the wait checks its condition first.
    if (&slot == &slots_.front()) result_ready_.notify_one();
  }
}

}  // namespace lf
