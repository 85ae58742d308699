#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/application_context.hpp"
#include "framework/builder.hpp"
#include "framework/result.hpp"

namespace qv::shell {

// What the main window's page runs before the window closes or the program ends: the
// page's `_flushBeforeClose` writes what it must keep and resolves once the writes have
// answered. A page without it (an old or foreign page) closes at once.
inline constexpr std::string_view close_flush_script =
    "return typeof _flushBeforeClose === 'function' ? await _flushBeforeClose() : null;";
inline constexpr std::chrono::milliseconds close_flush_limit{4000};

using ContextBuilder = std::function<Result<framework::ApplicationContext>()>;

// What the start-up calls outside itself, so tests can watch and replace each step.
struct StartupSteps {
  std::function<void()> migrate_webview_profile;
  std::function<std::optional<std::string>()> executable_path;
  ContextBuilder build_app_context;
  bool allow_automation = false;  // lets a WebDriver session drive the window (tests)
  bool developer_tools = false;   // the web view's developer tools: never in a release build
  std::string scripted_dialogs;   // tests: a folder whose files stand in for the dialogs (automation only)
  // tests: QV_TEST_PROXY, QV_TEST_CERTIFICATE and QV_TEST_CERTIFICATE_HOST (automation only)
  framework::TestNetwork test_network;
  std::string print_to_file;  // tests: where prints go, without the dialog (automation only)
};

// The program's own steps; the test seams as `read_test_seams` gives them.
StartupSteps default_startup_steps();

// Runs the context builder on a thread of its own with an 8 MiB stack and waits for it.
// A failure (thread refused, builder failed or threw) is the full fatal message.
Result<framework::ApplicationContext> obtain_app_context(const ContextBuilder& build);

// Steps 1 to 9 of the start: profile carry-over, snapshot path, builder, context,
// build. The error is the fatal message to print before exiting with status 101.
Result<framework::App> start(const StartupSteps& steps);

}  // namespace qv::shell
