#include "shell/page_recovery.hpp"

#include <string>

#include "shell_state/startup_warnings.hpp"

namespace qv::shell {

void tell_web_process_end(framework::AppHandle app, const framework::WebProcessEnd& end) {
  if (!end.reloaded) {
    framework::MessageDialogRequest request;
    request.title = app.context().configuration.identity.product_name;
    request.message = std::string(page_given_up_text);
    request.kind = framework::MessageKind::error;
    request.parent_label = end.window;
    app.show_message_dialog(std::move(request), [](bool) {});
    return;
  }
  // Only the main window's page reads the warnings, and a page that died again soon after
  // its reload has been told already.
  if (end.window != "main" || end.attempt != 1) return;
  record_startup_warning(std::string(end.memory ? page_reloaded_memory_text : page_reloaded_text));
}

}  // namespace qv::shell
