// Work spread over threads comes back in the order it was queued, whatever the threads do.

#include "services/scanner/ordered_work.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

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
  std::atomic<int> processed = 0;
  {
    OrderedWork<Piece, Scratch> work(2, [&processed](Piece& piece, Scratch&) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      piece.result = 0;
      ++processed;
    });
    for (int i = 0; i < 500; ++i) work.queue({i, 0, -1});
    (void)work.take_next();
  }  // the destructor returns without processing the rest
  EXPECT_LT(processed.load(), 500);
}

}  // namespace
}  // namespace lf
