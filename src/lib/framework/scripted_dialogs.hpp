#pragma once
// A dialog service for tests: it records every request and answers from a script
// instead of showing anything. Give `service()` to Builder::dialog_service and keep the
// ScriptedDialogs to steer it from the test.

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "framework/dialogs.hpp"

namespace qv::framework {

class ScriptedDialogs {
 public:
  ScriptedDialogs();

  // A service answering from this script; any number may be made, they share it.
  std::unique_ptr<DialogService> service() const;

  // Outcomes for the next dialogs, in order: a dialog shown while one is queued is
  // answered with it at once. With nothing queued the dialog stays open until answered.
  void queue_file(FileDialogOutcome outcome);
  void queue_message(bool outcome);
  // While set, every dialog fails to show: it answers empty (or false) at once.
  void fail_to_show(bool failing);

  // Every request shown so far, in order.
  std::vector<FileDialogRequest> file_requests() const;
  std::vector<MessageDialogRequest> message_requests() const;

  // Waits until at least `count` dialogs are open (shown, unanswered); false on timeout.
  bool wait_until_open(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::size_t open_count() const;
  // Answers the open dialog at this position (0: the first still open), on the calling
  // thread. False when there is none at that position or it is of the other kind.
  bool answer_file(std::size_t position, FileDialogOutcome outcome);
  bool answer_message(std::size_t position, bool outcome);

  struct Script;  // shared by the services; defined with them

 private:
  std::shared_ptr<Script> script_;
};

}  // namespace qv::framework
