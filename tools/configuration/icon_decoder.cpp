/*
 * Extracts one square image from an ICO file as top-down RGBA pixels. decode_ico_image reads the
 * directory and picks the entry of the requested size with the most bits per pixel. It checks that
 * entry's byte range, then passes those bytes to decode_png when they begin with the PNG signature
 * and to decode_bitmap otherwise. Both decoders refuse an image whose stored size differs from the
 * requested one rather than scale it.
 */
#include "configuration/icon_decoder.hpp"

#include <png.h>

#include <cstring>
#include <optional>
#include <string>

namespace qv::tools {
namespace {

// Little-endian reads; the caller must already know that every byte up to at+1 (or at+3) lies
// inside the span.
std::uint32_t read16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> data, std::uint32_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // The header is read first, so a wrong size is refused before any pixel is decoded. Asking for
  // PNG_FORMAT_RGBA makes libpng convert any colour type to 8-bit RGBA.
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    return failure(std::string("icône PNG illisible : ") + image.message);
  if (image.width != size || image.height != size) {
    png_image_free(&image);
    return failure("icône PNG de taille inattendue");
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage result{size, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr))
    return failure(std::string("icône PNG illisible : ") + image.message);
  return result;
}

Result<RgbaImage> decode_bitmap(std::span<const std::uint8_t> data, std::uint32_t size) {
  if (data.size() < 40) return failure("icône : en-tête de bitmap tronqué");
  const std::uint32_t header = read32(data, 0);
  const auto width = static_cast<std::int32_t>(read32(data, 4));
  const auto height = static_cast<std::int32_t>(read32(data, 8));  // colour rows and mask rows
  const std::uint32_t bits = read16(data, 14);
  const std::uint32_t compression = read32(data, 16);
  // An ICO bitmap counts both the colour rows and the AND-mask rows in its height, so a 32-pixel
  // icon declares 64.
  if (header < 40 || width != static_cast<std::int32_t>(size) || height != static_cast<std::int32_t>(2 * size))
    return failure("icône : bitmap de taille inattendue");
  if (compression != 0 || (bits != 32 && bits != 24))
    return failure("icône : seules les images PNG et les bitmaps 24 ou 32 bits sont lues");
  // Rows are padded to 4 bytes: a 24-bit row of 32 pixels takes ((32*24+31)/32)*4 = 96 bytes, and
  // its 1-bit mask row takes 4. The colour rows start right after the header and the mask follows
  // them.
  const std::size_t stride = ((size * bits + 31) / 32) * 4;
  const std::size_t mask_stride = ((size + 31) / 32) * 4;
  const std::size_t pixels = header;
  const std::size_t mask = pixels + stride * size;
  // The mask ends the data, so this one check covers every index read below.
  if (data.size() < mask + mask_stride * size) return failure("icône : bitmap tronqué");

  RgbaImage result{size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
  bool any_alpha = false;
  for (std::uint32_t row = 0; row < size; ++row) {
    const std::size_t source_row = pixels + stride * (size - 1 - row);  // bitmaps store the bottom row first
    const std::size_t mask_row = mask + mask_stride * (size - 1 - row);
    for (std::uint32_t column = 0; column < size; ++column) {
      const std::size_t source = source_row + column * (bits / 8);
      std::uint8_t* target = result.rgba.data() + (std::size_t{row} * size + column) * 4;
      // The stored order is blue, green, red, with alpha fourth at 32 bits.
      target[0] = data[source + 2];
      target[1] = data[source + 1];
      target[2] = data[source];
      // A set mask bit means transparent, counted from each byte's high bit: column 10 reads bit 5
      // of byte 1.
      const bool transparent = (data[mask_row + column / 8] >> (7 - column % 8)) & 1;
      target[3] = bits == 32 ? data[source + 3] : (transparent ? 0 : 255);
      any_alpha = any_alpha || (bits == 32 && target[3] != 0);
    }
  }
  // An old 32-bit entry with no alpha at all relies on its mask, like a 24-bit one.
  if (bits == 32 && !any_alpha) {
    for (std::uint32_t row = 0; row < size; ++row) {
      const std::size_t mask_row = mask + mask_stride * (size - 1 - row);
      for (std::uint32_t column = 0; column < size; ++column) {
        const bool transparent = (data[mask_row + column / 8] >> (7 - column % 8)) & 1;
        result.rgba[(std::size_t{row} * size + column) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return result;
}

}  // namespace

Result<RgbaImage> decode_ico_image(std::span<const std::uint8_t> ico, std::uint32_t size) {
  if (ico.size() < 6 || read16(ico, 0) != 0 || read16(ico, 2) != 1) return failure("icône : ce n'est pas un fichier ICO");
  const std::uint32_t count = read16(ico, 4);
  if (ico.size() < 6 + std::size_t{count} * 16) return failure("icône : répertoire tronqué");
  std::optional<std::size_t> best;
  std::uint32_t best_bits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + std::size_t{i} * 16;
    // In the ICO directory, a width or height byte of 0 means 256.
    const std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
    const std::uint32_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    const std::uint32_t bits = read16(ico, entry + 6);
    // Among entries of the requested size, the first one with the most bits wins.
    if (width == size && height == size && (!best || bits > best_bits)) {
      best = entry;
      best_bits = bits;
    }
  }
  if (!best) return failure("icône : aucune image de " + std::to_string(size) + " × " + std::to_string(size));
  const std::uint32_t length = read32(ico, *best + 8);
  const std::uint32_t offset = read32(ico, *best + 12);
  // Written as a subtraction so that offset plus length cannot overflow.
  if (offset > ico.size() || length > ico.size() - offset) return failure("icône : image tronquée");
  const auto data = ico.subspan(offset, length);
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (data.size() >= sizeof kPng && std::memcmp(data.data(), kPng, sizeof kPng) == 0) return decode_png(data, size);
  return decode_bitmap(data, size);
}

}  // namespace qv::tools
