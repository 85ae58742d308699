#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "framework/application_context.hpp"
#include "framework/command.hpp"
#include "framework/dialogs.hpp"
#include "framework/managed_state.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace qv::framework {

// Where the end-to-end tests send the web views' network traffic: an HTTP proxy that
// answers for the real host names the page reaches, and a server certificate (PEM file)
// accepted for one host name. Honoured only together with automation.
struct TestNetwork {
  std::string proxy_uri;
  std::string certificate_file;
  std::string certificate_host;
};

// Called once on the main thread after the loop is ready and the configured windows
// exist; an error is fatal ("Failed to setup app: ").
using SetupHook = std::function<Result<void>(AppHandle app)>;

// What the page of one window is asked to do before that window closes (its close
// button, `window|close`) and before the loop ends on `exit` or `restart`: `script` is
// run in the page's top frame as the body of an async function, and the close goes on
// once its promise has settled or `time_limit` has passed, whichever comes first. So a
// page can save what it holds, and a page that hangs cannot keep the program open.
struct CloseFlush {
  std::string window;
  std::string script;
  std::chrono::milliseconds time_limit{4000};
};

// A window's web process ended unasked: it crashed (a signal, a fault in its renderer)
// or the system ended it for its memory. The framework loads the window's page again at
// once, unless that page has died this way right after each of its last reloads: after
// kMaxQuickReloads such reloads in a row (each died within kQuickDeath of its reload)
// the window is left as it stands. The hook is told each time, on the main thread,
// before the page loads again.
struct WebProcessEnd {
  std::string window;     // the window's label
  bool memory = false;    // ended for its memory rather than crashed
  int attempt = 1;        // 1 for a page that had been running a while, then 2, 3, ...
  bool reloaded = true;   // false once the reloads have been given up
};
inline constexpr int kMaxQuickReloads = 3;
inline constexpr std::chrono::seconds kQuickDeath{30};
using WebProcessEndHook = std::function<void(AppHandle app, const WebProcessEnd& end)>;

// Configures the application before it is built. Every setting has a default: only the
// framework's own plugins (app, event, image, menu, path, resources, tray, webview,
// window), no state, no setup hook, no command handler (every application command is
// then not found), no developer tools.
class Builder {
 public:
  // Plugins are kept, initialised and asked in the order added, after the framework's own.
  Builder& plugin(std::unique_ptr<Plugin> plugin);

  // Adds a managed value constructed in place; false when a value of that type was
  // managed already (the first one stays).
  template <typename T, typename... Args>
  bool manage(Args&&... args) {
    return state_.emplace<T>(std::forward<Args>(args)...);
  }

  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Lets a WebDriver session drive the web views (tests only).
  Builder& allow_automation(bool allowed);
  // How the worker pool starts its threads (tests: one that refuses, as an exhausted system does).
  Builder& worker_threads(ThreadStarter starter);
  // Test traffic settings (tests only); ignored unless automation is allowed.
  Builder& test_network(TestNetwork network);
  // Prints every print request straight to this PDF file through the toolkit's "Print to
  // File" printer, without the dialog (tests only); ignored unless automation is allowed.
  Builder& print_to_file(std::string path);
  // Whether web views may open the developer tools; off, they never do (release builds).
  Builder& developer_tools(bool enabled);
  // Replaces the toolkit's dialogs (tests give a scripted service). Null: the toolkit's.
  Builder& dialog_service(std::unique_ptr<DialogService> service);
  // Asks the window's page to flush before it closes and before the program ends.
  Builder& close_flush(CloseFlush flush);
  // Is told when a window's web process ended unasked (see WebProcessEnd).
  Builder& on_web_process_end(WebProcessEndHook hook);
  // Pages of our origin that get no command channel and whose messages are never
  // answered, as globs of their path ("/docs/*"): documents that call nothing.
  Builder& pages_without_channel(std::vector<std::string> path_globs);

  // Builds the application from the context, which it owns from then on. The error is a
  // readable description of what is wrong with the context or the settings. Touches no
  // window: the loop and the windows start with App::run_loop.
  Result<App> build(ApplicationContext context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  StateStore state_;
  SetupHook setup_;
  CommandHandler handler_;
  bool automation_ = false;
  ThreadStarter thread_starter_;
  bool developer_tools_ = false;
  TestNetwork test_network_;
  std::string print_to_file_;
  std::unique_ptr<DialogService> dialogs_;
  std::optional<CloseFlush> close_flush_;
  WebProcessEndHook web_process_end_;
  std::vector<std::string> pages_without_channel_;
};

}  // namespace qv::framework
