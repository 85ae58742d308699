#include "framework/worker_pool.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace qv::framework {

namespace {

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout, ThreadStarter start_thread)
    : max_threads_(max_threads == 0 ? 1 : max_threads),
      idle_timeout_(idle_timeout),
      start_thread_(start_thread ? std::move(start_thread) : ThreadStarter(start_detached)) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(queue_mutex_);
  stopping_ = true;
  work_available_.notify_all();
  all_ended_.wait(lock, [this] { return threads_ == 0; });
}

Result<void> WorkerPool::spawn(Task task) {
  std::unique_lock lock(queue_mutex_);
  queue_.push_back(std::move(task));
  // Every queued task needs an idle thread of its own; otherwise start one more, so a
  // task never waits behind another that blocks.
  if (queue_.size() <= idle_ || threads_ >= max_threads_) {
    work_available_.notify_one();
    return {};
  }
  std::string error;
  try {
    // The new thread waits for the lock held here, so it is counted before it runs.
    start_thread_([this] { work(); });
    ++threads_;
    return {};
  } catch (const std::system_error& refused) {
    error = refused.code().message() + " (os error " + std::to_string(refused.code().value()) + ")";
  } catch (const std::exception& refused) {
    error = refused.what();
  }
  // Still the task given here, as the lock was held throughout; it is released outside
  // the lock, since what it holds may answer a call or spawn again.
  Task unrun = std::move(queue_.back());
  queue_.pop_back();
  lock.unlock();
  unrun = nullptr;
  return failure(std::move(error));
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(queue_mutex_);
  return threads_;
}

void WorkerPool::work() {
  pthread_setname_np(pthread_self(), "qv-worker");
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    ++idle_;
    bool has_work = work_available_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
    --idle_;
    if (queue_.empty()) {
      if (stopping_ || !has_work) break;
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "[tâche] exception non rattrapée : %s\n", error.what());
    } catch (...) {
      std::fprintf(stderr, "[tâche] exception non rattrapée\n");
    }
    task = nullptr;  // the task's captures are released before the thread waits again
    lock.lock();
  }
  if (--threads_ == 0) all_ended_.notify_all();
}

}  // namespace qv::framework
