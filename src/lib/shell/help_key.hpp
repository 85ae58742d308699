#pragma once

#include <string_view>

#include "framework/app.hpp"

namespace qv::shell {

// The page script that opens the help; the page defines `_helpKey`.
inline constexpr std::string_view help_script = "try{_helpKey()}catch(e){}";

// F1 in the window never reaches its page: each key-down (held-down repeats, Shift+F1
// and Ctrl+F1 included) runs help_script in the page's top frame and own world;
// Alt+F1 and key-ups are only kept from the page. Every other key passes untouched.
void install_help_key(const framework::Window& window);

}  // namespace qv::shell
