/*
 * Runs posted jobs on threads that `post` starts only when the waiting ones cannot cover the
 * queue; `work` is the loop of each thread, and one mutex guards the queue, the idle count and the
 * stop flag.
 */
#include "core/thread_pool.h"

#include <algorithm>

namespace lf {

ThreadPool::ThreadPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void ThreadPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // A notified thread still counts as idle until it retakes the lock, so the queue length is
  // compared: with one idle, a second quick post sees 2 > 1 and starts another.
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { work(); });
  }
  ready_.notify_one();
}

void ThreadPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping with nothing left to do
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

Runtime::Runtime()
    : blocking_(512), workers_(std::max<std::size_t>(2, std::thread::hardware_concurrency())) {}

}  // namespace lf
