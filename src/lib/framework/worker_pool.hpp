#pragma once

#include <condition_variable>
#include <cstddef>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace qv::framework {

using Task = std::move_only_function<void()>;

// Runs long commands off the main thread. A task that blocks (a dialog waiting for the
// user, a file read) keeps its thread, so whenever every thread is busy a new one is
// started rather than letting queued tasks wait behind blocked ones; threads left idle
// for a while end on their own. Only past `max_threads` do tasks queue.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads = 256,
                      std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the running tasks to end; queued tasks still run first.
  ~WorkerPool();

  // Starts the task on a worker thread; nothing waits for it and nothing cancels it.
  // A task that throws is reported on standard error and the thread goes on.
  void spawn(Task task);

  // Threads alive at this moment (busy or idle).
  std::size_t thread_count() const;

 private:
  void work();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  mutable std::mutex queue_mutex_;  // guards everything below
  std::condition_variable work_available_;
  std::condition_variable all_ended_;
  std::deque<Task> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace qv::framework
