/*
 * Checks a JSON window description against a fixed table of keys. Values of keys that map to a
 * WindowConfig member are stored; the other keys have their values checked and then dropped.
 * read_window_config walks the object's members and finds each key by its camelCase or dashed
 * name. It refuses unknown keys, and it refuses duplicates, including one key given in both
 * spellings. Each value goes to apply, which switches on the key's Kind and writes through the
 * member pointer in Target when there is one. read_page_window_config runs the same reading, then
 * also limits the keys to kPageKeys and requires a "w_" label; the first failure ends either
 * reading.
 */
#include "framework/window_config.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace qv::framework {
namespace {

using nlohmann::json;

// What a key's value must look like. The first group is stored in WindowConfig; the
// others belong to keys this toolkit cannot honour: their values are checked, then dropped.
enum class Kind {
  boolean,
  text,
  length,               // a size in pixels
  optional_text,
  optional_length,      // a size limit in pixels, or null
  optional_coordinate,  // a position in pixels, or null
  optional_boolean,
  theme,             // "light" or "dark"
  title_bar_style,   // "Visible", "Transparent" or "Overlay"
  position,          // {x, y}
  effects,           // an object of window effects
  // Accepts three or four items, each an unsigned integer up to 255, or text with three, four, six
  // or eight hex digits after '#'.
  colour,            // "#rgb[a]" / "#rrggbb[aa]" or [r, g, b(, a)]
  throttling,        // "disabled", "suspend" or "throttle"
  store_identifier,  // sixteen bytes
  scroll_bar_style,  // "default" or "fluentOverlay"
  overflow_margin,   // true/false or {width, height}
};

using Target = std::variant<std::monostate, bool WindowConfig::*, std::string WindowConfig::*, double WindowConfig::*,
                            std::optional<double> WindowConfig::*, std::optional<std::string> WindowConfig::*,
                            std::optional<bool> WindowConfig::*>;

// The Kind must agree with the target's member type. apply looks for the pointer type that belongs
// to the kind, so a mismatched target is skipped without a write, and the key acts as a dropped
// one.
struct Key {
  std::string_view name;  // camelCase; the dashed form is derived from it
  Kind kind;
  Target target = std::monostate{};
};

// Every key a window description may carry, in the order of the description's table.
constexpr std::array kKeys = {
    Key{"label", Kind::text, &WindowConfig::label},
    Key{"create", Kind::boolean, &WindowConfig::create},
    Key{"url", Kind::text, &WindowConfig::url},
    Key{"userAgent", Kind::optional_text, &WindowConfig::user_agent},
    Key{"dragDropEnabled", Kind::boolean, &WindowConfig::drag_drop_enabled},
    Key{"center", Kind::boolean, &WindowConfig::center},
    Key{"x", Kind::optional_coordinate, &WindowConfig::x},
    Key{"y", Kind::optional_coordinate, &WindowConfig::y},
    Key{"width", Kind::length, &WindowConfig::width},
    Key{"height", Kind::length, &WindowConfig::height},
    Key{"minWidth", Kind::optional_length, &WindowConfig::min_width},
    Key{"minHeight", Kind::optional_length, &WindowConfig::min_height},
    Key{"maxWidth", Kind::optional_length, &WindowConfig::max_width},
    Key{"maxHeight", Kind::optional_length, &WindowConfig::max_height},
    Key{"preventOverflow", Kind::overflow_margin},
    Key{"resizable", Kind::boolean, &WindowConfig::resizable},
    Key{"maximizable", Kind::boolean, &WindowConfig::maximizable},
    Key{"minimizable", Kind::boolean, &WindowConfig::minimizable},
    Key{"closable", Kind::boolean, &WindowConfig::closable},
    Key{"title", Kind::text, &WindowConfig::title},
    Key{"fullscreen", Kind::boolean, &WindowConfig::fullscreen},
    Key{"focus", Kind::boolean, &WindowConfig::focus},
    Key{"focusable", Kind::boolean, &WindowConfig::focusable},
    Key{"transparent", Kind::boolean, &WindowConfig::transparent},
    Key{"maximized", Kind::boolean, &WindowConfig::maximized},
    Key{"visible", Kind::boolean, &WindowConfig::visible},
    Key{"decorations", Kind::boolean, &WindowConfig::decorations},
    Key{"alwaysOnBottom", Kind::boolean, &WindowConfig::always_on_bottom},
    Key{"alwaysOnTop", Kind::boolean, &WindowConfig::always_on_top},
    Key{"visibleOnAllWorkspaces", Kind::boolean},
    Key{"contentProtected", Kind::boolean},
    Key{"skipTaskbar", Kind::boolean, &WindowConfig::skip_taskbar},
    Key{"windowClassname", Kind::optional_text},
    Key{"theme", Kind::theme},
    Key{"titleBarStyle", Kind::title_bar_style},
    Key{"trafficLightPosition", Kind::position},
    Key{"hiddenTitle", Kind::boolean},
    Key{"acceptFirstMouse", Kind::boolean},
    Key{"tabbingIdentifier", Kind::optional_text},
    Key{"additionalBrowserArgs", Kind::optional_text},
    Key{"shadow", Kind::boolean},
    Key{"windowEffects", Kind::effects},
    Key{"incognito", Kind::boolean, &WindowConfig::incognito},
    Key{"parent", Kind::optional_text, &WindowConfig::parent},
    Key{"proxyUrl", Kind::optional_text},
    Key{"zoomHotkeysEnabled", Kind::boolean, &WindowConfig::zoom_hotkeys_enabled},
    Key{"browserExtensionsEnabled", Kind::boolean},
    Key{"useHttpsScheme", Kind::boolean},
    Key{"devtools", Kind::optional_boolean, &WindowConfig::devtools},
    Key{"backgroundColor", Kind::colour},
    Key{"backgroundThrottling", Kind::throttling},
    Key{"javascriptDisabled", Kind::boolean, &WindowConfig::javascript_disabled},
    Key{"allowLinkPreview", Kind::boolean},
    Key{"disableInputAccessoryView", Kind::boolean},
    Key{"dataDirectory", Kind::optional_text},
    Key{"dataStoreIdentifier", Kind::store_identifier},
    Key{"scrollBarStyle", Kind::scroll_bar_style},
    Key{"activityName", Kind::optional_text},
    Key{"createdByActivityName", Kind::optional_text},
    Key{"requestedBySceneIdentifier", Kind::optional_text},
    Key{"generalAutofillEnabled", Kind::boolean},
};
// Pins the table size, so adding or removing a key fails to compile until this count is changed
// too.
static_assert(kKeys.size() == 61);

// Builds the names at compile time, so window_config_keys can hand out a span over static storage.
constexpr std::array<std::string_view, kKeys.size()> key_names() {
  std::array<std::string_view, kKeys.size()> names{};
  for (std::size_t i = 0; i < kKeys.size(); ++i) names[i] = kKeys[i].name;
  return names;
}
constexpr auto kKeyNames = key_names();

// "minWidth" is also accepted as "min-width": every capital becomes a dash and its lower case.
bool matches_dashed(std::string_view candidate, std::string_view camel) {
  // Worked example for "min-width" against "minWidth": 'm', 'i' and 'n' match one for one. 'W'
  // then needs "-w" at positions 3 and 4, so at becomes 5. "idth" brings at to 9, which equals the
  // candidate's length. "min-Width" and "minwidth" fail, and so does the plain camelCase form;
  // find_key catches that one by direct equality.
  std::size_t at = 0;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      const char lower = static_cast<char>(c - 'A' + 'a');
      if (at + 2 > candidate.size() || candidate[at] != '-' || candidate[at + 1] != lower) return false;
      at += 2;
    } else {
      if (at >= candidate.size() || candidate[at] != c) return false;
      ++at;
    }
  }
  return at == candidate.size();
}

// Both spellings return the same index, so the seen array in read_window_config treats "minWidth"
// and "min-width" as one key.
std::optional<std::size_t> find_key(std::string_view name) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i].name == name || matches_dashed(name, kKeys[i].name)) return i;
  }
  return std::nullopt;
}

std::string quoted_list(std::initializer_list<std::string_view> names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += '`';
    text += name;
    text += '`';
  }
  return text;
}

// Lists all table names in table order, for the unknown-field message.
std::string accepted_names() {
  std::string text;
  for (std::string_view name : kKeyNames) {
    if (!text.empty()) text += ", ";
    text += '`';
    text += name;
    text += '`';
  }
  return text;
}

// How a refused value is named in an error text.
std::string describe(const json& value) {
  // Scalars are shown with their JSON text, and strings keep the quotes that dump() adds; arrays
  // and objects are named only. For example, 3.5 becomes "floating point `3.5`".
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a value";
  }
}

// For example, "x" given for width yields "invalid type: string \"x\", expected a number for field
// `width`". The field is named in camelCase even when the description used the dashed spelling.
Result<void> wrong_type(const Key& key, const json& value, std::string_view expected) {
  return failure("invalid type: " + describe(value) + ", expected " + std::string(expected) + " for field `" +
                 std::string(key.name) + "`");
}

// The comparison is exact and case-sensitive, so "Dark" is refused where "dark" is accepted. Null
// passes only when optional is set.
Result<void> one_of(const Key& key, const json& value, std::initializer_list<std::string_view> variants,
                    bool optional) {
  if (optional && value.is_null()) return {};
  if (!value.is_string()) return wrong_type(key, value, "a string");
  for (std::string_view variant : variants) {
    if (value.get_ref<const std::string&>() == variant) return {};
  }
  return failure("unknown variant " + value.dump() + ", expected one of " + quoted_list(variants) + " for field `" +
                 std::string(key.name) + "`");
}

bool is_byte(const json& value) {
  // Only unsigned JSON integers count. The library parses negatives as number_integer and numbers
  // with a fraction or exponent as number_float, so -1 and 1.0 are both refused.
  return value.is_number_unsigned() && value.get<std::uint64_t>() <= 255;
}

bool is_colour_text(const std::string& text) {
  // "#fff" and "#11223344" pass; "#12345" (five digits), "#ggg" and a bare "#" fail.
  if (text.size() < 2 || text[0] != '#') return false;
  const std::size_t digits = text.size() - 1;
  if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool has_numbers(const json& value, std::string_view first, std::string_view second) {
  // The object must have exactly these two members, both numeric, so {x, y, z} fails even when x
  // and y are numbers.
  return value.is_object() && value.size() == 2 && value.contains(first) && value.contains(second) &&
         value[std::string(first)].is_number() && value[std::string(second)].is_number();
}

// Checks the value against the key's kind; stores it when the key is kept.
Result<void> apply(const Key& key, const json& value, WindowConfig& config) {
  // Each kept kind checks the JSON type first and writes only afterwards, so a refused value never
  // changes config.
  switch (key.kind) {
    case Kind::boolean:
      if (!value.is_boolean()) return wrong_type(key, value, "a boolean");
      if (auto member = std::get_if<bool WindowConfig::*>(&key.target)) config.*(*member) = value.get<bool>();
      return {};
    case Kind::text:
      if (!value.is_string()) return wrong_type(key, value, "a string");
      if (auto member = std::get_if<std::string WindowConfig::*>(&key.target))
        config.*(*member) = value.get<std::string>();
      return {};
    case Kind::length:
      // A number that is_window_length refuses gets the same wrong-type text as a value that is
      // not a number at all.
      if (!value.is_number() || !is_window_length(value.get<double>())) return wrong_type(key, value, "a number");
      if (auto member = std::get_if<double WindowConfig::*>(&key.target)) config.*(*member) = value.get<double>();
      return {};
    case Kind::optional_text:
      if (!value.is_null() && !value.is_string()) return wrong_type(key, value, "a string or null");
      if (auto member = std::get_if<std::optional<std::string> WindowConfig::*>(&key.target)) {
        // An explicit null leaves the member empty, whatever it held before.
        config.*(*member) = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
      }
      return {};
    case Kind::optional_length:
    case Kind::optional_coordinate: {
      // The range check is chosen by kind: lengths use is_window_length and x/y positions use
      // is_window_coordinate.
      const auto in_range = key.kind == Kind::optional_length ? is_window_length : is_window_coordinate;
      if (!value.is_null() && !(value.is_number() && in_range(value.get<double>()))) {
        return wrong_type(key, value, "a number or null");
      }
      if (auto member = std::get_if<std::optional<double> WindowConfig::*>(&key.target)) {
        config.*(*member) = value.is_null() ? std::nullopt : std::optional(value.get<double>());
      }
      return {};
    }
    case Kind::optional_boolean:
      if (!value.is_null() && !value.is_boolean()) return wrong_type(key, value, "a boolean or null");
      if (auto member = std::get_if<std::optional<bool> WindowConfig::*>(&key.target)) {
        config.*(*member) = value.is_null() ? std::nullopt : std::optional(value.get<bool>());
      }
      return {};
    // Theme and throttling accept null; title bar style and scroll bar style do not. None of the
    // four is stored.
    case Kind::theme: return one_of(key, value, {"light", "dark"}, true);
    case Kind::title_bar_style: return one_of(key, value, {"Visible", "Transparent", "Overlay"}, false);
    case Kind::throttling: return one_of(key, value, {"disabled", "suspend", "throttle"}, true);
    case Kind::scroll_bar_style: return one_of(key, value, {"default", "fluentOverlay"}, false);
    case Kind::position:
      if (value.is_null() || has_numbers(value, "x", "y")) return {};
      return wrong_type(key, value, "a position {x, y} or null");
    case Kind::effects:
      if (value.is_null() || value.is_object()) return {};
      return wrong_type(key, value, "a map of window effects or null");
    case Kind::overflow_margin:
      if (value.is_null() || value.is_boolean() || has_numbers(value, "width", "height")) return {};
      return wrong_type(key, value, "a boolean, a margin {width, height} or null");
    case Kind::colour: {
      if (value.is_null()) return {};
      if (value.is_string() && is_colour_text(value.get_ref<const std::string&>())) return {};
      // For example, [255, 0, 0] passes, while [255, 0, 0, 1.5] and [256, 0, 0] fail on the byte
      // check.
      if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
        bool bytes = true;
        for (const json& item : value) bytes = bytes && is_byte(item);
        if (bytes) return {};
      }
      return wrong_type(key, value, "a colour (\"#rrggbb\" or [r, g, b, a]) or null");
    }
    case Kind::store_identifier: {
      if (value.is_null()) return {};
      if (value.is_array() && value.size() == 16) {
        bool bytes = true;
        for (const json& item : value) bytes = bytes && is_byte(item);
        if (bytes) return {};
      }
      return wrong_type(key, value, "an array of 16 bytes or null");
    }
  }
  // Reached only for a Kind value outside the enumerators, since every listed kind returns inside
  // the switch.
  return {};
}

// CamelCase names of the only keys a window opened by the page may carry; window geometry, title,
// decorations, label and address.
constexpr std::string_view kPageKeys[] = {"label",    "url",       "title",     "decorations", "x",         "y",
                                          "width",    "height",    "minWidth",  "minHeight",   "maxWidth",  "maxHeight",
                                          "center",   "resizable", "maximized", "fullscreen"};

bool is_page_label(std::string_view label) {
  // Needs "w_" followed by at least one letter, digit, '_' or '-'. For example, "w_chat-2" passes,
  // while "w_", "w_a b" and "main" are refused.
  if (!label.starts_with("w_") || label.size() == 2) return false;
  for (char c : label.substr(2)) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

// Both spans view static arrays, so they stay valid for the whole run.
std::span<const std::string_view> window_config_keys() { return kKeyNames; }

std::span<const std::string_view> page_window_keys() { return kPageKeys; }

Result<WindowConfig> read_page_window_config(const nlohmann::json& value) {
  // The full reading runs first. After it succeeds, every member name is a known key, so *find_key
  // always has a value here. Mapping the name to camelCase lets "min-width" be compared as
  // "minWidth".
  auto config = read_window_config(value);
  if (!config) return config;
  for (const auto& [name, item] : value.items()) {
    const std::string_view key = kKeys[*find_key(name)].name;
    bool allowed = false;
    for (std::string_view page_key : kPageKeys) allowed = allowed || page_key == key;
    // The first key outside kPageKeys, in the object's iteration order, is the one named. The
    // refusal texts here are in French, unlike the English texts from read_window_config.
    if (!allowed) {
      return failure("Réglage de fenêtre refusé « " + std::string(key) +
                     " » : une fenêtre ouverte par la page ne règle que son étiquette, son adresse, sa géométrie, "
                     "son titre et ses décorations.");
    }
  }
  // The label is checked even when the description gave none. A description without "label" passes
  // only if WindowConfig's default label meets the rule.
  if (!is_page_label(config->label)) {
    return failure("Étiquette de fenêtre refusée « " + config->label +
                   " » : une fenêtre ouverte par la page porte une étiquette « w_ » suivie de lettres, de chiffres, "
                   "« _ » ou « - ».");
  }
  return config;
}

Result<WindowConfig> read_window_config(const nlohmann::json& value) {
  // For example, an array yields "invalid type: a sequence, expected a window description (a
  // map)".
  if (!value.is_object()) {
    return failure("invalid type: " + describe(value) + ", expected a window description (a map)");
  }
  WindowConfig config;
  // The seen flags are indexed by table position rather than by spelling. nlohmann::json objects
  // already hold unique names, so a duplicate can only come from the two spellings of one key.
  std::array<bool, kKeys.size()> seen{};
  // A default nlohmann::json object iterates its names in sorted order. Which error is reported
  // first therefore follows that order, not the order in the input text.
  for (const auto& [name, item] : value.items()) {
    const auto index = find_key(name);
    if (!index) return failure("unknown field `" + name + "`, expected one of " + accepted_names());
    if (seen[*index]) return failure("duplicate field `" + std::string(kKeys[*index].name) + "`");
    seen[*index] = true;
    // The first refused value stops the reading. Keys applied before it were written into a config
    // that is then thrown away.
    if (auto applied = apply(kKeys[*index], item, config); !applied) return failure(applied.error());
  }
  return config;
}

}  // namespace qv::framework
