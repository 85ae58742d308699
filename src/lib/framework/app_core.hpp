#pragma once
// Inside of the framework: shared by its sources, never included from outside.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/builder.hpp"
#include "framework/command.hpp"
#include "framework/dialogs.hpp"
#include "framework/plugin.hpp"
#include "framework/worker_pool.hpp"

namespace qv::framework {

// Something the page made and names by a number: an image, a menu or menu item, a tray
// icon. Closing the resource (resources|close) forgets it.
class Resource {
 public:
  virtual ~Resource() = default;
};

// One window with its web view. The widgets belong to GTK; this record outlives them
// (handles may still point at it) and forgets them when the window is destroyed.
class WindowCore {
 public:
  std::string label;
  WindowConfig config;  // as the window was opened
  // Opened by a page (a secondary window) rather than from the configuration: it lives
  // no longer than the configured windows.
  bool opened_by_page = false;
  AppCore* app = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  gulong message_signal = 0;
  KeyFilter key_filter;
  struct SeenKey {
    guint32 time = 0;
    guint keyval = 0;
    bool pressed = false;
    bool operator==(const SeenKey&) const = default;
  };
  // The web view hands unhandled keys back later, possibly after newer ones went in,
  // so the last few keys are remembered, not only the latest.
  std::array<SeenKey, 8> recent_keys{};
  std::size_t next_recent_key = 0;
  // Replies of calls that carried a wrong key: kept unanswered, so the caller learns
  // nothing, and released with the web view.
  std::vector<WebKitScriptMessageReply*> unanswered;
  // The events the page listens to (listener id -> event name); a new page starts with none.
  std::map<std::uint64_t, std::string> event_listeners;
  GtkWidget* content = nullptr;  // the box holding the window's menu bar (when set) above the web view
  GtkWidget* menu_bar = nullptr;
  std::shared_ptr<Resource> menu;          // the menu the bar shows
  GtkAccelGroup* accelerators = nullptr;   // its items' keyboard shortcuts
  // The page's reloads after its web process ended: when the last one was, how many came
  // in a row each soon after the one before, and whether they were given up.
  std::optional<std::chrono::steady_clock::time_point> reloaded_at;
  int quick_reloads = 0;
  bool reloads_given_up = false;
};

// The answer of one dialog, given once. Dropped unanswered, it answers empty (or false),
// so a caller waiting for it is never left waiting.
class OpenDialogAnswer {
 public:
  virtual ~OpenDialogAnswer() = default;
  virtual void answer_empty() = 0;
};

template <typename Outcome>
class DialogAnswer final : public OpenDialogAnswer {
 public:
  explicit DialogAnswer(std::function<void(Outcome)> done) : done_(std::move(done)) {}
  ~DialogAnswer() override { answer(Outcome{}); }
  void answer(Outcome outcome) {
    std::function<void(Outcome)> done;
    {
      std::lock_guard lock(mutex_);
      done = std::move(done_);
      done_ = nullptr;
    }
    if (done) done(std::move(outcome));
  }
  void answer_empty() override { answer(Outcome{}); }

 private:
  std::mutex mutex_;  // guards done_
  std::function<void(Outcome)> done_;
};

// Every dialog asked for and not yet answered, so that the end of the loop can answer
// them all: a dialog queued to a loop that stopped would otherwise never be shown.
class OpenDialogs {
 public:
  template <typename Outcome>
  std::shared_ptr<DialogAnswer<Outcome>> track(std::function<void(Outcome)> done) {
    auto answer = std::make_shared<DialogAnswer<Outcome>>(std::move(done));
    std::lock_guard lock(mutex_);
    std::erase_if(open_, [](const auto& entry) { return entry.expired(); });
    open_.push_back(answer);
    return answer;
  }
  void answer_all_empty() {
    std::vector<std::weak_ptr<OpenDialogAnswer>> open;
    {
      std::lock_guard lock(mutex_);
      open.swap(open_);
    }
    for (auto& entry : open) {
      if (auto answer = entry.lock()) answer->answer_empty();
    }
  }

 private:
  std::mutex mutex_;  // guards open_
  std::vector<std::weak_ptr<OpenDialogAnswer>> open_;
};

// The toolkit's dialogs (toolkit_dialogs.cpp): file choosers and message boxes, shown on
// the main thread and answered from their "response" signal.
class ToolkitDialogs : public DialogService {
 public:
  // Closes every dialog still open, without answering: the loop's end answers them.
  virtual void close_all() = 0;
};
std::unique_ptr<ToolkitDialogs> make_toolkit_dialogs(AppCore& app);

class AppCore : public std::enable_shared_from_this<AppCore> {
 public:
  AppCore(ApplicationContext context_in, StateStore state_in, std::string key_in, ThreadStarter thread_starter = {});
  ~AppCore();

  AppHandle handle() { return AppHandle(shared_from_this()); }
  static AppCore& of(const AppHandle& handle) { return *handle.core_; }
  static Window window_of(std::shared_ptr<WindowCore> core) { return Window(std::move(core)); }

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread.load(); }
  void post(Task task);  // queues to the main loop, from any thread

  // Main thread only.
  int run_loop();
  void route(Call call);
  Plugin* find_plugin(std::string_view name) const;
  // Hands the event to every page listening to it (only the window `target` when given);
  // `source_json` is the sending page as the native side knows it, or "null".
  void deliver_event(const std::string& event, const std::string& payload_json, const std::string& source_json,
                     const std::optional<std::string>& target = std::nullopt);
  void quit(int code, bool restart);
  // Runs `next` once the close flush is over: at once when none is configured, when the
  // page was asked already, or when its window is gone; otherwise after the page has
  // answered or the time limit has passed. Main thread only.
  void after_close_flush(Task next);
  void end_close_flush(std::uint64_t round);
  Result<std::shared_ptr<WindowCore>> create_window(const WindowConfig& config);
  std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  void forget_window(WindowCore* window);
  void refuse_navigation(const ExternalNavigation& navigation);

  // Set by the builder, then only read.
  ApplicationContext context;
  StateStore state;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup;
  CommandHandler handler;
  bool automation = false;
  bool developer_tools = false;
  TestNetwork test_network;                   // empty unless automation is allowed
  std::string print_to_file;                  // empty unless automation is allowed
  std::optional<CloseFlush> close_flush;
  WebProcessEndHook web_process_end;
  // Whole-address globs ("qiro://localhost/docs/*") of pages that get no channel.
  std::vector<std::string> pages_without_channel;
  std::unique_ptr<DialogService> dialogs;     // the builder's, or the toolkit's
  ToolkitDialogs* toolkit_dialogs = nullptr;  // `dialogs` when it is the toolkit's
  OpenDialogs open_dialogs;
  // Set once the loop is asked to end: dialogs asked for from then on answer at once.
  std::atomic<bool> closing{false};
  std::string key;
  WorkerPool workers;
  std::atomic<std::thread::id> main_thread{std::this_thread::get_id()};  // the thread running the loop

  // Main thread only.
  std::vector<std::shared_ptr<WindowCore>> windows;
  WebKitWebContext* web_context = nullptr;
  WebKitWebContext* private_web_context = nullptr;  // for incognito windows, made when first needed
  GMainLoop* loop = nullptr;
  ExternalNavigationHandler external_navigation;
  std::uint64_t next_id = 0;  // event listeners and resources
  std::map<std::uint64_t, std::shared_ptr<Resource>> resources;
  std::vector<Task> on_loop_ready;  // plugins' work that needs the toolkit (the tray icon)
  int exit_code = 0;
  bool restart_requested = false;
  bool tearing_down = false;
  // The close flush: asked at most once; what waits for it runs when it ends.
  enum class FlushState { not_asked, running, done };
  FlushState flush_state = FlushState::not_asked;
  std::uint64_t flush_round = 0;
  guint flush_timer = 0;
  std::vector<Task> after_flush;

 private:
  void route_plugin(Call& call);
  Result<WebKitWebContext*> make_web_context(bool ephemeral);
  void start_configured_windows();
};

// Hands a script message reply back to WebKit exactly once, on the main thread.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~PendingReply();
  void send(const Answer& answer);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The window whose page flushes before it closes waits for that page (or the time
// limit) once, and is destroyed afterwards: answers true when it is held so (window.cpp).
// Every way of ending that window but the toolkit's own teardown goes through here.
bool hold_for_close_flush(WindowCore& window);

// Builds the window and its web view from the configuration (window.cpp).
Result<std::shared_ptr<WindowCore>> build_window(AppCore& app, WebKitWebContext* web_context,
                                                 const WindowConfig& config, const std::string& start_uri);

}  // namespace qv::framework
