#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lf {

// A pool that starts threads on demand up to `max_threads` and lets idle ones wait for work.
// Jobs beyond the limit queue. The destructor finishes queued jobs and joins every thread.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t max_threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

 private:
  void work();

  std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The asynchronous runtime: worker threads for asynchronous commands, and a separate, larger pool
// of blocking threads for long file, git and network work so that it never starves the workers.
class Runtime {
 public:
  Runtime();
  void spawn(std::function<void()> task) { workers_.post(std::move(task)); }
  void spawn_blocking(std::function<void()> job) { blocking_.post(std::move(job)); }

 private:
  ThreadPool blocking_;  // declared first so that it is destroyed after the workers waiting on it
  ThreadPool workers_;
};

// Runs work on the thread that owns the user interface (the GTK main loop in the app, the calling
// thread in the command-line tool).
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace lf
