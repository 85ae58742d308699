// The framework with real windows and web views (run under Xvfb).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app_harness.hpp"
#include "framework/builder.hpp"

using namespace qv::framework;
using nlohmann::json;
using qv::test::page_context;
using qv::test::page_running;
using qv::test::reporting_to;
using qv::test::run_app;
using qv::test::window_on;

namespace {

// Text that breaks anything pasting answers into script source.
const std::string kTricky = "quote\" backslash\\ </script> \u2028 é 😀 \n";

// Answers only "hello" and "forbidden", both with a greeting naming the calling window; any other
// command returns false, which the page sees as "Command other not found".
class ProbePlugin : public Plugin {
 public:
  // The name is what `plugin:probe|…` addresses.
  std::string_view name() const override { return "probe"; }
  bool handle(std::string_view command, Call& call) override {
    // "forbidden" is handled here but never granted, so its refusal shows that the capability
    // check runs before the plugin is reached.
    if (command != "hello" && command != "forbidden") return false;
    // For the window labelled "main" this gives "bonjour de main".
    call.responder.resolve("bonjour de " + call.window);
    return true;
  }
};

}  // namespace

TEST(Channel, AnswersOurPageAndNothingElse) {
  // The head script records `__order` (filled by the two global scripts) plus the type of the
  // native object at that point, giving `global:object`, `second global`, `object`: globals run
  // first, in order, with the object already present.
  const std::string page = page_running(R"js(
  const native = window.__QV_NATIVE__;
  results.seen_first = window.__seen;
  const tricky = 'quote" backslash\\ <\/script> \u2028 é 😀 \n';
  results.echo = await settle(native.invoke('echo', { text: tricky, n: 1.5, list: [1, null] }));
  results.no_args = await settle(native.invoke('echo'));
  results.fail = await settle(native.invoke('fail'));
  results.missing = await settle(native.invoke('nope'));
  results.bytes = await settle(native.invoke('bytes', new Uint8Array([1, 2, 255])));
  results.buffer = await settle(native.invoke('bytes', new Uint16Array([0x0201]).buffer));
  results.dropped = await settle(native.invoke('drop'));
  results.twice = await settle(native.invoke('twice'));
  results.main_from_worker = await settle(native.invoke('main_from_worker'));
  results.plugin = await settle(native.invoke('plugin:probe|hello'));
  results.plugin_refused = await settle(native.invoke('plugin:probe|forbidden'));
  results.plugin_unknown_command = await settle(native.invoke('plugin:probe|other'));
  results.plugin_absent = await settle(native.invoke('plugin:absent|hello'));
  results.plugin_ungranted_absent = await settle(native.invoke('plugin:absent|other'));
  const frame = document.getElementById('inner');
  if (frame.contentDocument?.readyState !== 'complete') await new Promise((resolve) => { frame.onload = resolve; });
  results.frame_global = typeof frame.contentWindow.__QV_NATIVE__;
  // Posts without our key, from the page or from a frame: none may be answered.
  const channel = window.webkit.messageHandlers.qvChannel;
  [results.wrong_key, results.no_key, results.not_an_object, results.frame_post] = await Promise.all([
    settle(channel.postMessage({ key: '0'.repeat(32), name: 'echo', args: {} })),
    settle(channel.postMessage({ name: 'echo', args: {} })),
    settle(channel.postMessage('echo')),
    settle(frame.contentWindow.webkit.messageHandlers.qvChannel.postMessage({ key: '', name: 'echo', args: {} })),
  ]);
  window.__QV_NATIVE__ = null;
  results.global_kept = typeof window.__QV_NATIVE__.invoke;
  await native.invoke('report', results);
  )js",
                                        R"html(<script>window.__seen = window.__order.concat([typeof window.__QV_NATIVE__]);</script>)html");
  // Puts the frame right after `<body>`; the 6 is the length of "<body>", and a page without that
  // tag would make `replace` throw `std::out_of_range`.
  const std::string body_with_frame = [&] {
    std::string html = page;
    html.replace(html.find("<body>"), 6, "<body><iframe id=\"inner\" src=\"/inner.html\"></iframe>");
    return html;
  }();

  ApplicationContext context =
      page_context("com.example.channel", {{"/channel.html", body_with_frame}, {"/inner.html", "<p>inner</p>"}},
                   {window_on("main", "channel.html")});
  context.global_scripts = {"window.__order = ['global:' + typeof window.__QV_NATIVE__];",
                            "window.__order.push('second global');"};
  // Granted, whether or not a plugin has them; probe|forbidden is not.
  qv::test::grant(context, {"plugin:probe|hello", "plugin:probe|other", "plugin:absent|hello"}, {"main"});

  // Counts how often each name reaches the handler, to prove keyless posts and plugin calls never
  // do.
  std::map<std::string, int> calls;
  json report;
  Builder builder;
  builder.plugin(std::make_unique<ProbePlugin>());
  builder.invoke_handler(reporting_to(report, [&](Call& call) {
    ++calls[call.name];
    if (call.name == "echo") {
      // The payload goes back unchanged; called with no arguments it is an empty object.
      call.responder.resolve(std::get<json>(call.payload));
    } else if (call.name == "fail") {
      call.responder.reject("échec voulu");
    } else if (call.name == "bytes") {
      // Typed arrays and buffers arrive as `Bytes`; the buffer of one 16-bit 0x0201 arrives as 1,
      // 2, the byte order of a little-endian machine.
      const auto* bytes = std::get_if<Bytes>(&call.payload);
      call.responder.resolve(bytes ? json(*bytes) : json("pas d'octets"));
    } else if (call.name == "twice") {
      // Only the first answer counts; the page sees "first".
      call.responder.resolve("first");
      call.responder.resolve("second");
    } else if (call.name == "main_from_worker") {
      // The handle is copied out first because the worker's closure takes `call` by move.
      AppHandle app = call.app;
      // Returning true while the answer comes later from the worker is allowed: the responder
      // travels with the moved call.
      app.spawn([call = std::move(call)]() mutable {
        bool ran_on_main = false;
        // Blocks the worker until the closure has run on the main thread, so `ran_on_main` is set
        // before it is read.
        call.app.run_on_main_and_wait([&] { ran_on_main = call.app.on_main_thread(); });
        call.responder.resolve(json{{"worker", !call.app.on_main_thread()}, {"main", ran_on_main}});
      });
    } else if (call.name != "drop") {
      // Unclaimed names such as "nope" end as "Command nope not found".
      return false;
    }
    return true;
  }));

  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  const json& r = report;
  EXPECT_EQ(r["seen_first"], (json{"global:object", "second global", "object"}));
  // `kTricky` comes back intact, so quotes, backslashes, `</script>` and U+2028 survive the trip
  // in both directions.
  EXPECT_EQ(r["echo"], (json{{"value", {{"text", kTricky}, {"n", 1.5}, {"list", {1, nullptr}}}}}));
  EXPECT_EQ(r["no_args"], (json{{"value", json::object()}}));
  EXPECT_EQ(r["fail"], (json{{"error", "échec voulu"}}));
  EXPECT_EQ(r["missing"], (json{{"error", "Command nope not found"}}));
  EXPECT_EQ(r["bytes"], (json{{"value", {1, 2, 255}}}));
  EXPECT_EQ(r["buffer"], (json{{"value", {1, 2}}}));
  EXPECT_EQ(r["dropped"], (json{{"error", "La commande drop s'est terminée sans réponse."}}));
  EXPECT_EQ(r["twice"], (json{{"value", "first"}}));
  EXPECT_EQ(r["main_from_worker"], (json{{"value", {{"worker", true}, {"main", true}}}}));
  EXPECT_EQ(r["plugin"], (json{{"value", "bonjour de main"}}));
  // The capability decides before the plugin is looked up; then the plugin, then its command.
  EXPECT_EQ(r["plugin_refused"], (json{{"error", "Command plugin:probe|forbidden not allowed by ACL"}}));
  // A granted command of a present plugin that the plugin does not claim is reported by command
  // name alone.
  EXPECT_EQ(r["plugin_unknown_command"], (json{{"error", "Command other not found"}}));
  // A granted call to an absent plugin fails on the plugin; the same plugin with an ungranted
  // command fails on the ACL first.
  EXPECT_EQ(r["plugin_absent"], (json{{"error", "plugin absent not found"}}));
  EXPECT_EQ(r["plugin_ungranted_absent"], (json{{"error", "Command plugin:absent|other not allowed by ACL"}}));
  // Posts with a wrong or missing key, a non-object, or from the frame stay pending forever rather
  // than being refused.
  for (const char* unanswered : {"wrong_key", "no_key", "not_an_object", "frame_post"}) {
    EXPECT_EQ(r[unanswered], (json{{"pending", true}})) << unanswered;
  }
  EXPECT_EQ(r["frame_global"], "undefined");
  // Assigning null to the global does not replace it; the object is kept.
  EXPECT_EQ(r["global_kept"], "function");
  // Two echoes: the one with arguments and the one without; none of the four keyless posts
  // counted.
  EXPECT_EQ(calls["echo"], 2) << "calls without the key must never reach the handler";
  EXPECT_EQ(calls.count("plugin:probe|hello"), 0u) << "plugin calls never reach the handler";
}

TEST(Navigation, WindowsStayOnOurOrigin) {
  const std::string second = page_running(R"js(
  const attempts = {
    web: () => { location.href = 'http://127.0.0.1:1234/away'; },
    web_secure: () => { location.href = 'https://example.com/away'; },
    link: () => { const a = document.createElement('a'); a.href = 'https://example.com/linked'; document.body.append(a); a.click(); },
    other_origin: () => { location.href = 'qiro://other/page.html'; },
    file: () => { location.href = 'file:///etc/hostname'; },
    popup: () => { results.popup_handle = String(window.open('https://example.com/popup')); },
    frame: () => { const f = document.createElement('iframe'); f.src = 'https://example.com/framed'; document.body.append(f); },
  };
  for (const attempt of Object.values(attempts)) {
    attempt();
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  results.still_here = location.href;
  results.frame_url = document.querySelector('iframe').contentWindow.location.href;
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  // `start.html` moves itself to `second.html` by script, so navigation within the origin is
  // allowed.
  ApplicationContext context = page_context(
      "com.example.navigation",
      {{"/start.html", "<script>location.href = '/second.html';</script>"}, {"/second.html", second}},
      {window_on("main", "start.html")});
  json report;
  std::vector<ExternalNavigation> refused;
  Builder builder;
  builder.invoke_handler(reporting_to(report));
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    // Every refused navigation is handed here instead of being followed.
    app.set_external_navigation_handler([&](const ExternalNavigation& navigation) { refused.push_back(navigation); });
    return {};
  });
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  EXPECT_EQ(report["still_here"], "qiro://localhost/second.html");
  // The frame was created but its external address never loaded in it.
  EXPECT_NE(report["frame_url"], "https://example.com/framed");
  std::vector<std::string> uris;
  for (const auto& navigation : refused) uris.push_back(navigation.uri);
  // WebKit itself already refuses file: addresses to every other origin.
  EXPECT_THAT(uris, testing::IsSupersetOf({"http://127.0.0.1:1234/away", "https://example.com/away",
                                           "https://example.com/linked", "qiro://other/page.html",
                                           "https://example.com/framed"}));
}

// With no thread to be had (an exhausted system), the page and its script are still
// served, from the main thread, and a call that needed a worker hears why it got none.
TEST(WorkerPool, WithoutThreadsPagesAreStillServedAndCallsHearWhy) {
  const std::string script = qv::test::script_running(R"js(
  results.worker = await settle(window.__QV_NATIVE__.invoke('worker'));
  await window.__QV_NATIVE__.invoke('report', results);
  )js");
  ApplicationContext context = page_context(
      "com.example.exhausted", {{"/page.html", "<!DOCTYPE html><script src=\"/page.js\"></script>"}, {"/page.js", script}},
      {window_on("main", "page.html")});
  json report;
  Builder builder;
  // Every attempt to start a worker throws `EAGAIN`, as a system out of threads would.
  builder.worker_threads([](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
  builder.invoke_handler(reporting_to(report, [](Call& call) {
    if (call.name != "worker") return false;
    // `spawn` reports the failure as a result instead of throwing; its text reaches the page
    // through `reject`.
    auto spawned = call.app.spawn([] {});
    if (!spawned) call.responder.reject(spawned.error());
    return true;
  }));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  // The page and its script still loaded and answered, so serving did not need a worker.
  EXPECT_EQ(report["worker"], (json{{"error", "Resource temporarily unavailable (os error 11)"}}));
}

// The pages run under a strict policy (no inline script, no eval), as the application's do.
TEST(Events, ReachTheListenersOfEveryWebView) {
  // The first listener is removed before any event and the second waits for another name; only the
  // third may record, and it reports right away.
  const std::string listener = qv::test::script_running(R"js(
  const native = window.__QV_NATIVE__;
  const label = location.search.slice(1);
  const seen = [];
  const unlisten = await native.listen('storage-recovered', () => seen.push('unlistened listener ran'));
  unlisten();
  await native.listen('other-event', () => seen.push('wrong event'));
  await native.listen('storage-recovered', (event) => {
    seen.push(event);
    native.invoke('seen', { label, seen });
  });
  await native.invoke('ready');
  )js");
  ApplicationContext context = page_context(
      "com.example.events",
      {{"/listen.html", "<!DOCTYPE html><script src=\"/listen.js\"></script>"}, {"/listen.js", listener}},
      {window_on("main", "listen.html?main"), window_on("w_second", "listen.html?w_second")},
      "default-src 'none'; script-src 'self'");
  json seen = json::object();
  int ready = 0;
  Builder builder;
  builder.invoke_handler([&](Call& call) {
    // The event is only sent after both pages have said "ready", so neither can miss it.
    if (call.name == "ready" && ++ready == 2) {
      // Emitted from a worker: events may come from any thread.
      call.app.spawn([app = call.app] { app.emit("storage-recovered", json{{"file", kTricky}}); });
    } else if (call.name == "seen") {
      const json& args = std::get<json>(call.payload);
      // Results are keyed by the label the page read from its query string.
      seen[args["label"].get<std::string>()] = args["seen"];
      // The loop ends once both windows have reported.
      if (seen.size() == 2) call.app.exit(0);
    } else if (call.name != "ready") {
      return false;
    }
    // Reached for "ready" and "seen" only; other names returned false above.
    call.responder.resolve(nullptr);
    return true;
  });
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << seen;
  // Each window saw the event exactly once, with the payload intact and in the `{event, payload}`
  // shape.
  const json expected = {{{"event", "storage-recovered"}, {"payload", {{"file", kTricky}}}}};
  EXPECT_EQ(seen["main"], expected);
  EXPECT_EQ(seen["w_second"], expected);
}

TEST(Keys, AFilterSeesKeysBeforeThePageAndMayKeepThemFromIt) {
  const std::string page = page_running(R"js(
  const native = window.__QV_NATIVE__;
  const keys = [];
  for (const kind of ['keydown', 'keyup']) document.addEventListener(kind, (event) => keys.push(`${kind} ${event.key}`));
  await native.listen('keys-sent', () => setTimeout(() => {
    native.invoke('report', { keys, helped: window.__helped ?? 0 });
  }, 300));
  await native.invoke('ready');
  )js");
  ApplicationContext context =
      page_context("com.example.keys", {{"/keys.html", page}}, {window_on("main", "keys.html")});
  json report;
  std::vector<std::string> filtered;
  Builder builder;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    // "main" is configured and created, so the dereference is valid here.
    Window main = *app.window("main");
    main.set_key_filter([&filtered, main](const KeyEvent& key) {
      filtered.push_back(key.key + (key.pressed ? " down" : " up"));
      // Returning true keeps the key from the page; F2 gets false and so reaches it.
      if (key.key != "F1") return false;
      // Only on press, so F1 down and up count once: `helped` is 1.
      if (key.pressed) main.evaluate_script("window.__helped = (window.__helped ?? 0) + 1");
      return true;
    });
    return {};
  });
  builder.invoke_handler(reporting_to(report, [](Call& call) {
    if (call.name != "ready") return false;
    call.responder.resolve(nullptr);
    // The key presses run on a worker so the main loop keeps delivering them while `std::system`
    // blocks; the page reports 300 ms after "keys-sent".
    call.app.spawn([app = call.app] {
      // The title "Test main" matches how `window_on` names windows, as the lifecycle test shows.
      int status = std::system("xdotool search --name '^Test main$' windowfocus --sync key F1 F2 >/dev/null 2>&1");
      app.emit("keys-sent", status);
    });
    return true;
  }));
  ASSERT_EQ(run_app(std::move(builder), std::move(context)), 0) << report;
  EXPECT_EQ(report["keys"], (json{"keydown F2", "keyup F2"}));
  EXPECT_EQ(report["helped"], 1);
  EXPECT_EQ(filtered, (std::vector<std::string>{"F1 down", "F1 up", "F2 down", "F2 up"}));
}

TEST(Lifecycle, SetupRunsOnceAfterTheWindowsAndTheLastWindowClosedEndsTheLoop) {
  ApplicationContext context = page_context("com.example.lifecycle", {{"/index.html", "<p>x</p>"}},
                                            {window_on("main", "index.html"), window_on("w_tools", "index.html")});
  // `w_later` is configured with `create = false`, so it is not among `app.windows()` and need not
  // be closed.
  context.configuration.windows.push_back(window_on("w_later", "index.html"));
  context.configuration.windows.back().create = false;
  std::vector<std::string> seen;
  int setups = 0;
  Builder builder;
  builder.setup([&](AppHandle app) -> qv::Result<void> {
    ++setups;
    for (const Window& window : app.windows()) seen.push_back(window.label() + " " + window.title());
    seen.push_back(app.on_main_thread() ? "on main thread" : "elsewhere");
    // Closing both windows, one after the other, ends the loop with status 0.
    app.run_on_main([app] {
      app.window("w_tools")->close();
      app.window("main")->close();
    });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 0);
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"main Test main", "w_tools Test w_tools", "on main thread"}));
}

TEST(Lifecycle, ExitFromAnyThreadEndsTheLoopWithItsStatus) {
  ApplicationContext context =
      page_context("com.example.exit", {{"/index.html", "<p>x</p>"}}, {window_on("main", "index.html")});
  Builder builder;
  builder.setup([](AppHandle app) -> qv::Result<void> {
    // Exit is called from a worker thread and its status becomes `run_app`'s result.
    app.spawn([app] { app.exit(7); });
    return {};
  });
  EXPECT_EQ(run_app(std::move(builder), std::move(context)), 7);
}

TEST(LifecycleDeathTest, AFailingSetupHookIsFatal) {
  // The threadsafe style re-runs the test binary for the death test, since the app has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ApplicationContext context =
      page_context("com.example.setup-fails", {{"/index.html", "<p>x</p>"}}, {window_on("main", "index.html")});
  Builder builder;
  // A failing setup ends the process with code 101 and the message on standard error; `$` pins it
  // to the end of the output.
  builder.setup([](AppHandle) -> qv::Result<void> { return qv::failure("données introuvables"); });
  EXPECT_EXIT(run_app(std::move(builder), std::move(context)), testing::ExitedWithCode(101),
              "Failed to setup app: données introuvables\n$");
}
