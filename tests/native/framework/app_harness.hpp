#pragma once
// Runs a real application (windows, web views, channel) on test pages under the X
// display the test runs on. Pages report through commands of the test's handler.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/builder.hpp"

namespace qv::test {

// Shared by every test page: `settle` turns a call into {value}, {error} or, when
// nothing came back in time, {pending: true}.
inline constexpr std::string_view kPagePrelude = R"js(
const results = {};
const settle = (promise, ms = 1500) => Promise.race([
  Promise.resolve(promise).then((value) => ({ value }), (error) => ({ error: String(error) })),
  new Promise((resolve) => setTimeout(resolve, ms, { pending: true })),
]);
)js";

// A classic script running `body` inside an async function, after the prelude; a failure
// is reported instead of lost.
inline std::string script_running(std::string_view body) {
  std::string script(kPagePrelude);
  script += "(async () => {\n";
  script += body;
  script += "\n})().catch((error) => window.__QV_NATIVE__.invoke('report', { crashed: String(error) }));";
  return script;
}

// An HTML page whose inline script runs `body` (see script_running).
inline std::string page_running(std::string_view body, std::string_view head = "") {
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";
  html += head;
  html += "</head><body><script>";
  html += script_running(body);
  html += "</script></body></html>";
  return html;
}

inline framework::WindowConfig window_on(std::string label, std::string url) {
  framework::WindowConfig window;
  window.label = std::move(label);
  window.url = std::move(url);
  window.title = "Test " + window.label;
  return window;
}

// Web storage of the tests goes to a folder of their own, never the user's.
inline void use_private_data_folders() {
  static const bool done = [] {
    auto root = std::filesystem::temp_directory_path() / ("qv-framework-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    return true;
  }();
  (void)done;
}

// Grants the commands to local content of windows matching `windows`, as a capability would.
inline void grant(framework::ApplicationContext& context, std::initializer_list<std::string_view> commands,
                  std::vector<std::string> windows = {"*"}) {
  for (std::string_view command : commands) {
    context.authority.capability.allowed[std::string(command)].push_back({true, "", windows, {}, std::nullopt});
  }
}

// A context serving `pages` (path -> content: JavaScript for paths ending ".js", else
// HTML) and opening `windows`, whose pages may use the events. With a policy, HTML
// answers carry it as their Content-Security-Policy.
inline framework::ApplicationContext page_context(std::string identifier, std::map<std::string, std::string> pages,
                                                  std::vector<framework::WindowConfig> windows,
                                                  std::string policy = "") {
  framework::ApplicationContext context;
  context.configuration.identity = {"Test", "1.0.0", std::move(identifier)};
  context.configuration.windows = std::move(windows);
  context.assets = [pages = std::move(pages), policy = std::move(policy)](const std::string& uri) {
    std::string path = uri.substr(std::string_view("qiro://localhost").size());
    path = path.substr(0, path.find_first_of("?#"));
    auto page = pages.find(path);
    if (page == pages.end()) return framework::AssetResponse{500, "text/plain", "asset not found: " + path, {}};
    if (path.ends_with(".js")) return framework::AssetResponse{200, "text/javascript", page->second, {}};
    framework::AssetResponse answer{200, "text/html", page->second, {}};
    if (!policy.empty()) answer.headers.emplace_back("Content-Security-Policy", policy);
    return answer;
  };
  grant(context, {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"});
  return context;
}

inline constexpr int kTimedOut = 99;

// Builds and runs the application until it ends; after `timeout` it is ended with
// kTimedOut, so a page that never reports fails its test instead of hanging it.
inline int run_app(framework::Builder builder, framework::ApplicationContext context,
                   std::chrono::seconds timeout = std::chrono::seconds(30)) {
  use_private_data_folders();
  auto app = builder.build(std::move(context));
  if (!app) {
    ADD_FAILURE() << app.error();
    return -1;
  }
  std::mutex mutex;
  std::condition_variable ended_signal;
  bool ended = false;
  framework::AppHandle handle = app->handle();
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!ended_signal.wait_for(lock, timeout, [&] { return ended; })) handle.exit(kTimedOut);
  });
  int code = app->run_loop();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  ended_signal.notify_all();
  watchdog.join();
  return code;
}

// A handler that takes the page's "report" call: keeps its arguments and ends the app.
// Other names go to `next`.
inline framework::CommandHandler reporting_to(nlohmann::json& report, framework::CommandHandler next = nullptr) {
  return [&report, next = std::move(next)](framework::Call& call) {
    if (call.name == "report") {
      report = std::get<nlohmann::json>(call.payload);
      call.responder.resolve(nullptr);
      call.app.exit(0);
      return true;
    }
    return next ? next(call) : false;
  };
}

}  // namespace qv::test
