/*
 * Tests the ICO decoder that picks the entry of a requested size and returns its pixels as RGBA,
 * top row first. ico_file and bitmap build icon files byte by byte in memory, so each case
 * controls every header field. Cases cover 32-bit entries with their own alpha, 24-bit entries
 * whose alpha comes from the mask, files the decoder must refuse, and the project's real icon
 * compared with its PNG.
 */
#include "configuration/icon_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/files.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits little-endian, low byte first, as ICO and bitmap headers store them.
void put16(Bytes& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(Bytes& bytes, std::uint32_t value) {
  put16(bytes, value & 0xFFFF);
  put16(bytes, value >> 16);
}

struct Image {
  std::uint32_t size;
  std::uint32_t bits;
  Bytes data;
};

Bytes ico_file(const std::vector<Image>& images) {
  Bytes file;
  put16(file, 0);
  put16(file, 1);
  put16(file, static_cast<std::uint32_t>(images.size()));
  // Image data starts after the 6-byte header and one 16-byte directory entry per image: 22 for
  // one image.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const Image& image : images) {
    // Width and height bytes cannot hold 256, which ICO stores as 0.
    file.push_back(static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size));
    file.push_back(static_cast<std::uint8_t>(image.size == 256 ? 0 : image.size));
    file.push_back(0);
    file.push_back(0);
    put16(file, 1);
    put16(file, image.bits);
    put32(file, static_cast<std::uint32_t>(image.data.size()));
    put32(file, offset);
    offset += static_cast<std::uint32_t>(image.data.size());
  }
  for (const Image& image : images) file.insert(file.end(), image.data.begin(), image.data.end());
  return file;
}

// A 2 x 2 bitmap entry: `rows` from the bottom, as bitmaps store them, then the mask rows.
Bytes bitmap(std::uint32_t bits, const Bytes& rows, const Bytes& mask_rows) {
  Bytes data;
  // A 40-byte bitmap info header; the height of 4 is twice the 2 rows, as icon bitmaps count
  // colour rows and mask rows together.
  put32(data, 40);
  put32(data, 2);
  put32(data, 4);
  put16(data, 1);
  put16(data, bits);
  // Compression, image size, both resolutions and both colour counts are left zero.
  for (int i = 0; i < 6; ++i) put32(data, 0);
  data.insert(data.end(), rows.begin(), rows.end());
  data.insert(data.end(), mask_rows.begin(), mask_rows.end());
  return data;
}

TEST(IconDecoder, ReadsBitmapEntriesTopRowFirstInRgba) {
  // Bottom row: blue, green; top row: red, white. BGR(A) order in the file.
  const Bytes alpha_rows = {255, 0, 0, 255, 0, 255, 0, 128, /**/ 0, 0, 255, 255, 255, 255, 255, 0};
  // Each 24-bit row is 6 pixel bytes padded to 8, so the last two bytes of each row are padding.
  const Bytes colour_rows = {255, 0, 0, 0, 255, 0, 0, 0, /**/ 0, 0, 255, 255, 255, 255, 0, 0};
  // Mask rows (bottom first), 4 bytes each: the top row's second pixel is transparent.
  const Bytes mask = {0, 0, 0, 0, /**/ 0x40, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes ico;
    Bytes expected;
  };
  const Case cases[] = {
      {"32-bit with alpha", ico_file({{2, 32, bitmap(32, alpha_rows, {0, 0, 0, 0, 0, 0, 0, 0})}}),
       {255, 0, 0, 255, 255, 255, 255, 0, /**/ 0, 0, 255, 255, 0, 255, 0, 128}},
      {"24-bit with its mask", ico_file({{2, 24, bitmap(24, colour_rows, mask)}}),
       {255, 0, 0, 255, 255, 255, 255, 0, /**/ 0, 0, 255, 255, 0, 255, 0, 255}},
  };
  for (const Case& test : cases) {
    const auto image = qv::tools::decode_ico_image(test.ico, 2);
    ASSERT_TRUE(image) << test.what << ": " << image.error();
    EXPECT_EQ(image->rgba, test.expected) << test.what;
  }
}

TEST(IconDecoder, RefusesWhatItCannotRead) {
  // A valid 2 x 2 32-bit entry: 16 pixel bytes and two 4-byte mask rows.
  const Bytes good = bitmap(32, Bytes(16, 7), Bytes(8, 0));
  struct Case {
    const char* what;
    Bytes ico;
  };
  const Case cases[] = {
      {"not an icon", {'G', 'I', 'F', '8', '9', 'a'}},
      {"no entry of that size", ico_file({{4, 32, good}})},
      {"a truncated image", [&] {
         Bytes ico = ico_file({{2, 32, good}});
         // Cutting 10 bytes removes the 8 mask bytes and the last 2 pixel bytes.
         ico.resize(ico.size() - 10);
         return ico;
       }()},
      {"a palette image", ico_file({{2, 8, bitmap(8, Bytes(8, 0), Bytes(8, 0))}})},
  };
  for (const Case& test : cases) EXPECT_FALSE(qv::tools::decode_ico_image(test.ico, 2)) << test.what;
}

TEST(IconDecoder, TheApplicationIconGivesThe32PixelImageOfIts32PixelPicture) {
  const auto ico = qv::tools::read_file(QV_SOURCE_DIR "/icons/icon.ico");
  const auto png = qv::tools::read_file(QV_SOURCE_DIR "/icons/32x32.png");
  ASSERT_TRUE(ico && png);
  const auto from_ico = qv::tools::decode_ico_image(Bytes(ico->begin(), ico->end()), 32);
  ASSERT_TRUE(from_ico) << from_ico.error();
  // 32 x 32 pixels at 4 bytes each is 4096 bytes.
  EXPECT_EQ(from_ico->rgba.size(), 4096u);
  // The same picture wrapped as a PNG entry decodes to the same pixels.
  const auto from_png = qv::tools::decode_ico_image(ico_file({{32, 32, Bytes(png->begin(), png->end())}}), 32);
  ASSERT_TRUE(from_png) << from_png.error();
  EXPECT_EQ(from_ico->rgba, from_png->rgba);
}

}  // namespace
