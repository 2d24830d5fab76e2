// Work spread over threads comes back in the order it was queued, whatever the threads do.

#include "services/scanner/ordered_work.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "support/process_watch.h"

namespace lf {
namespace {

struct Piece {
  int index = 0;
  int delay_microseconds = 0;
  int result = -1;
};

struct Scratch {
  int processed = 0;
};

TEST(OrderedWorkTest, ResultsComeBackInQueueOrder) {
  for (unsigned threads : {1u, 3u, 8u}) {
    OrderedWork<Piece, Scratch> work(threads, [](Piece& piece, Scratch& scratch) {
      std::this_thread::sleep_for(std::chrono::microseconds(piece.delay_microseconds));
      piece.result = piece.index * 2;
      ++scratch.processed;
    });
    std::mt19937 random(threads);
    std::vector<int> order;
    auto take = [&order](const Piece& piece) {
      EXPECT_EQ(piece.result, piece.index * 2);
      order.push_back(piece.index);
    };
    for (int i = 0; i < 2000; ++i) {
      // Mostly quick pieces with a few slow ones, so later pieces often finish first.
      work.queue({i, random() % 50 == 0 ? 2000 : static_cast<int>(random() % 20), -1});
      while (std::optional<Piece> piece = work.take_ready()) take(*piece);
      if (i % 300 == 0 && work.queued() > 0) take(work.take_next());
    }
    while (work.queued() > 0) take(work.take_next());
    ASSERT_EQ(order.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(order[i], i) << threads << " threads";
  }
}

TEST(OrderedWorkTest, StopsWithWorkStillQueued) {
  // The one thread holds the first item it claims until the destructor is known to have asked it to
  // stop (the destroying thread sleeps in the join); after that it finishes that one claim (a few
  // items at most) and nothing more of the queue.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = true;
  int started = 0;
  std::atomic<int> processed = 0;
  auto work = std::make_unique<OrderedWork<Piece, Scratch>>(1, [&](Piece& piece, Scratch&) {
    std::unique_lock lock(mutex);
    ++started;
    changed.notify_all();
    changed.wait(lock, [&] { return !held; });
    piece.result = 0;
    ++processed;
  });
  // Enough for the backlog to wake a sleeping thread.
  for (int i = 0; i < 500; ++i) work->queue({i, 0, -1});
  auto release = [&] {
    {
      std::lock_guard lock(mutex);
      held = false;
    }
    changed.notify_all();
  };
  bool claimed = false;
  {
    std::unique_lock lock(mutex);
    claimed = changed.wait_for(lock, std::chrono::seconds(30), [&] { return started == 1; });
  }
  if (!claimed) release();
  ASSERT_TRUE(claimed) << "the thread never took the first item";

  std::atomic<pid_t> destroyer = 0;
  std::thread stopping([&] {
    destroyer = static_cast<pid_t>(::syscall(SYS_gettid));
    work.reset();
  });
  const bool joining = testing::eventually([&] { return destroyer != 0 && testing::thread_sleeps(destroyer); }, std::chrono::seconds(30));
  release();
  stopping.join();
  ASSERT_TRUE(joining) << "the destructor never waited for the thread";
  EXPECT_GE(processed.load(), 1);
  EXPECT_LE(processed.load(), 8);  // one claim
}

}  // namespace
}  // namespace lf
