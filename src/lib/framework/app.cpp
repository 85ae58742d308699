/*
 * Runs the GTK/WebKit application. AppCore owns the windows, the web contexts, the main loop and
 * the close flush; AppHandle is the shared handle callers use to reach it from the main thread or
 * from others. Work from other threads reaches the main thread as idle tasks through
 * AppCore::post. Calls from pages go through route, which checks the capability before passing
 * each call to a plugin or to the handler. run_loop sets up GTK and the web context, starts the
 * configured windows once the loop runs and tears everything down after it quits. Exit and restart
 * first run the close flush, which is a script sent to one window under a time limit.
 */
#include "framework/app.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <string>

#include "framework/app_core.hpp"
#include "framework/channel.hpp"
#include "framework/process_end.hpp"

namespace qv::framework {
namespace {

// Runs a posted task once (the source is then removed). Exceptions are reported here so that none
// escapes into the C main loop.
gboolean run_posted_task(gpointer data) {
  auto* task = static_cast<Task*>(data);
  try {
    (*task)();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "[boucle] exception non rattrapée : %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "[boucle] exception non rattrapée\n");
  }
  return G_SOURCE_REMOVE;
}

// Destroy notify for the idle source. It frees the task after it has run, and also when the source
// is destroyed without running it.
void delete_posted_task(gpointer data) { delete static_cast<Task*>(data); }

// The close flush's two ways of ending: the page's answer and the time limit. Each
// carries the round it belongs to, so a late one ends nothing.
struct FlushWait {
  // Held weakly, so an answer or timeout that arrives after the core is gone does nothing.
  std::weak_ptr<AppCore> core;
  std::uint64_t round;
};

void flush_answered(GObject* source, GAsyncResult* result, gpointer data) {
  // Each callback gets its own FlushWait. This one frees it after the answer; the timeout's copy
  // is freed by delete_flush_wait.
  std::unique_ptr<FlushWait> wait(static_cast<FlushWait*>(data));
  // What the page answers does not matter, only that it has finished.
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);
  if (auto core = wait->core.lock()) core->end_close_flush(wait->round);
}

gboolean flush_timed_out(gpointer data) {
  auto* wait = static_cast<FlushWait*>(data);
  if (auto core = wait->core.lock()) {
    // The id is cleared first so that end_close_flush does not g_source_remove the source being
    // dispatched, which this callback already removes by its return value.
    core->flush_timer = 0;
    core->end_close_flush(wait->round);
  }
  return G_SOURCE_REMOVE;
}

void delete_flush_wait(gpointer data) { delete static_cast<FlushWait*>(data); }

}  // namespace

// Writes the message, then ends the process with code 101 and no restart.
[[noreturn]] void exit_fatally(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  end_process(101, false);
}

// ---- AppCore -------------------------------------------------------------------------

AppCore::AppCore(ApplicationContext context_in, StateStore state_in, std::string key_in, ThreadStarter thread_starter)
    : context(std::move(context_in)),
      state(std::move(state_in)),
      key(std::move(key_in)),
      workers(WorkerPool::default_max_threads, WorkerPool::default_idle_timeout, std::move(thread_starter)) {}

AppCore::~AppCore() = default;

// Uses an idle source at default priority on the default context, so the task runs on the thread
// running that loop, after tasks already posted at that priority. The source owns a heap copy of
// the task.
void AppCore::post(Task task) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted_task, new Task(std::move(task)), delete_posted_task);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

int AppCore::run_loop() {
  // Recorded so that on_main_thread can compare against the thread that runs the loop.
  main_thread = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) exit_fatally("Failed to setup app: impossible d'ouvrir l'affichage graphique");
  auto created = make_web_context(false);
  if (!created) exit_fatally("Failed to setup app: " + created.error());
  web_context = *created;

  loop = g_main_loop_new(nullptr, FALSE);
  // The configured windows and the setup hook wait until the loop runs, so that
  // everything they start finds a running loop.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        static_cast<AppCore*>(data)->start_configured_windows();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_main_loop_run(loop);
  // A flush may still be waiting when the loop quits; its timer is removed so it cannot fire
  // later.
  if (flush_timer) g_source_remove(flush_timer);
  flush_timer = 0;

  // Only tests come back here with the process going on: leave no window or dialog
  // behind, and no caller waiting for a dialog that will never be shown.
  closing = true;
  if (toolkit_dialogs) toolkit_dialogs->close_all();
  open_dialogs.answer_all_empty();
  tearing_down = true;
  // Iterates over a copy because destroying widgets can change windows. tearing_down keeps
  // forget_window from cascading or calling quit during this pass.
  auto remaining = windows;
  for (auto& window : remaining) {
    if (window->window) gtk_widget_destroy(window->window);
  }
  windows.clear();
  // Nothing runs the loop now to send what the last callbacks asked of the display.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  g_main_loop_unref(loop);
  loop = nullptr;
  tearing_down = false;
  return exit_code;
}

void AppCore::start_configured_windows() {
  for (const WindowConfig& config : context.configuration.windows) {
    if (!config.create) continue;
    auto window = create_window(config);
    if (!window) exit_fatally("Failed to setup app: " + window.error());
  }
  // Tasks queued for loop start run after the configured windows exist and before the setup hook.
  for (Task& task : on_loop_ready) task();
  on_loop_ready.clear();
  if (setup) {
    Result<void> result;
    try {
      // An exception from setup counts as a failed setup, and both end the process.
      result = setup(handle());
    } catch (const std::exception& error) {
      result = failure(error.what());
    }
    if (!result) exit_fatally("Failed to setup app: " + result.error());
  }
}

void AppCore::quit(int code, bool restart) {
  closing = true;
  exit_code = code;
  // Once a restart is asked for it stays asked: a later quit without restart does not clear it.
  restart_requested = restart_requested || restart;
  if (loop) g_main_loop_quit(loop);
}

// The flush runs at most once. While it runs, new requests queue behind it; once it has finished,
// or when there is no close_flush, no matching window or no view, next runs at once.
void AppCore::after_close_flush(Task next) {
  if (flush_state == FlushState::running) {
    after_flush.push_back(std::move(next));
    return;
  }
  std::shared_ptr<WindowCore> window =
      close_flush && flush_state == FlushState::not_asked ? find_window(close_flush->window) : nullptr;
  if (!window || !window->view) {
    next();
    return;
  }
  flush_state = FlushState::running;
  // Each flush gets a new round number. The answer and the timeout both carry it, and
  // end_close_flush ignores any that does not match.
  const std::uint64_t round = ++flush_round;
  after_flush.push_back(std::move(next));
  // A negative time limit is clamped to 0, so the timeout fires at the next loop iteration.
  const auto limit = static_cast<guint>(std::max<std::int64_t>(0, close_flush->time_limit.count()));
  flush_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, limit, flush_timed_out, new FlushWait{weak_from_this(), round},
                                   delete_flush_wait);
  const std::string& script = close_flush->script;
  webkit_web_view_call_async_javascript_function(window->view, script.c_str(), static_cast<gssize>(script.size()),
                                                 nullptr, nullptr, nullptr, nullptr, flush_answered,
                                                 new FlushWait{weak_from_this(), round});
}

// The answer and the timeout race, and the first one ends the flush. The second finds the state
// done and returns.
void AppCore::end_close_flush(std::uint64_t round) {
  if (flush_state != FlushState::running || round != flush_round) return;
  flush_state = FlushState::done;
  if (flush_timer) g_source_remove(flush_timer);
  flush_timer = 0;
  // The queue is moved out before any task runs, so tasks that queue more work do not alter the
  // list being walked.
  auto waiting = std::move(after_flush);
  after_flush.clear();
  for (Task& task : waiting) task();
}

// Labels must be non-empty and unique. All incognito windows share one private web context,
// created the first time one is needed.
Result<std::shared_ptr<WindowCore>> AppCore::create_window(const WindowConfig& config) {
  if (config.label.empty()) return failure("une fenêtre doit porter une étiquette");
  if (find_window(config.label)) return failure("une fenêtre « " + config.label + " » existe déjà");
  auto start_uri = window_start_uri(config.url);
  if (!start_uri) return failure(start_uri.error());
  WebKitWebContext* target = web_context;
  if (config.incognito) {
    if (!private_web_context) {
      auto made = make_web_context(true);
      if (!made) return failure(made.error());
      private_web_context = *made;
    }
    target = private_web_context;
  }
  auto window = build_window(*this, target, config, *start_uri);
  // Only a window that was built is kept; a failure is returned without changing windows.
  if (window) windows.push_back(*window);
  return window;
}

std::shared_ptr<WindowCore> AppCore::find_window(std::string_view label) const {
  for (const auto& window : windows) {
    if (window->label == label) return window;
  }
  return nullptr;
}

// The closing window leaves the list first, so the checks below count only the windows still open.
void AppCore::forget_window(WindowCore* window) {
  std::erase_if(windows, [window](const auto& entry) { return entry.get() == window; });
  if (tearing_down) return;
  // The windows a page opened serve the configured ones: once the last of those has
  // closed they close too, and the program ends with them.
  const bool configured_left =
      std::any_of(windows.begin(), windows.end(), [](const auto& entry) { return !entry->opened_by_page; });
  // If only windows opened by pages remain, they are destroyed; a copy is walked because
  // destroying them can change windows.
  if (!configured_left) {
    auto remaining = windows;
    for (auto& other : remaining) {
      if (other->window) gtk_widget_destroy(other->window);
    }
  }
  // Closing the last window ends the program.
  if (windows.empty()) quit(exit_code, false);
}

// Rejects a call only when it has a responder. If there is no handler, or the handler returns
// false, an unknown command is refused.
void AppCore::route(Call call) {
  try {
    // The capability decides first; a refused call runs nothing and is not logged.
    auto grants = check_command_access(context.authority.capability, {call.name, call.window, call.window, call.origin});
    if (!grants) {
      call.responder.reject(grants.error());
      return;
    }
    call.grants = std::move(*grants);
    if (call.name.starts_with(kPluginPrefix)) {
      route_plugin(call);
    } else if (!(handler && handler(call)) && call.responder) {
      call.responder.reject(command_not_found(call.name));
    }
  } catch (const std::exception& error) {
    // Any exception while routing becomes a rejection with an internal-error message.
    if (call.responder) call.responder.reject(std::string("Erreur interne : ") + error.what());
  }
}

// A name that cannot be split is refused as an unknown command, and an unknown plugin name is
// refused with its own message.
void AppCore::route_plugin(Call& call) {
  auto parts = split_plugin_command(call.name);
  if (!parts) {
    call.responder.reject(command_not_found(call.name));
    return;
  }
  Plugin* plugin = find_plugin(parts->plugin);
  if (!plugin) {
    call.responder.reject("plugin " + std::string(parts->plugin) + " not found");
    return;
  }
  const std::string command(parts->command);
  if (!plugin->handle(command, call) && call.responder) call.responder.reject(command_not_found(command));
}

Plugin* AppCore::find_plugin(std::string_view name) const {
  for (const auto& candidate : plugins) {
    if (candidate->name() == name) return candidate.get();
  }
  return nullptr;
}

// Each window with a view, matching target if one is given, and with at least one listener for
// this event gets exactly one script call. The payload and source travel as JSON strings in a
// vardict.
void AppCore::deliver_event(const std::string& event, const std::string& payload_json, const std::string& source_json,
                            const std::optional<std::string>& target) {
  for (const auto& window : windows) {
    if (!window->view || (target && window->label != *target)) continue;
    bool listening = false;
    for (const auto& [id, name] : window->event_listeners) listening = listening || name == event;
    if (!listening) continue;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "source", g_variant_new_string(source_json.c_str()));
    webkit_web_view_call_async_javascript_function(window->view, kDeliverEventScript.data(),
                                                   static_cast<gssize>(kDeliverEventScript.size()),
                                                   g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                   nullptr, nullptr);
  }
}

void AppCore::refuse_navigation(const ExternalNavigation& navigation) {
  if (external_navigation) external_navigation(navigation);
}

// ---- AppHandle -----------------------------------------------------------------------

const ApplicationContext& AppHandle::context() const { return core_->context; }

const StateStore& AppHandle::state_store() const { return core_->state; }

void AppHandle::emit(std::string_view event, nlohmann::json payload) const {
  // The replace handler swaps invalid UTF-8 in strings instead of throwing during the dump.
  std::string payload_json = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Both the event and a call's answer travel to the page in the order they leave here.
  if (core_->on_main_thread()) {
    core_->deliver_event(std::string(event), payload_json, "null");
    return;
  }
  auto core = core_;
  core->post([core, event = std::string(event), payload_json = std::move(payload_json)] {
    core->deliver_event(event, payload_json, "null");
  });
}

void AppHandle::emit_to(std::string_view window, std::string_view event, nlohmann::json payload) const {
  std::string payload_json = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::optional<std::string> target{std::string(window)};
  if (core_->on_main_thread()) {
    core_->deliver_event(std::string(event), payload_json, "null", target);
    return;
  }
  auto core = core_;
  core->post([core, event = std::string(event), payload_json = std::move(payload_json), target = std::move(target)] {
    core->deliver_event(event, payload_json, "null", target);
  });
}

Result<void> AppHandle::spawn(Task task) const { return core_->workers.spawn(std::move(task)); }

void AppHandle::run_on_main(Task task) const { core_->post(std::move(task)); }

// On the main thread the task runs inline, because posting and then waiting would block the loop
// that has to run it. Elsewhere an exception from the task is rethrown here by finished.get().
void AppHandle::run_on_main_and_wait(Task task) const {
  if (core_->on_main_thread()) {
    task();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  core_->post([&task, &done] {
    try {
      task();
    } catch (...) {
      done.set_exception(std::current_exception());
      return;
    }
    done.set_value();
  });
  finished.get();
}

bool AppHandle::on_main_thread() const { return core_->on_main_thread(); }

namespace {

// Shows one dialog through the service on the main thread. The answer is tracked, so it
// comes exactly once: from the service, or empty when the dialog cannot be shown, when
// the task carrying it is dropped unrun, or when the loop ends first.
template <typename Request, typename Outcome, typename Show>
void show_dialog(const std::shared_ptr<AppCore>& core, Request request, std::function<void(Outcome)> done,
                 Show show) {
  // The tracked answer is what guarantees a single reply. Every path below replies through it.
  auto answer = core->open_dialogs.track<Outcome>(std::move(done));
  std::function<void(Outcome)> reply = [answer](Outcome outcome) { answer->answer(std::move(outcome)); };
  if (core->closing) {
    answer->answer(Outcome{});
    return;
  }
  auto task = [core, request = std::move(request), reply, show]() mutable {
    // Checked again on the main thread, because closing may have been set, or the service dropped,
    // between posting and running.
    if (core->closing || !core->dialogs) {
      reply(Outcome{});
      return;
    }
    try {
      show(*core->dialogs, request, reply);
    } catch (...) {
      reply(Outcome{});
    }
  };
  if (core->on_main_thread()) {
    task();
  } else {
    core->post(std::move(task));
  }
}

template <typename Outcome, typename Ask>
Outcome wait_for_dialog(const std::shared_ptr<AppCore>& core, Ask ask) {
  // Returns an empty outcome at once on the main thread, where waiting would block the loop that
  // shows the dialog, and also once closing has begun.
  if (core->on_main_thread() || core->closing) return Outcome{};
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto outcome = promise->get_future();
  ask([promise](Outcome value) { promise->set_value(std::move(value)); });
  return outcome.get();
}

}  // namespace

void AppHandle::show_file_dialog(FileDialogRequest request, std::function<void(FileDialogOutcome)> done) const {
  show_dialog(core_, std::move(request), std::move(done),
              [](DialogService& service, const FileDialogRequest& shown, std::function<void(FileDialogOutcome)> reply) {
                service.show_file_dialog(shown, std::move(reply));
              });
}

void AppHandle::show_message_dialog(MessageDialogRequest request, std::function<void(bool)> done) const {
  show_dialog(core_, std::move(request), std::move(done),
              [](DialogService& service, const MessageDialogRequest& shown, std::function<void(bool)> reply) {
                service.show_message_dialog(shown, std::move(reply));
              });
}

FileDialogOutcome AppHandle::ask_file(FileDialogRequest request) const {
  return wait_for_dialog<FileDialogOutcome>(core_, [&](std::function<void(FileDialogOutcome)> done) {
    show_file_dialog(std::move(request), std::move(done));
  });
}

bool AppHandle::ask_message(MessageDialogRequest request) const {
  return wait_for_dialog<bool>(core_, [&](std::function<void(bool)> done) {
    show_message_dialog(std::move(request), std::move(done));
  });
}

void AppHandle::exit(int code) const {
  auto core = core_;
  // Posted, so the flush and quit run on the main thread after tasks already posted.
  core->post([core, code] { core->after_close_flush([core, code] { core->quit(code, false); }); });
}

void AppHandle::restart() const {
  auto core = core_;
  // Restarts quit with code 0, and the restart flag reaches end_process through App::run.
  core->post([core] { core->after_close_flush([core] { core->quit(0, true); }); });
}

std::optional<Window> AppHandle::window(std::string_view label) const {
  auto found = core_->find_window(label);
  if (!found) return std::nullopt;
  return AppCore::window_of(found);
}

std::vector<Window> AppHandle::windows() const {
  std::vector<Window> all;
  for (const auto& window : core_->windows) all.push_back(AppCore::window_of(window));
  return all;
}

Result<Window> AppHandle::create_window(const WindowConfig& config) const {
  auto created = core_->create_window(config);
  if (!created) return failure(created.error());
  return AppCore::window_of(*created);
}

void AppHandle::set_external_navigation_handler(ExternalNavigationHandler handler) const {
  core_->external_navigation = std::move(handler);
}

// ---- App -----------------------------------------------------------------------------

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return AppHandle(core_); }

int App::run_loop() { return core_->run_loop(); }

// Unlike App::run_loop, which returns the code, this passes the code and any restart request to
// end_process.
void App::run() {
  int code = core_->run_loop();
  end_process(code, core_->restart_requested);
}

}  // namespace qv::framework
