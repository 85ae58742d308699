#include "framework/worker_pool.hpp"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace qv::framework {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(queue_mutex_);
  stopping_ = true;
  work_available_.notify_all();
  all_ended_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::spawn(Task task) {
  std::lock_guard lock(queue_mutex_);
  queue_.push_back(std::move(task));
  // Every queued task needs an idle thread of its own; otherwise start one more, so a
  // task never waits behind another that blocks.
  if (queue_.size() > idle_ && threads_ < max_threads_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  } else {
    work_available_.notify_one();
  }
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
