/*
 * Builds the Content-Security-Policy header of one HTML answer and writes fresh nonces into the
 * page text. The configured policy is split into directives whose names and sources view its text.
 * Then script-src and style-src, unless exempt, each receive the nonce sources of the placeholders
 * replaced in the page, and script-src also receives the stored hashes. The nonce texts live in a
 * deque owned by compose_csp_header, so the views the directives hold stay valid until the header
 * is joined. The replacement edits page_text in place, so the caller must serve the edited text
 * together with the header it is given.
 */
#include "context/content_security_policy.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace qv::context {
namespace {

// Views into the configured policy, the stored hashes and the nonce sources of one answer.
struct Directive {
  std::string_view name;
  // A source may view the policy, a stored hash or a nonce held in the deque; none of them owns
  // its text.
  std::vector<std::string_view> sources;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Splits on runs of blanks, so leading, trailing or repeated blanks make no empty words: "
// script-src  'self' " gives two words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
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
  // The <= lets the loop read the piece after the last ";". With "a; b" (size 4) it reads "a",
  // then " b", then stops once start reaches 5.
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    std::vector<std::string_view> piece = words(policy.substr(start, end - start));
    // An empty piece, such as one from ";;" or a trailing ";", is dropped; the first word names
    // the directive and the rest are its sources.
    if (!piece.empty()) directives.push_back(Directive{piece.front(), {piece.begin() + 1, piece.end()}});
    start = end + 1;
  }
  return directives;
}

Result<std::uint64_t> random_number() {
  std::uint64_t number = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&number);
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked, so the loop goes on until all eight are set; an
  // interrupted call is retried, and any other error fails.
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

// Replaces each placeholder, first to last, by a fresh number; gives the numbers' nonce
// sources in order, kept in `sources` (which never moves what it holds).
Result<std::vector<std::string_view>> replace_placeholders(std::string& text, std::string_view placeholder,
                                                           std::deque<std::string>& sources) {
  std::vector<std::string_view> nonces;
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    const auto number = random_number();
    if (!number) return failure(number.error());
    // The decimal digits of the 64-bit number replace the placeholder, so the page and the header
    // carry the same nonce text.
    const std::string digits = std::to_string(*number);
    text.replace(at, placeholder.size(), digits);
    // The search resumes after the inserted digits, which cannot contain the placeholder.
    at += digits.size();
    // emplace_back on a deque leaves earlier elements where they are, so the view pushed here
    // stays valid as more nonces are added.
    nonces.push_back(sources.emplace_back("'nonce-" + digits + "'"));
  }
  return nonces;
}

Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& directive : directives) {
    if (directive.name == name) return directive;
  }
  // A directive the policy lacks is appended after all the configured ones.
  directives.push_back(Directive{name, {}});  // `name` is one of our own literals
  return directives.back();
}

bool exempt(const framework::SecurityConfig& security, std::string_view directive) {
  // The exemption list is matched exactly against the directive name.
  return std::ranges::find(security.policy_exemptions, directive) != security.policy_exemptions.end();
}

// Nonces, then hashes, after 'self'; nothing changes when there is neither.
Result<void> extend(std::vector<Directive>& directives, std::string_view name, std::string& page_text,
                    std::string_view placeholder, std::span<const std::string_view> hashes,
                    std::deque<std::string>& sources) {
  auto nonces = replace_placeholders(page_text, placeholder, sources);
  if (!nonces) return failure(nonces.error());
  // With no placeholder in the page and no hash, the directive stays as configured and no new
  // directive is created.
  if (nonces->empty() && hashes.empty()) return {};
  Directive& directive = directive_named(directives, name);
  // 'self' is added only when it is absent, so a policy that already lists it does not repeat it;
  // the nonces and then the hashes follow it.
  if (std::ranges::find(directive.sources, "'self'") == directive.sources.end()) directive.sources.emplace_back("'self'");
  directive.sources.insert(directive.sources.end(), nonces->begin(), nonces->end());
  directive.sources.insert(directive.sources.end(), hashes.begin(), hashes.end());
  return {};
}

}  // namespace

Result<std::string> compose_csp_header(std::string& page_text, std::span<const std::string_view> script_hashes,
                                       const framework::SecurityConfig& security) {
  std::vector<Directive> directives = parse_policy(security.content_security_policy);
  std::deque<std::string> nonce_sources;
  // An exempt directive skips extend, so that directive's placeholders stay in the page text as
  // they are.
  if (!exempt(security, "script-src")) {
    if (auto done =
            extend(directives, "script-src", page_text, kScriptNoncePlaceholder, script_hashes, nonce_sources);
        !done)
      return failure(done.error());
  }
  if (!exempt(security, "style-src")) {
    // No style hashes are stored: only a page's nonce placeholders can add to style-src.
    if (auto done = extend(directives, "style-src", page_text, kStyleNoncePlaceholder, {}, nonce_sources); !done)
      return failure(done.error());
  }
  // Each directive counts its name plus two for "; " and each source its text plus one for the
  // space, a small overcount that lets one reserve cover the whole header.
  std::size_t size = 0;
  for (const Directive& directive : directives) {
    size += directive.name.size() + 2;
    for (std::string_view source : directive.sources) size += source.size() + 1;
  }
  std::string header;
  header.reserve(size);
  for (const Directive& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (std::string_view source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace qv::context
