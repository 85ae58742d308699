#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/result.hpp"

namespace qv::framework {

// How one window opens. Defaults are the framework's own (a window created with only
// a label and a url gets 800 x 600, not centred, decorated and resizable). Keys of the
// accepted JSON form that this toolkit cannot honour are read and checked but not kept.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool javascript_disabled = false;
  std::optional<bool> devtools;
  std::optional<std::string> parent;

  bool operator==(const WindowConfig&) const = default;
};

// Window geometry travels to the display in 16-bit fields, so a length beyond 32767
// pixels or a position outside -32768..32767 has no window to describe; the readers of
// the page's numbers refuse them (and anything not finite) before they become pixels.
inline constexpr double kLargestWindowCoordinate = 32767;
inline constexpr double kSmallestWindowCoordinate = -32768;
inline bool is_window_length(double value) { return value >= 0 && value <= kLargestWindowCoordinate; }
inline bool is_window_coordinate(double value) {
  return value >= kSmallestWindowCoordinate && value <= kLargestWindowCoordinate;
}

// Reads a window description as the page sends one: camelCase keys, or their dashed
// lower-case form; an unknown key, a repeated key, a wrong type or a number no window
// can have (see above) is refused with the reader's error text.
Result<WindowConfig> read_window_config(const nlohmann::json& value);

// A window description the page sends to open a secondary window. It is read as above,
// and then only a label "w_" followed by letters, digits, "_" or "-", an address of our
// own content, geometry (position, size and its limits, centring, resizing, maximised,
// full screen), the title and the decorations may be set: anything else (an outside
// address, a data folder, a proxy, browser arguments, a user agent, developer tools,
// ...) is refused with a text naming it, and nothing is opened.
Result<WindowConfig> read_page_window_config(const nlohmann::json& value);

// The keys a page's window description may carry, in camelCase.
std::span<const std::string_view> page_window_keys();

// The 61 keys read_window_config accepts, in camelCase; every other reader of window
// descriptions takes its key list from here.
std::span<const std::string_view> window_config_keys();

}  // namespace qv::framework
