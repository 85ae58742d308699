/*
 * Decodes an in-memory PNG for tests. A walk over the chunk headers records each chunk's name and
 * the IHDR colour type, then libpng's simplified API reads the pixels as 8-bit RGBA. nullopt comes
 * back on a wrong signature or when libpng fails.
 */
#pragma once
// Reads back a PNG file for the capture tests: its chunk names and its RGBA pixels.

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::string> chunks;  // in file order
  int colour_type = -1;

  std::vector<std::uint8_t> pixel(std::uint32_t x, std::uint32_t y) const {
    // Rows are packed four bytes per pixel (stride 0 asks libpng for the minimum): pixel (2, 1) of
    // a 10-wide image starts at byte (1 × 10 + 2) × 4 = 48.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }
};

inline std::optional<DecodedPng> decode_png(const std::string& bytes) {
  if (bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  DecodedPng decoded;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    decoded.chunks.push_back(bytes.substr(at + 4, 4));
    // The colour type is byte 9 of IHDR's data, which begins 8 bytes into the chunk, past the
    // length and name.
    if (decoded.chunks.back() == "IHDR") decoded.colour_type = static_cast<int>(byte(at + 8 + 9));
    // Length, name and CRC take 12 bytes; adding the data length reaches the next chunk.
    at += 12 + length;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) return std::nullopt;
  return decoded;
}
