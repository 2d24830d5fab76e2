#include "core/ordered_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_pool.h"

namespace lf {
namespace {

using namespace std::chrono_literals;

// Jobs that stay running until the test releases them, so the test sees exactly which jobs a
// scheduler lets run together. The scheduler hands its jobs over through `run`, which counts them,
// so the test can tell when no job is on its way any more.
class Gates : public std::enable_shared_from_this<Gates> {
 public:
  // The scheduler's runner: the job on the runtime's blocking pool. A job has left the runner once
  // the scheduler has also started whatever its end let start.
  void run(Runtime& runtime, std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      ++handed_;
    }
    runtime.spawn_blocking([self = shared_from_this(), job = std::move(job)] {
      job();
      {
        std::lock_guard lock(self->mutex_);
        ++self->left_;
      }
      self->changed_.notify_all();
    });
  }
  std::function<void()> job(const std::string& name) {
    return [this, name] {
      {
        std::unique_lock lock(mutex_);
        started_.push_back(name);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_.count(name) > 0; });
        --held_;
        ended_.push_back(name);
      }
      changed_.notify_all();
    };
  }
  void release(const std::string& name) {
    std::lock_guard lock(mutex_);
    released_[name] = true;
    changed_.notify_all();
  }
  // Waits until `count` jobs have started (or a generous while passes) and returns their names.
  std::vector<std::string> started(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return started_.size() >= count; });
    return started_;
  }
  std::vector<std::string> ended(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 5s, [&] { return ended_.size() >= count; });
    return ended_;
  }
  // What has started once every job handed over is held at its gate or has left the runner: then
  // nothing else can start until the test releases a job.
  std::vector<std::string> settled() {
    std::unique_lock lock(mutex_);
    const bool quiet = changed_.wait_for(lock, 30s, [&] { return handed_ == held_ + left_; });
    EXPECT_TRUE(quiet) << handed_ << " jobs handed over, " << held_ << " held, " << left_ << " gone";
    return started_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> started_;
  std::vector<std::string> ended_;
  std::map<std::string, bool> released_;
  std::size_t handed_ = 0;  // jobs the scheduler gave the runner
  std::size_t held_ = 0;    // jobs waiting at their gate
  std::size_t left_ = 0;    // jobs that have left the runner
};

struct Submitted {
  std::string name;
  std::vector<JobClaim> claims;
};

class OrderedJobsTest : public ::testing::Test {
 protected:
  std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
  std::shared_ptr<OrderedJobs> jobs_ =
      OrderedJobs::create([this](std::function<void()> job) { gates_->run(runtime_, std::move(job)); });
  Runtime runtime_;

  void submit(const std::vector<Submitted>& list) {
    for (const auto& item : list) jobs_->submit(item.claims, gates_->job(item.name));
  }
};

const JobClaim kReadA{"a", false};
const JobClaim kWriteA{"a", true};
const JobClaim kReadB{"b", false};
const JobClaim kWriteB{"b", true};

TEST_F(OrderedJobsTest, WhichJobsStartAtOnce) {
  struct Case {
    const char* what;
    std::vector<Submitted> jobs;
    std::vector<std::string> running_together;  // in start order where the order is fixed
  };
  // Each case ends up with its first few jobs running and the rest waiting for them.
  const Case cases[] = {
      {"two writes to one resource: the second waits", {{"w1", {kWriteA}}, {"w2", {kWriteA}}}, {"w1"}},
      {"reads of one resource run together", {{"r1", {kReadA}}, {"r2", {kReadA}}}, {"r1", "r2"}},
      {"a read after a write waits", {{"w1", {kWriteA}}, {"r1", {kReadA}}}, {"w1"}},
      {"a write after a read waits", {{"r1", {kReadA}}, {"w1", {kWriteA}}}, {"r1"}},
      {"writes to different resources run together", {{"wa", {kWriteA}}, {"wb", {kWriteB}}}, {"wa", "wb"}},
      {"unclaimed jobs never wait", {{"w1", {kWriteA}}, {"free", {}}}, {"w1", "free"}},
      {"a job waits for the writer of any resource it claims",
       {{"wa", {kWriteA}}, {"rb", {kReadB}}, {"both", {kReadA, kReadB}}},
       {"wa", "rb"}},
      {"a read behind a waiting write waits too (no overtaking)",
       {{"r1", {kReadA}}, {"w1", {kWriteA}}, {"r2", {kReadA}}},
       {"r1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each job keeps its case's gates alive: a job still leaving the gates after its end was seen
    // must not touch the gates of a case that has already moved on.
    auto shared_gates = std::make_shared<Gates>();
    Gates& gates = *shared_gates;
    auto jobs = OrderedJobs::create(
        [this, shared_gates](std::function<void()> job) { shared_gates->run(runtime_, std::move(job)); });
    for (const auto& item : c.jobs) {
      jobs->submit(item.claims, [shared_gates, body = gates.job(item.name)] { body(); });
    }
    gates.started(c.running_together.size());
    std::vector<std::string> running = gates.settled();
    std::sort(running.begin(), running.end());
    std::vector<std::string> expected = c.running_together;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(running, expected);
    for (const auto& item : c.jobs) gates.release(item.name);
    EXPECT_EQ(gates.ended(c.jobs.size()).size(), c.jobs.size());
  }
}

TEST_F(OrderedJobsTest, WritesToOneResourceRunInSendOrderAndReleaseTheirClaims) {
  submit({{"w1", {kWriteA}}, {"r1", {kReadA}}, {"r2", {kReadA}}, {"w2", {kWriteA}}, {"w3", {kWriteA, kReadB}}});
  EXPECT_EQ(gates_->started(1), (std::vector<std::string>{"w1"}));
  EXPECT_EQ(gates_->settled().size(), 1u);
  gates_->release("w1");
  // Both readers start once the writer before them has ended, the next writer only after them.
  std::vector<std::string> after_w1 = gates_->started(3);
  ASSERT_EQ(after_w1.size(), 3u);
  EXPECT_EQ(gates_->settled().size(), 3u);
  gates_->release("r1");
  gates_->release("r2");
  EXPECT_EQ(gates_->started(4).back(), "w2");
  EXPECT_EQ(gates_->settled().size(), 4u);
  gates_->release("w2");
  EXPECT_EQ(gates_->started(5).back(), "w3");
  gates_->release("w3");
  std::vector<std::string> ended = gates_->ended(5);
  ASSERT_EQ(ended.size(), 5u);
  EXPECT_EQ(ended[0], "w1");
  EXPECT_EQ((std::set<std::string>{ended[1], ended[2]}), (std::set<std::string>{"r1", "r2"}));
  EXPECT_EQ(ended[3], "w2");
  EXPECT_EQ(ended[4], "w3");
  // Nothing is left held once every job has ended.
  gates_->settled();
  EXPECT_EQ(jobs_->busy_resources(), 0u);
}

TEST_F(OrderedJobsTest, ManyWritersToOneResourceNeverOverlapAndKeepTheirOrder) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::promise<void> all_done;
  constexpr int kJobs = 200;
  std::atomic<int> remaining{kJobs};
  for (int i = 0; i < kJobs; ++i) {
    // Every fifth job also reads another resource, which must not disturb the order on "a".
    std::vector<JobClaim> claims = {kWriteA};
    if (i % 5 == 0) claims.push_back(kReadB);
    jobs_->submit(claims, [&, i] {
      if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      inside.fetch_sub(1);
      if (remaining.fetch_sub(1) == 1) all_done.set_value();
    });
  }
  ASSERT_EQ(all_done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(overlaps.load(), 0);
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace lf
