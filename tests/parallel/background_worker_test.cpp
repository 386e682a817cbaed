/*
 * Checks a worker that runs a function on pushed items on a thread of its own. The tests cover the
 * order of the items, the wait in push when the weights under way reach the capacity, and the path
 * of an exception back to the caller of finish. The lists filled by the worker have no lock and
 * are read only after finish or the destructor.
 */
#include "parallel/background_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(BackgroundWorkerTest, WorksOnTheItemsInPushOrderAndFinishesThemAll) {
  std::vector<int> done;
  std::thread::id worker_thread;
  {
    BackgroundWorker<int> worker(
        [&](int& item) {
          worker_thread = std::this_thread::get_id();
          done.push_back(item);
        },
        3);
    for (int i = 0; i < 1000; ++i) {
      // The weights run from 0 to 4 with a capacity of 3. An item of weight 4 never fits, yet push
      // must take it or the loop would hang.
      worker.push(i, static_cast<std::size_t>(i % 5));  // some heavier than the capacity
    }
    worker.finish();
    ASSERT_EQ(done.size(), 1000U);
    for (int i = 0; i < 1000; ++i) {
      EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    }
    EXPECT_NE(worker_thread, std::this_thread::get_id());
  }
  // Without a finish, the destructor waits for the work too.
  done.clear();
  {
    BackgroundWorker<int> worker([&](int& item) { done.push_back(item); }, 1);
    worker.push(7, 1);
    worker.push(8, 1);
  }
  EXPECT_EQ(done, (std::vector<int>{7, 8}));
}

TEST(BackgroundWorkerTest, PushWaitsWhileTheCapacityIsTaken) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  BackgroundWorker<int> worker([&](int&) { released.wait(); }, 2);
  worker.push(1, 1);  // being worked on, and still counted
  worker.push(2, 1);
  std::atomic<bool> third_pushed = false;
  // The third push blocks, so it needs its own thread. On the test's thread it would wait for a
  // release that comes only later.
  std::thread pusher([&] {
    worker.push(3, 1);
    third_pushed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(third_pushed);
  release.set_value();
  pusher.join();
  EXPECT_TRUE(third_pushed);
  worker.finish();
}

TEST(BackgroundWorkerTest, FinishRethrowsWhatTheWorkThrewAndDropsTheRest) {
  std::vector<int> done;
  BackgroundWorker<int> worker(
      [&](int& item) {
        if (item == 2) {
          throw std::runtime_error("item 2");
        }
        done.push_back(item);
      },
      100);
  for (int i = 0; i < 5; ++i) {
    worker.push(i, 1);
  }
  // The inner handler checks the message and throws again, so that EXPECT_THROW can check the
  // type.
  EXPECT_THROW(
      {
        try {
          worker.finish();
        } catch (const std::runtime_error& error) {
          EXPECT_EQ(std::string(error.what()), "item 2");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(done, (std::vector<int>{0, 1}));
}
