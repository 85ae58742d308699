/*
 * Reads minisign public-key and signature files and checks signatures with libsodium. Both parsers
 * split the text into lines, decode each Base64 line and copy fixed byte ranges into PublicKey or
 * Signature. The encoded variants first decode a whole file from Base64, then hand it to the same
 * parser. verify compares key ids, then checks the signature over the bytes or their digest, then
 * the global signature. trusted_field reads named values out of the checked trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace qv::updater {
namespace {

bool sodium_ready() {
  // The function-local static runs sodium_init once, thread-safely, on the first call. A failed
  // result is kept, so later calls keep refusing.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict Base64 (the original alphabet, with padding); nullopt when it is not.
std::optional<std::string> decode_base64(std::string_view text) {
  // Base64 yields at most three bytes per four characters, and the three extra bytes cover any
  // rounding. The buffer is then cut to the decoded length.
  std::string bytes(text.size() * 3 / 4 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // No ignore set is passed, so whitespace is refused. Requiring end to reach the text's end
  // rejects trailing characters at which the decoder would stop.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  bytes.resize(length);
  return bytes;
}

// The file's lines, each without its line feed (and a carriage return before it).
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A final line feed ends the last line without adding an empty one. "a\nb\n" gives two lines,
  // while "a\n\nb" gives three, the middle one empty.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

}  // namespace

Result<PublicKey> parse_public_key(std::string_view file_text) {
  const auto refuse = [](std::string_view why) {
    return failure("clé publique de mise à jour invalide : " + std::string(why));
  };
  if (!sodium_ready()) return failure("libsodium indisponible");
  if (file_text.find('\n') == std::string_view::npos) return refuse("deux lignes attendues");
  const auto lines = lines_of(file_text);
  // "comment\n\n" splits into two lines with an empty key line, so it is refused here too.
  if (lines.size() != 2 || lines[1].empty()) return refuse("deux lignes attendues");
  if (!lines[0].starts_with(kUntrusted)) return refuse("la première ligne doit être un commentaire");
  const auto key = decode_base64(lines[1]);
  if (!key) return refuse("la ligne de clé n'est pas du Base64");
  // The decoded key is 42 bytes: the tag "Ed" (2), the key id (8) and the Ed25519 key (32). The
  // copies below use those offsets.
  if (key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return refuse("ce n'est pas une clé minisign Ed25519");
  PublicKey parsed;
  std::memcpy(parsed.id.data(), key->data() + 2, 8);
  std::memcpy(parsed.key.data(), key->data() + 10, 32);
  return parsed;
}

Result<PublicKey> parse_encoded_public_key(std::string_view base64) {
  if (!sodium_ready()) return failure("libsodium indisponible");
  const auto file = decode_base64(base64);
  if (!file) return failure("clé publique de mise à jour invalide : ce n'est pas du Base64");
  return parse_public_key(*file);
}

Result<Signature> parse_signature(std::string_view file_text) {
  if (!sodium_ready()) return failure("libsodium indisponible");
  const auto lines = lines_of(file_text);
  // The four lines are the untrusted comment, the signature line, the trusted comment and the
  // global signature. A wrong count or prefix gives the generic verification error.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return failure(std::string(kVerificationFailed));
  const auto line = decode_base64(lines[1]);
  const auto global = decode_base64(lines[3]);
  if (!line || !global) return failure(std::string(kNotBase64));
  // The signature line is 74 bytes: a 2-byte tag, the 8-byte key id and the 64-byte signature.
  // "Ed" signs the bytes themselves; "ED" signs their digest.
  if (line->size() != 74 || global->size() != 64 || (*line)[0] != 'E' || ((*line)[1] != 'd' && (*line)[1] != 'D'))
    return failure(std::string(kVerificationFailed));
  Signature signature;
  signature.prehashed = (*line)[1] == 'D';
  std::memcpy(signature.key_id.data(), line->data() + 2, 8);
  std::memcpy(signature.signature.data(), line->data() + 10, 64);
  // Only the prefix is removed, because the global signature covers exactly these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

Result<Signature> parse_encoded_signature(std::string_view base64) {
  if (!sodium_ready()) return failure("libsodium indisponible");
  const auto file = decode_base64(base64);
  if (!file) return failure(std::string(kNotBase64));
  return parse_signature(*file);
}

Result<void> verify(std::span<const unsigned char> bytes, const Signature& signature, const PublicKey& key,
                    std::string* why) {
  const auto refuse = [&](std::string_view reason) {
    if (why) *why = std::string(reason);
    return failure(std::string(kVerificationFailed));
  };
  if (!sodium_ready()) return refuse("libsodium indisponible");
  // Comparing key ids first gives a distinct reason when another key signed the package.
  if (signature.key_id != key.id) return refuse("signé par une autre clé (identifiant de clé différent)");
  int checked = -1;
  if (signature.prehashed) {
    // crypto_generichash_BYTES_MAX is 64, so this is the BLAKE2b-512 digest that the "ED" form
    // signs.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, bytes.data(), bytes.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), bytes.data(), bytes.size(), key.key.data());
  }
  if (checked != 0) return refuse("la signature ne correspond pas au contenu");
  // The global signature covers the 64 signature bytes followed by the trusted comment. Editing
  // the comment's version field therefore fails here, even though the package signature still
  // holds.
  std::string global(signature.signature.begin(), signature.signature.end());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return refuse("le commentaire de confiance a été modifié");
  return {};
}

std::string trusted_field(std::string_view trusted_comment, std::string_view name) {
  std::size_t at = 0;
  // Fields are split on spaces and tabs. Given "timestamp:1 version:2.1.0" and the name "version",
  // this returns "2.1.0". The character after the name must be ':', so "versions:9" does not
  // match, and the first matching field wins.
  while (at < trusted_comment.size()) {
    const std::size_t end = trusted_comment.find_first_of(" \t", at);
    const std::string_view field = trusted_comment.substr(at, end == std::string_view::npos ? end : end - at);
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == ':')
      return std::string(field.substr(name.size() + 1));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

}  // namespace qv::updater
