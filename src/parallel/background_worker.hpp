#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// Does the work on each item pushed to it on a thread of its own, one item at a time in the
// order they were pushed, so that the pushing thread can go on meanwhile. At most about
// `capacity` of the items' weight waits at a time: `push` blocks while more does, unless
// nothing waits, so that an item heavier than `capacity` still goes through. An exception from
// the work drops the items after it and comes back from `finish`.
template <typename Item>
class BackgroundWorker {
 public:
  BackgroundWorker(std::function<void(Item&)> work, std::size_t capacity)
      : work_(std::move(work)), capacity_(capacity), thread_([this] { run(); }) {}
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;
  ~BackgroundWorker() {
    try {
      finish();
    } catch (...) {
      // Nobody asked for the outcome.
    }
  }

  void push(Item item, std::size_t weight) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return waiting_.empty() || weight_ + weight <= capacity_; });
    waiting_.emplace_back(std::move(item), weight);
    weight_ += weight;
    ready_.notify_one();
  }

  // Waits until the work on every item pushed is done, and ends the thread; rethrows what the
  // work threw. What the work wrote is then seen by the caller. Nothing may be pushed
  // afterwards.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) {
      thread_.join();
    }
    if (failure_) {
      std::rethrow_exception(std::exchange(failure_, nullptr));
    }
  }

 private:
  void run() {
    for (;;) {
      std::pair<Item, std::size_t> next;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !waiting_.empty() || finishing_; });
        if (waiting_.empty()) {
          return;
        }
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      try {
        if (!failure_) {
          work_(next.first);
        }
      } catch (...) {
        failure_ = std::current_exception();
      }
      {
        // The item counts until its work is done, so that no more than about `capacity` is
        // held at a time, the one being worked on included.
        std::lock_guard lock(mutex_);
        weight_ -= next.second;
      }
      room_.notify_one();
    }
  }

  std::function<void(Item&)> work_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;  // an item waits, or finishing
  std::condition_variable room_;   // weight was taken off
  std::deque<std::pair<Item, std::size_t>> waiting_;
  std::size_t weight_ = 0;  // of the items waiting and of the one being worked on
  bool finishing_ = false;
  std::exception_ptr failure_;  // set and read by the thread alone until it has ended
  std::thread thread_;          // last: it starts once everything else is ready
};
