#pragma once

#include <condition_variable>
#include <cstddef>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "framework/result.hpp"

namespace qv::framework {

using Task = std::move_only_function<void()>;

// Starts a detached thread running the body, or throws std::system_error when the system
// gives none (too many threads, no memory). Tests pass one that refuses.
using ThreadStarter = std::function<void(std::function<void()> body)>;

// Runs long commands off the main thread. A task that blocks (a dialog waiting for the
// user, a file read) keeps its thread, so whenever every thread is busy a new one is
// started rather than letting queued tasks wait behind blocked ones; threads left idle
// for a while end on their own. Only past `max_threads` do tasks queue.
class WorkerPool {
 public:
  static constexpr std::size_t default_max_threads = 256;
  static constexpr std::chrono::seconds default_idle_timeout{30};

  explicit WorkerPool(std::size_t max_threads = default_max_threads,
                      std::chrono::milliseconds idle_timeout = default_idle_timeout,
                      ThreadStarter start_thread = {});
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the running tasks to end; queued tasks still run first.
  ~WorkerPool();

  // Starts the task on a worker thread; nothing waits for it and nothing cancels it.
  // A task that throws is reported on standard error and the thread goes on. When the
  // task needs a new thread and the system gives none, the task is dropped unrun and the
  // answer is the system's error, so that the caller can answer for it.
  Result<void> spawn(Task task);

  // Threads alive at this moment (busy or idle).
  std::size_t thread_count() const;

 private:
  void work();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  const ThreadStarter start_thread_;
  mutable std::mutex queue_mutex_;  // guards everything below
  std::condition_variable work_available_;
  std::condition_variable all_ended_;
  std::deque<Task> queue_;
  std::size_t threads_ = 0;  // threads that exist, counted once started
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qv::framework
