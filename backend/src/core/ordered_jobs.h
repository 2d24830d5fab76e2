#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace lf {

// A job's hold on one named resource (a book folder, the settings, ...): readers of a resource may
// run together, a writer runs alone.
struct JobClaim {
  std::string key;
  bool write = false;
};

// Starts jobs as soon as their claims allow, keeping send order per resource: a job waits for every
// earlier job that writes a resource it claims, and a writing job also waits for earlier readers.
// Jobs without a common resource run in parallel. Because a job only ever waits for jobs submitted
// before it, the oldest waiting job can always start once those end: no deadlock is possible.
class OrderedJobs : public std::enable_shared_from_this<OrderedJobs> {
 public:
  using Runner = std::function<void(std::function<void()>)>;

  // `runner` starts a ready job somewhere (a thread pool); it must not run the job inline.
  static std::shared_ptr<OrderedJobs> create(Runner runner);

  // Queues `job` behind the earlier jobs its claims conflict with.
  void submit(std::vector<JobClaim> claims, std::function<void()> job);

  // Resources with queued or running jobs (for tests: an idle scheduler holds none).
  std::size_t busy_resources() const;

 private:
  struct Job {
    std::uint64_t sequence = 0;
    std::vector<JobClaim> claims;
    std::function<void()> body;
    bool started = false;
  };
  using JobPtr = std::shared_ptr<Job>;

  explicit OrderedJobs(Runner runner) : runner_(std::move(runner)) {}
  bool can_start_locked(const Job& job) const;
  void start(std::vector<JobPtr> ready);
  void finish(const JobPtr& job);

  Runner runner_;
  mutable std::mutex mutex_;
  std::uint64_t next_sequence_ = 0;
  std::unordered_map<std::string, std::vector<JobPtr>> queues_;  // per resource, in send order
};

}  // namespace lf
