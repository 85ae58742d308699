#include "framework/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

using namespace std::chrono_literals;
using qv::framework::WorkerPool;

namespace {
// Opens once `count` parties have arrived, or gives up after a while.
class Gate {
 public:
  explicit Gate(int count) : remaining_(count) {}
  bool arrive_and_wait() {
    std::unique_lock lock(mutex_);
    if (--remaining_ <= 0) opened_.notify_all();
    return opened_.wait_for(lock, 10s, [this] { return remaining_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int remaining_;
};

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 500 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}
}  // namespace

// Each task blocks until all of them run at once, like dialogs each holding a worker:
// a fixed-size pool would deadlock here.
TEST(WorkerPool, BlockedTasksNeverStarveTheOthers) {
  constexpr int kTasks = 48;
  WorkerPool pool;
  Gate gate(kTasks);
  std::atomic<int> released{0};
  for (int i = 0; i < kTasks; ++i) {
    pool.spawn([&] {
      if (gate.arrive_and_wait()) ++released;
    });
  }
  EXPECT_TRUE(eventually([&] { return released == kTasks; })) << released << " of " << kTasks;
}

TEST(WorkerPool, IdleThreadsEndAndAThrowingTaskLeavesThePoolWorking) {
  WorkerPool pool(256, 50ms);
  std::atomic<int> done{0};
  pool.spawn([] { throw std::runtime_error("boom"); });
  pool.spawn([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 1; }));
  EXPECT_TRUE(eventually([&] { return pool.thread_count() == 0; }));
  pool.spawn([&] { ++done; });
  EXPECT_TRUE(eventually([&] { return done == 2; }));
}

// An exhausted system refuses new threads: the task is handed back as an error, unrun and
// released, and the pool counts only threads that exist, so the next task tries again.
TEST(WorkerPool, ATaskThatGetsNoThreadIsRefusedWithTheSystemsError) {
  std::atomic<bool> refuse{true};
  WorkerPool pool(256, 50ms, [&](std::function<void()> body) {
    if (refuse) throw std::system_error(EAGAIN, std::generic_category());
    std::thread(std::move(body)).detach();
  });
  auto held = std::make_shared<int>(0);
  std::atomic<int> ran{0};
  const auto refused = pool.spawn([held, &ran] { ++ran; });
  EXPECT_EQ(refused, qv::failure("Resource temporarily unavailable (os error 11)"));
  EXPECT_EQ(held.use_count(), 1) << "the refused task is released";
  EXPECT_EQ(pool.thread_count(), 0u);

  refuse = false;
  EXPECT_TRUE(pool.spawn([&ran] { ++ran; }).has_value());
  EXPECT_TRUE(eventually([&] { return ran == 1; }));
  EXPECT_EQ(ran, 1) << "the refused task never runs";
}
