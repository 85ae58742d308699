/*
 * Implements a scripted dialog service for tests. Every ScriptedService made by ScriptedDialogs
 * shares one Script, which records each file and message request. A request is answered at once
 * from the queued outcomes (or with an empty outcome while failing); otherwise its callback is
 * parked in the open list. The test side queues outcomes, waits for open dialogs and answers them
 * by position. All of it runs under the Script's mutex, and callbacks run outside it.
 */
#include "framework/scripted_dialogs.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <variant>

namespace qv::framework {

struct ScriptedDialogs::Script {
  using Answer = std::variant<std::function<void(FileDialogOutcome)>, std::function<void(bool)>>;

  mutable std::mutex mutex;  // guards everything below
  // Notified each time a callback joins open, which wakes wait_until_open.
  std::condition_variable opened;
  std::deque<FileDialogOutcome> file_outcomes;
  std::deque<bool> message_outcomes;
  bool failing = false;
  std::vector<FileDialogRequest> file_requests;
  std::vector<MessageDialogRequest> message_requests;
  std::vector<Answer> open;  // in the order shown
};

namespace {

using ScriptType = ScriptedDialogs::Script;

class ScriptedService final : public DialogService {
 public:
  explicit ScriptedService(std::shared_ptr<ScriptType> script) : script_(std::move(script)) {}

  void show_file_dialog(const FileDialogRequest& request, std::function<void(FileDialogOutcome)> done) override {
    show(request, std::move(done), &ScriptType::file_requests, &ScriptType::file_outcomes);
  }
  void show_message_dialog(const MessageDialogRequest& request, std::function<void(bool)> done) override {
    show(request, std::move(done), &ScriptType::message_requests, &ScriptType::message_outcomes);
  }

 private:
  // One body serves both dialog kinds: the member pointers pick that kind's request log and
  // outcome queue in the Script.
  template <typename Request, typename Outcome>
  void show(const Request& request, std::function<void(Outcome)> done, std::vector<Request> ScriptType::*requests,
            std::deque<Outcome> ScriptType::*outcomes) {
    std::unique_lock lock(script_->mutex);
    (script_.get()->*requests).push_back(request);
    auto& queued = script_.get()->*outcomes;
    // Failing wins over the queue: a value-initialized outcome is given and nothing is dequeued.
    // For example, with two messages queued and failing set, a message dialog answers false and
    // both stay queued.
    if (script_->failing || !queued.empty()) {
      Outcome outcome{};
      if (!script_->failing) {
        outcome = std::move(queued.front());
        queued.pop_front();
      }
      // The lock is released before calling done, so a callback that shows another dialog or reads
      // the script does not block on this non-recursive mutex.
      lock.unlock();
      done(std::move(outcome));
      return;
    }
    // With nothing to answer with, the callback waits here until answer_file or answer_message
    // takes it out.
    script_->open.emplace_back(std::move(done));
    script_->opened.notify_all();
  }

  std::shared_ptr<ScriptType> script_;
};

template <typename Outcome>
bool answer_open(ScriptedDialogs::Script& script, std::size_t position, Outcome outcome) {
  std::function<void(Outcome)> done;
  {
    std::lock_guard lock(script.mutex);
    // Positions count only dialogs still open: after position 0 of three is answered, the former
    // position 1 becomes 0.
    if (position >= script.open.size()) return false;
    auto* found = std::get_if<std::function<void(Outcome)>>(&script.open[position]);
    if (!found) return false;
    done = std::move(*found);
    script.open.erase(script.open.begin() + static_cast<std::ptrdiff_t>(position));
  }
  // Runs after the lock is released, on the answering thread.
  done(std::move(outcome));
  return true;
}

}  // namespace

ScriptedDialogs::ScriptedDialogs() : script_(std::make_shared<Script>()) {}

std::unique_ptr<DialogService> ScriptedDialogs::service() const { return std::make_unique<ScriptedService>(script_); }

void ScriptedDialogs::queue_file(FileDialogOutcome outcome) {
  std::lock_guard lock(script_->mutex);
  script_->file_outcomes.push_back(std::move(outcome));
}

void ScriptedDialogs::queue_message(bool outcome) {
  std::lock_guard lock(script_->mutex);
  script_->message_outcomes.push_back(outcome);
}

void ScriptedDialogs::fail_to_show(bool failing) {
  std::lock_guard lock(script_->mutex);
  script_->failing = failing;
}

std::vector<FileDialogRequest> ScriptedDialogs::file_requests() const {
  std::lock_guard lock(script_->mutex);
  return script_->file_requests;
}

std::vector<MessageDialogRequest> ScriptedDialogs::message_requests() const {
  std::lock_guard lock(script_->mutex);
  return script_->message_requests;
}

bool ScriptedDialogs::wait_until_open(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(script_->mutex);
  // The predicate is checked before waiting and after every wakeup, so this returns true at once
  // when enough dialogs are already open and ignores spurious wakeups.
  return script_->opened.wait_for(lock, timeout, [&] { return script_->open.size() >= count; });
}

std::size_t ScriptedDialogs::open_count() const {
  std::lock_guard lock(script_->mutex);
  return script_->open.size();
}

bool ScriptedDialogs::answer_file(std::size_t position, FileDialogOutcome outcome) {
  return answer_open(*script_, position, std::move(outcome));
}

bool ScriptedDialogs::answer_message(std::size_t position, bool outcome) {
  return answer_open(*script_, position, outcome);
}

}  // namespace qv::framework
