#include "shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands/command_handler.hpp"
#include "commands/fetch.hpp"
#include "commands/file_io.hpp"
#include "context/app_context.hpp"
#include "framework/builder.hpp"
#include "framework/executable_path.hpp"
#include "framework/plugins.hpp"
#include "shell/automation_dialogs.hpp"
#include "shell/page_recovery.hpp"
#include "shell/profile_migration.hpp"
#include "shell/setup_app.hpp"
#include "shell/test_seams.hpp"
#include "shell_state/snapshot_state.hpp"
#include "updater/updater_plugin.hpp"

namespace qv::shell {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct ContextThread {
  const ContextBuilder* build;
  std::optional<Result<framework::ApplicationContext>> result;
};

void* build_context_on_thread(void* data) {
  auto* job = static_cast<ContextThread*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  // Nothing may escape the thread: a failure here must become the status-101 line.
  try {
    job->result = (*job->build)();
  } catch (const std::bad_alloc&) {
    job->result = failure("mémoire épuisée");
  } catch (const std::exception& error) {
    job->result = failure(error.what());
  } catch (...) {
    job->result = failure("exception inconnue");
  }
  return nullptr;
}

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The fetch proxy reaches the tests' stand-in of a live-timing site the web views' way:
// through their proxy, trusting their certificate for their host alone.
void add_fetch_test_route(framework::Builder& builder, const framework::TestNetwork& network) {
  if (network.proxy_uri.empty() || network.certificate_file.empty() || network.certificate_host.empty()) return;
  auto pem = commands::read_file(network.certificate_file);
  if (!pem || pem->empty()) {
    std::fprintf(stderr, "[tests] certificat %s illisible pour les requêtes natives\n", network.certificate_file.c_str());
    return;
  }
  builder.manage<commands::FetchTestRoute>(network.certificate_host, network.proxy_uri, std::move(*pem));
}

}  // namespace

StartupSteps default_startup_steps() {
  StartupSteps steps;
  steps.migrate_webview_profile = [] { migrate_webview_profile(); };
  steps.executable_path = framework::executable_path;
  steps.build_app_context = [] { return context::build_app_context(); };
  steps.developer_tools = QV_DEVELOPER_TOOLS != 0;
  TestSeams seams = read_test_seams();
  steps.allow_automation = seams.allow_automation;
  steps.scripted_dialogs = std::move(seams.scripted_dialogs);
  steps.test_network = std::move(seams.test_network);
  steps.print_to_file = std::move(seams.print_to_file);
  return steps;
}

Result<framework::ApplicationContext> obtain_app_context(const ContextBuilder& build) {
  ContextThread job{&build, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int code = pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread{};
  if (code == 0) code = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (code != 0) return failure("unable to create thread with 8MiB stack: " + os_error_text(code));
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    std::string detail = job.result ? job.result->error() : "aucun résultat";
    return failure("[démarrage] le contexte d'application généré a échoué pendant sa création : " + detail);
  }
  return std::move(**job.result);
}

Result<framework::App> start(const StartupSteps& steps) {
  steps.migrate_webview_profile();
  const auto executable = steps.executable_path();
  std::string snapshot_path = snapshot_path_for(executable);

  framework::Builder builder;
  // The plugins in their order: self-updater, file system, dialogs, shell, process.
  builder.plugin(updater::updater_plugin());
  builder.plugin(framework::fs_plugin());
  builder.plugin(framework::dialog_plugin());
  builder.plugin(framework::shell_plugin());
  builder.plugin(framework::process_plugin());
  builder.manage<SnapshotState>(std::move(snapshot_path), snapshot_native_path_for(executable));
  builder.setup(setup_app);
  builder.invoke_handler(commands::invoke_handler);
  builder.allow_automation(steps.allow_automation);
  builder.developer_tools(steps.developer_tools);
  builder.test_network(steps.test_network);
  builder.print_to_file(steps.print_to_file);
  if (steps.allow_automation) add_fetch_test_route(builder, steps.test_network);
  if (!steps.scripted_dialogs.empty()) builder.dialog_service(folder_scripted_dialogs(steps.scripted_dialogs));
  // Closing the main window, and the page's exit or restart, let the page write its
  // backups first (the replay's position, a live session's file), for a few seconds at most.
  builder.close_flush({"main", std::string(close_flush_script), close_flush_limit});
  // The help site, the legal pages and the manuals are documents: their window holds no
  // channel, so nothing a page of theirs runs can call a command or a plugin.
  builder.pages_without_channel({"/docs/*", "/legal/*", "/manuel_utilisateur.html*", "/manuel_en.html*"});
  // A page whose web process died comes back by itself; the user is told once.
  builder.on_web_process_end(tell_web_process_end);

  auto context = obtain_app_context(steps.build_app_context);
  if (!context) return failure(context.error());

  auto app = builder.build(std::move(*context));
  if (!app) return failure("error while running QiroVantor Paddora: " + app.error());
  return app;
}

}  // namespace qv::shell
