#pragma once

// Work on a few threads whose results come back strictly in the order it was queued, so that
// whatever the caller derives from them in that order is the same as if it had done each piece
// itself. One caller thread queues and takes; the threads only claim items and fill them in.
// Threads are woken only when they sleep and a backlog has built up, so a caller that keeps them
// busy spends no system calls on signalling.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lf {

template <typename Item, typename Scratch>
class OrderedWork {
 public:
  // `process` fills in one item; each thread keeps its own Scratch (a read buffer, say).
  using Process = std::function<void(Item&, Scratch&)>;

  OrderedWork(unsigned threads, Process process)
      : process_(std::move(process)), thread_count_(std::max(threads, 1u)) {
    threads_.reserve(thread_count_);
    for (std::size_t i = 0; i < thread_count_; ++i) threads_.emplace_back([this] { work(); });
  }

  // Stops the threads; items still queued are left unprocessed.
  ~OrderedWork() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  void queue(Item item) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      slots_.emplace_back(std::move(item));
      wake = idle_threads_ > 0 && slots_.size() - first_unclaimed_ >= kWakeBacklog;
    }
    if (wake) work_ready_.notify_one();
  }

  // Items queued and not yet taken.
  std::size_t queued() const { return slots_.size(); }

  // The oldest item when it has been processed, else nothing; never waits.
  std::optional<Item> take_ready() {
    // Only the caller changes the shape of slots_, so it may look at the front without the lock.
    if (slots_.empty() || !slots_.front().done.load()) return std::nullopt;
    return pop_front();
  }

  // The oldest item, waiting until it has been processed. Only call while something is queued.
  Item take_next() {
    if (!slots_.front().done.load()) {
      std::unique_lock lock(mutex_);
      work_ready_.notify_all();  // whatever is queued must now be done, however little
      caller_waiting_.store(true);
      result_ready_.wait(lock, [this] { return slots_.front().done.load(); });
      caller_waiting_.store(false);
    }
    return pop_front();
  }

 private:
  // Items one thread claims at a time when many wait: fewer trips through the lock, while the
  // oldest item is never held up behind a long batch.
  static constexpr std::size_t kMostClaimed = 8;
  // Unclaimed items that make the caller wake a sleeping thread; waking one per item would cost
  // the caller a system call per item, more than a small item takes.
  static constexpr std::size_t kWakeBacklog = 32;

  struct Slot {
    explicit Slot(Item value) : item(std::move(value)) {}
    Item item;
    std::atomic<bool> done{false};  // set once `item` has been processed
  };

  Item pop_front() {
    Item item = std::move(slots_.front().item);
    std::lock_guard lock(mutex_);
    slots_.pop_front();
    if (first_unclaimed_ > 0) --first_unclaimed_;
    return item;
  }

  void work() {
    Scratch scratch{};
    std::vector<Slot*> claimed;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (stopping_) return;
      if (first_unclaimed_ == slots_.size()) {
        ++idle_threads_;
        work_ready_.wait(lock);
        --idle_threads_;
        continue;
      }
      std::size_t waiting = slots_.size() - first_unclaimed_;
      std::size_t take = std::clamp<std::size_t>(waiting / (thread_count_ + 1), 1, kMostClaimed);
      claimed.clear();
      for (std::size_t i = 0; i < take; ++i) claimed.push_back(&slots_[first_unclaimed_++]);
      lock.unlock();
      for (Slot* slot : claimed) {
        process_(slot->item, scratch);
        slot->done.store(true);
        if (caller_waiting_.load()) {
          // Taking the lock orders this wake-up after the caller's look at the slot.
          std::lock_guard wake(mutex_);
          result_ready_.notify_one();
        }
      }
      lock.lock();
    }
  }

  Process process_;
  std::mutex mutex_;  // guards the shape of slots_, first_unclaimed_, idle_threads_ and stopping_
  std::condition_variable work_ready_;
  std::condition_variable result_ready_;
  std::deque<Slot> slots_;  // oldest first; a slot stays where it is until it is taken
  std::size_t first_unclaimed_ = 0;
  std::size_t idle_threads_ = 0;
  bool stopping_ = false;
  std::atomic<bool> caller_waiting_{false};
  const std::size_t thread_count_;
  std::vector<std::thread> threads_;
};

}  // namespace lf
