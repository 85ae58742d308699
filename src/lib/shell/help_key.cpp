#include "shell/help_key.hpp"

namespace qv::shell {

void install_help_key(const framework::Window& window) {
  // The filter keeps its own handle on the window, which the window drops when it closes.
  window.set_key_filter([window](const framework::KeyEvent& key) {
    if (key.key != "F1") return false;
    if (key.pressed && !key.alt) window.evaluate_script(help_script);
    return true;
  });
}

}  // namespace qv::shell
