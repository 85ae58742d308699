#include "context/content_security_policy.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv::context {
namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_blank(text[at])) ++at;
    if (at > start) result.emplace_back(text.substr(start, at - start));
  }
  return result;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    std::vector<std::string> piece = words(policy.substr(start, end - start));
    if (!piece.empty()) {
      Directive directive{std::move(piece.front()), {}};
      directive.sources.assign(std::make_move_iterator(piece.begin() + 1), std::make_move_iterator(piece.end()));
      directives.push_back(std::move(directive));
    }
    start = end + 1;
  }
  return directives;
}

Result<std::uint64_t> random_number() {
  std::uint64_t number = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&number);
  std::size_t filled = 0;
  while (filled < sizeof number) {
    const ssize_t got = getrandom(bytes + filled, sizeof number - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure("source aléatoire du système indisponible");
    }
    filled += static_cast<std::size_t>(got);
  }
  return number;
}

// Replaces each placeholder, first to last, by a fresh number; returns the numbers in order.
Result<std::vector<std::string>> replace_placeholders(std::string& text, std::string_view placeholder) {
  std::vector<std::string> numbers;
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    const auto number = random_number();
    if (!number) return failure(number.error());
    numbers.push_back(std::to_string(*number));
    text.replace(at, placeholder.size(), numbers.back());
    at += numbers.back().size();
  }
  return numbers;
}

Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& directive : directives) {
    if (directive.name == name) return directive;
  }
  directives.push_back(Directive{std::string(name), {}});
  return directives.back();
}

bool exempt(const framework::SecurityConfig& security, std::string_view directive) {
  return std::ranges::find(security.policy_exemptions, directive) != security.policy_exemptions.end();
}

// Nonces, then hashes, after 'self'; nothing changes when there is neither.
Result<void> extend(std::vector<Directive>& directives, std::string_view name, std::string& page_text,
                    std::string_view placeholder, std::span<const std::string_view> hashes) {
  auto numbers = replace_placeholders(page_text, placeholder);
  if (!numbers) return failure(numbers.error());
  if (numbers->empty() && hashes.empty()) return {};
  Directive& directive = directive_named(directives, name);
  if (std::ranges::find(directive.sources, "'self'") == directive.sources.end()) directive.sources.emplace_back("'self'");
  for (const std::string& number : *numbers) directive.sources.push_back("'nonce-" + number + "'");
  for (std::string_view hash : hashes) directive.sources.emplace_back(hash);
  return {};
}

}  // namespace

Result<std::string> compose_csp_header(std::string& page_text, std::span<const std::string_view> script_hashes,
                                       const framework::SecurityConfig& security) {
  std::vector<Directive> directives = parse_policy(security.content_security_policy);
  if (!exempt(security, "script-src")) {
    if (auto done = extend(directives, "script-src", page_text, kScriptNoncePlaceholder, script_hashes); !done)
      return failure(done.error());
  }
  if (!exempt(security, "style-src")) {
    // No style hashes are stored: only a page's nonce placeholders can add to style-src.
    if (auto done = extend(directives, "style-src", page_text, kStyleNoncePlaceholder, {}); !done)
      return failure(done.error());
  }
  std::string header;
  for (const Directive& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const std::string& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace qv::context
