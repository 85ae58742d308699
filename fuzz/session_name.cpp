// The session-name check and the quoting of a refused name, as the page hands a name in.
// An accepted name lands directly in the sessions folder; the quoted form is valid UTF-8
// with no control character left bare, and unquoting it gives back the name (its invalid
// bytes replaced).
#include <filesystem>
#include <optional>
#include <string>

#include "check.hpp"
#include "commands/session_names.hpp"
#include "commands/utf8.hpp"

namespace {

// The reverse of quoted_name: nothing when the text is not one of its answers.
std::optional<std::string> unquoted(std::string_view quoted) {
  if (quoted.size() < 2 || !quoted.starts_with('"') || !quoted.ends_with('"')) return std::nullopt;
  quoted = quoted.substr(1, quoted.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    const char c = quoted[i];
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      name += c;
      continue;
    }
    if (++i == quoted.size()) return std::nullopt;
    switch (quoted[i]) {
      case '"': name += '"'; break;
      case '\\': name += '\\'; break;
      case 't': name += '\t'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      case '0': name += '\0'; break;
      case 'u': {
        const std::size_t close = quoted.find('}', i);
        if (i + 1 >= quoted.size() || quoted[i + 1] != '{' || close == std::string_view::npos) return std::nullopt;
        const std::string digits(quoted.substr(i + 2, close - i - 2));
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789abcdef") != std::string::npos) {
          return std::nullopt;
        }
        qv::commands::append_utf8(name, static_cast<char32_t>(std::stoul(digits, nullptr, 16)));
        i = close;
        break;
      }
      default: return std::nullopt;
    }
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view name = qv::fuzz::text_of(data, size);
  if (qv::commands::is_valid_session_name(name)) {
    QV_FUZZ_CHECK(name.size() >= 6 && name.size() <= 120 && name.ends_with(".json") && !name.starts_with('.'));
    const std::filesystem::path folder = "/sessions";
    const std::filesystem::path file = folder / std::string(name);
    QV_FUZZ_CHECK(file.parent_path() == folder && file.filename() == std::filesystem::path(std::string(name)));
    QV_FUZZ_CHECK(file.lexically_normal() == file);
  }
  const std::string quoted = qv::commands::quoted_name(name);
  QV_FUZZ_CHECK(qv::commands::is_valid_utf8(quoted));
  for (unsigned char c : quoted) QV_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  const auto back = unquoted(quoted);
  QV_FUZZ_CHECK(back && *back == qv::commands::lossy_utf8(name));
  const std::string refusal = qv::commands::session_name_refusal(name);
  QV_FUZZ_CHECK(refusal.starts_with("Nom de fichier refusé : ") && refusal.ends_with(quoted));
  return 0;
}
