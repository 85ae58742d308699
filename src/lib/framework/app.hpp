#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/application_context.hpp"
#include "framework/dialogs.hpp"
#include "framework/managed_state.hpp"
#include "framework/result.hpp"
#include "framework/window_capture.hpp"
#include "framework/window_config.hpp"
#include "framework/worker_pool.hpp"

namespace qv::framework {

class AppCore;
class WindowCore;

// One key event offered to a window's key filter before the page sees it.
struct KeyEvent {
  std::string key;  // the toolkit's key name: "F1", "a", "Return"
  bool pressed;     // true on key-down (auto-repeats included), false on key-up
  bool alt;         // Alt was held: the system-key form of the event
};
// Returns true when it handled the key: the page then never receives it.
using KeyFilter = std::function<bool(const KeyEvent&)>;

// A navigation that left our origin and was refused. The shell-open plugin may open
// such an address with the system's handler; nothing else ever follows it.
struct ExternalNavigation {
  std::string uri;
  bool new_window = false;    // a link with a target, or window.open
  bool user_gesture = false;  // started by a click or a key press
};
using ExternalNavigationHandler = std::function<void(const ExternalNavigation&)>;

// A window and its one web view. Use it on the main thread only; once the window is
// closed every call does nothing.
class Window {
 public:
  const std::string& label() const;
  bool is_open() const;
  std::string title() const;
  // Runs a script in the page's top frame; its result and failures are dropped.
  void evaluate_script(std::string_view script) const;
  // Sees every key event of the web view before the page does; replaces any earlier filter.
  void set_key_filter(KeyFilter filter) const;
  void close() const;

 private:
  friend class AppCore;
  explicit Window(std::shared_ptr<WindowCore> core) : core_(std::move(core)) {}
  std::shared_ptr<WindowCore> core_;
};

// The application as commands, plugins and the setup hook see it. Cheap to copy; the
// thread-safe calls may be made from any thread.
class AppHandle {
 public:
  // Read-only for the life of the process; safe from any thread.
  const ApplicationContext& context() const;

  // The managed value of type T, or nullptr when none was added. Any thread.
  template <typename T>
  T* state() const {
    return state_store().get<T>();
  }

  // Delivers {event, payload} to the listeners of every web view. Any thread. On the main
  // thread it goes out at once, so a page hears it before the answer of the call that
  // emitted it; from other threads it is queued to the main loop.
  void emit(std::string_view event, nlohmann::json payload) const;
  // The same, to the listeners of one window's web view only (none when it is gone).
  void emit_to(std::string_view window, std::string_view event, nlohmann::json payload) const;

  // Starts a task on the worker pool. Any thread. When the system gives no thread for it,
  // the task is dropped unrun and the error says why.
  Result<void> spawn(Task task) const;
  // Queues a task to the main loop; it runs after the current callback returns. Any thread.
  void run_on_main(Task task) const;
  // Runs the task on the main thread and returns when it has run: at once when called on
  // the main thread, otherwise queued and awaited (the main thread must not be waiting
  // for the caller meanwhile).
  void run_on_main_and_wait(Task task) const;
  bool on_main_thread() const;

  // Shows the dialog on the main thread; `done` is called once, from any thread: with the
  // outcome, or empty (false) when the dialog cannot be shown or the loop has ended. Any thread.
  void show_file_dialog(FileDialogRequest request, std::function<void(FileDialogOutcome)> done) const;
  void show_message_dialog(MessageDialogRequest request, std::function<void(bool)> done) const;
  // Worker threads only: shows the dialog and waits for its outcome. Called on the main
  // thread, or once the application is shutting down, it answers at once: empty / false.
  FileDialogOutcome ask_file(FileDialogRequest request) const;
  bool ask_message(MessageDialogRequest request) const;

  // Worker threads only (window_capture.cpp): the desktop's visible top-level windows,
  // topmost first, each marked when it is one of this application's; and the picture of
  // one of ours, its client area as its web view renders it, in screen pixels. Each
  // answers the window system's failure as an English text.
  Result<std::vector<DesktopWindow>> desktop_windows() const;
  Result<WindowPicture> capture_own_window(const DesktopWindow& window) const;

  // Ends the main loop with this exit status, or ends it and starts the program anew. Any thread.
  void exit(int code) const;
  void restart() const;

  // Main thread only.
  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;
  Result<Window> create_window(const WindowConfig& config) const;
  void set_external_navigation_handler(ExternalNavigationHandler handler) const;

 private:
  friend class AppCore;
  friend class App;
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  const StateStore& state_store() const;
  std::shared_ptr<AppCore> core_;
};

// The built application. It lives until the process ends.
class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  AppHandle handle() const;

  // Runs the main loop on the calling thread: once it is ready, creates the configured
  // windows marked for creation, in order, then calls the setup hook once. Returns the
  // exit status when the last window has closed or exit/restart was asked for. A window
  // that cannot be created or a failing setup hook is fatal: "Failed to setup app: "
  // and the error on standard error, exit status 101.
  int run_loop();

  // run_loop, then ends the process (or starts it anew after restart) without running
  // static destructors, which could race the worker threads.
  [[noreturn]] void run();

 private:
  friend class Builder;
  explicit App(std::shared_ptr<AppCore> core);
  std::shared_ptr<AppCore> core_;
};

// Writes the message and a line feed to standard error and ends the process with
// status 101, the status of every fatal start-up failure.
[[noreturn]] void exit_fatally(std::string_view message);

}  // namespace qv::framework
