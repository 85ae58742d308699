// F1 in the real window, pressed under the test's X server: the setup hook installs the
// help key on the window "main" only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "../commands/temporary_folder.hpp"
#include "app_harness.hpp"
#include "shell/setup_app.hpp"

using nlohmann::json;
using namespace qv::framework;

namespace {

// Records the function keys the page sees and how often its help opened.
const std::string page = qv::test::page_running(R"js(
  const native = window.__QV_NATIVE__;
  const keys = [];
  window._helpKey = () => { window.__helped = (window.__helped ?? 0) + 1; };
  for (const kind of ['keydown', 'keyup']) {
    document.addEventListener(kind, (event) => { if (/^F\d+$/.test(event.key)) keys.push(`${kind} ${event.key}`); });
  }
  // Taps first, then F1 held down long enough to repeat.
  let tapped = 0;
  await native.listen('taps-sent', () => setTimeout(() => {
    tapped = window.__helped ?? 0;
    native.invoke('taps-counted');
  }, 300));
  await native.listen('hold-sent', () => setTimeout(() => {
    native.invoke('report', { keys, tapped, held: (window.__helped ?? 0) - tapped });
  }, 300));
  await native.invoke('ready');
)js");

int keys_to(const std::string& label, const std::string& keys) {
  const std::string command = "xdotool search --name '^Test " + label + "$' windowfocus --sync " + keys + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

}  // namespace

TEST(HelpKey, F1KeyDownsRunTheHelpAndNeverReachThePageOfTheMainWindow) {
  TemporaryFolder configuration;
  ::setenv("XDG_CONFIG_HOME", configuration.path().c_str(), 1);  // the data migration looks there
  ApplicationContext context = qv::test::page_context("com.example.help-key", {{"/keys.html", page}},
                                                      {qv::test::window_on("main", "keys.html"),
                                                       qv::test::window_on("w_tools", "keys.html")});
  std::map<std::string, json> reports;
  int ready = 0;
  Builder builder;
  builder.setup(qv::shell::setup_app);
  builder.invoke_handler([&](Call& call) {
    if (call.name == "report") {
      reports[call.window] = std::get<json>(call.payload);
      call.responder.resolve(nullptr);
      if (reports.size() == 2) call.app.exit(0);
      return true;
    }
    if (call.name == "taps-counted") {
      call.responder.resolve(nullptr);
      call.app.spawn([app = call.app] {
        // Held past the X server's repeat delay (660 ms), the key repeats.
        int failures = keys_to("main", "keydown F1 sleep 1 keyup F1");
        failures += keys_to("w_tools", "key F1");
        app.emit("hold-sent", failures);
      });
      return true;
    }
    if (call.name != "ready") return false;
    call.responder.resolve(nullptr);
    if (++ready < 2) return true;
    call.app.spawn([app = call.app] {
      // Plain, with Shift, with Ctrl, with Alt, then another key.
      app.emit("taps-sent", keys_to("main", "key F1 shift+F1 ctrl+F1 alt+F1 F2"));
    });
    return true;
  });
  ASSERT_EQ(qv::test::run_app(std::move(builder), std::move(context)), 0);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports["main"]["keys"], (json{"keydown F2", "keyup F2"}));
  EXPECT_EQ(reports["main"]["tapped"], 3) << "F1, Shift+F1 and Ctrl+F1 each once; Alt+F1 never";
  EXPECT_GE(reports["main"]["held"].get<int>(), 3) << "every repeat of a held F1 runs the help again";
  // A secondary window keeps no key from its page.
  const json& tools_keys = reports["w_tools"]["keys"];
  EXPECT_NE(std::find(tools_keys.begin(), tools_keys.end(), "keydown F1"), tools_keys.end()) << tools_keys;
  EXPECT_EQ(reports["w_tools"]["tapped"], 0);
  EXPECT_EQ(reports["w_tools"]["held"], 0);
}
