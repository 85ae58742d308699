#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "framework/result.hpp"

// Small file and source-writing helpers the generators share.
namespace qv::tools {

inline Result<std::string> read_file(const std::filesystem::path& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return failure("lecture impossible : " + path.string());
  std::string bytes;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  if (std::ferror(file.get())) return failure("lecture impossible : " + path.string());
  return bytes;
}

// Leaves the file untouched when it already holds the content, so that the build
// recompiles nothing after a generator run that changed nothing.
inline Result<void> write_file(const std::filesystem::path& path, std::string_view content) {
  if (std::filesystem::exists(path)) {
    if (const auto current = read_file(path); current && *current == content) return {};
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return failure("écriture impossible : " + path.string());
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  if (std::fclose(file) != 0 || !written) return failure("écriture impossible : " + path.string());
  return {};
}

// A C++ string literal for any bytes: plain ASCII as it is, everything else (and the
// characters a literal gives a meaning to) as three-digit octal escapes.
inline std::string cpp_literal(std::string_view bytes) {
  std::string text = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      text += c;
    } else {
      static constexpr char kDigits[] = "01234567";
      text += '\\';
      text += kDigits[(byte >> 6) & 7];
      text += kDigits[(byte >> 3) & 7];
      text += kDigits[byte & 7];
    }
  }
  return text + "\"";
}

}  // namespace qv::tools
