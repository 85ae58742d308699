#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/result.hpp"

namespace qv::tools {

// A square image, 8-bit red, green, blue and alpha per pixel, rows from the top.
struct RgbaImage {
  std::uint32_t size = 0;
  std::vector<std::uint8_t> rgba;
};

// The image of the given size from an ICO file: its PNG-compressed or 32/24-bit
// uncompressed bitmap entry (the AND mask gives a 24-bit entry its transparency).
Result<RgbaImage> decode_ico_image(std::span<const std::uint8_t> ico, std::uint32_t size);

}  // namespace qv::tools
