#pragma once
// minisign keys and signatures, read and checked at run time. A public-key file is a
// comment line and a key line; a signature file is a comment line, the signature line,
// the trusted comment and the global signature over the signature and that comment.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace qv::updater {

struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};

// The key of a public-key file's text ("untrusted comment: …", then the Base64 key line:
// "Ed", the key id, the Ed25519 key). The error says what is wrong, in French.
Result<PublicKey> parse_public_key(std::string_view file_text);
// The configuration's form: the Base64 text of a whole public-key file.
Result<PublicKey> parse_encoded_public_key(std::string_view base64);

struct Signature {
  bool prehashed = false;  // "ED": the signature is over the BLAKE2b-512 of the bytes
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;  // the exact bytes after "trusted comment: "
  std::array<unsigned char, 64> global_signature{};
};

// The manifest's `signature`: the Base64 text of a whole signature file.
inline constexpr std::string_view kNotBase64 = "The signature is not valid Base64";
inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
Result<Signature> parse_encoded_signature(std::string_view base64);
Result<Signature> parse_signature(std::string_view file_text);

// Checks the algorithm, the key id, the signature over the bytes (or their prehash) and
// the global signature over the signature and the trusted comment's exact bytes. The
// error is kVerificationFailed; `why`, when given, receives the reason for the log.
Result<void> verify(std::span<const unsigned char> bytes, const Signature& signature, const PublicKey& key,
                    std::string* why = nullptr);

// The value of "<name>:<value>" among the trusted comment's space-separated fields, or "".
std::string trusted_field(std::string_view trusted_comment, std::string_view name);

}  // namespace qv::updater
