/*
 * Runs jobs in the order they were submitted wherever their claims conflict, and side by side
 * where they do not. Every job sits in the queue of each resource it claims from submit until
 * finish, so a queue shows both running and waiting jobs. submit and finish decide under the mutex
 * what may start, mark it started, and pass it to the runner after unlocking; the end of a body
 * calls finish, which may free later jobs.
 */
#include "core/ordered_jobs.h"

#include <algorithm>

namespace lf {

std::shared_ptr<OrderedJobs> OrderedJobs::create(Runner runner) {
  return std::shared_ptr<OrderedJobs>(new OrderedJobs(std::move(runner)));
}

// The job must already be in all its queues, and mutex_ held. With R1, R2, W3, R4 queued on one
// key, R2 passes R1, W3 waits for both, and R4 waits for W3 even before W3 starts, so later
// readers cannot starve a writer.
bool OrderedJobs::can_start_locked(const Job& job) const {
  for (const JobClaim& claim : job.claims) {
    const std::vector<JobPtr>& queue = queues_.at(claim.key);
    for (const JobPtr& earlier : queue) {
      if (earlier.get() == &job) break;
      if (claim.write) return false;
      for (const JobClaim& other : earlier->claims) {
        if (other.key == claim.key && other.write) return false;
      }
    }
  }
  return true;
}

void OrderedJobs::submit(std::vector<JobClaim> claims, std::function<void()> body) {
  // One claim per resource: a job that names a resource twice holds it as a writer if either does.
  std::vector<JobClaim> merged;
  for (JobClaim& claim : claims) {
    auto same = std::find_if(merged.begin(), merged.end(), [&](const JobClaim& c) { return c.key == claim.key; });
    if (same == merged.end()) {
      merged.push_back(std::move(claim));
    } else {
      same->write = same->write || claim.write;
    }
  }
  auto job = std::make_shared<Job>();
  job->claims = std::move(merged);
  job->body = std::move(body);
  std::vector<JobPtr> ready;
  {
    std::lock_guard lock(mutex_);
    job->sequence = next_sequence_++;
    for (const JobClaim& claim : job->claims) queues_[claim.key].push_back(job);
    if (can_start_locked(*job)) {
      job->started = true;
      ready.push_back(job);
    }
  }
  start(std::move(ready));
}

void OrderedJobs::start(std::vector<JobPtr> ready) {
  for (JobPtr& job : ready) {
    // The captured shared pointer keeps the scheduler alive until the job has finished.
    runner_([self = shared_from_this(), job] {
      // The body answers its caller itself; whatever it does, the resources are released after it.
      struct Release {
        OrderedJobs* jobs;
        const JobPtr& job;
        ~Release() { jobs->finish(job); }
      } release{self.get(), job};
      job->body();
    });
  }
}

void OrderedJobs::finish(const JobPtr& job) {
  std::vector<JobPtr> ready;
  {
    std::lock_guard lock(mutex_);
    std::vector<JobPtr> candidates;
    for (const JobClaim& claim : job->claims) {
      auto found = queues_.find(claim.key);
      if (found == queues_.end()) continue;
      std::vector<JobPtr>& queue = found->second;
      queue.erase(std::remove(queue.begin(), queue.end(), job), queue.end());
      for (const JobPtr& waiting : queue) {
        if (!waiting->started) candidates.push_back(waiting);
      }
      if (queue.empty()) queues_.erase(found);
    }
    // Oldest first, so that jobs start in the order they were sent.
    std::sort(candidates.begin(), candidates.end(),
              [](const JobPtr& a, const JobPtr& b) { return a->sequence < b->sequence; });
    // A job waiting on two released resources was collected twice; sorting by sequence made its
    // copies adjacent.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const JobPtr& candidate : candidates) {
      if (!candidate->started && can_start_locked(*candidate)) {
        candidate->started = true;
        ready.push_back(candidate);
      }
    }
  }
  start(std::move(ready));
}

std::size_t OrderedJobs::busy_resources() const {
  std::lock_guard lock(mutex_);
  return queues_.size();
}

}  // namespace lf
