/*
 * Checks SipHash-1-3 and SipHash-2-4, in 64-bit and 128-bit forms, against fixed expected outputs.
 * Most inputs are counting_bytes of a given length. The 2-4 and 128-bit cases use the
 * kReferenceK0/kReferenceK1 key pair. The 128-bit expectations are written as sixteen bytes, and
 * from_bytes turns them into a SipHash128 before comparing.
 */
#include "context/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using qv::context::SipHash128;

// The reference vectors hash the bytes 00 01 02 ... of the given length.
std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>(i);
  return bytes;
}

constexpr std::uint64_t kReferenceK0 = 0x0706050403020100ULL;
constexpr std::uint64_t kReferenceK1 = 0x0f0e0d0c0b0a0908ULL;

// The 128-bit result as the reference prints it: both words, little-endian bytes.
SipHash128 from_bytes(const std::uint8_t (&bytes)[16]) {
  SipHash128 hash;
  // Byte i fills bits 8*i to 8*i+7, so the first listed byte becomes the lowest byte of lo. For
  // example, a list starting 0x01, 0x02 gives lo ending in 0x0201.
  for (int i = 0; i < 8; ++i) hash.lo |= std::uint64_t{bytes[i]} << (8 * i);
  // Bytes 8 to 15 fill hi in the same order.
  for (int i = 0; i < 8; ++i) hash.hi |= std::uint64_t{bytes[8 + i]} << (8 * i);
  return hash;
}

// Each entry is one 64-bit case: the length of the counting_bytes input and the expected hash.
struct Vector64 {
  std::size_t length;
  std::uint64_t expected;
};

TEST(SipHash, OneThreeSixtyFourBitWithZeroKeysMatchesTheReference) {
  // The lengths sit on both sides of SipHash's 8-byte words (7/8, 15/16/17). So the empty input, a
  // partial last word, an exact multiple and one byte past it are each hashed.
  const Vector64 vectors[] = {{0, 0xd1fba762150c532cULL},  {1, 0x68a914128e01e473ULL}, {2, 0x010bac45c41e3669ULL},
                              {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL}, {15, 0xf30eb725bb91c9eaULL},
                              {16, 0x8972188433a5c5b7ULL}, {17, 0x4883c49a2c009c1dULL}};
  for (const auto& [length, expected] : vectors) {
    // The extra parentheses keep the comma inside the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((qv::context::siphash64<1, 3>(0, 0, counting_bytes(length))), expected) << "length " << length;
  }
  EXPECT_EQ((qv::context::siphash64<1, 3>(0, 0, "abc")), 0xc03bc3a0042630f2ULL);
  EXPECT_EQ((qv::context::siphash64<1, 3>(0, 0, "message digest")), 0xb2f79a9462cf6700ULL);
}

TEST(SipHash, TwoFourSixtyFourBitMatchesTheReference) {
  const Vector64 vectors[] = {{0, 0x726fdb47dd0e0e31ULL},  {1, 0x74f839c593dc67fdULL},  {7, 0xab0200f58b01d137ULL},
                              {8, 0x93f5f5799a932462ULL},  {15, 0xa129ca6149be45e5ULL}, {16, 0x3f2acc7f57c29bdbULL},
                              {63, 0x958a324ceb064572ULL}};
  for (const auto& [length, expected] : vectors) {
    EXPECT_EQ((qv::context::siphash64<2, 4>(kReferenceK0, kReferenceK1, counting_bytes(length))), expected)
        << "length " << length;
  }
}

TEST(SipHash, OneHundredTwentyEightBitFormsMatchTheReference) {
  struct Vector128 {
    int rounds;  // 13 or 24
    std::size_t length;
    std::uint8_t expected[16];
  };
  const Vector128 vectors[] = {
      {13, 0, {0xe7, 0x7e, 0xbc, 0xb2, 0x27, 0x88, 0xa5, 0xbe, 0xfd, 0x62, 0xdb, 0x6a, 0xdd, 0x30, 0x30, 0x01}},
      {24, 0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6, 0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {24, 1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44, 0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
      {24, 7, {0xa1, 0xf1, 0xeb, 0xbe, 0xd8, 0xdb, 0xc1, 0x53, 0xc0, 0xb8, 0x4a, 0xa6, 0x1f, 0xf0, 0x82, 0x39}},
      {24, 8, {0x3b, 0x62, 0xa9, 0xba, 0x62, 0x58, 0xf5, 0x61, 0x0f, 0x83, 0xe2, 0x64, 0xf3, 0x14, 0x97, 0xb4}},
      {24, 15, {0x54, 0x93, 0xe9, 0x99, 0x33, 0xb0, 0xa8, 0x11, 0x7e, 0x08, 0xec, 0x0f, 0x97, 0xcf, 0xc3, 0xd9}},
      {24, 16, {0x6e, 0xe2, 0xa4, 0xca, 0x67, 0xb0, 0x54, 0xbb, 0xfd, 0x33, 0x15, 0xbf, 0x85, 0x23, 0x05, 0x77}},
  };
  for (const Vector128& vector : vectors) {
    const std::string bytes = counting_bytes(vector.length);
    // Any rounds value other than 13 selects the 2-4 form.
    const SipHash128 hash = vector.rounds == 13 ? qv::context::siphash13_128(kReferenceK0, kReferenceK1, bytes)
                                                : qv::context::siphash128<2, 4>(kReferenceK0, kReferenceK1, bytes);
    // Comparing against from_bytes checks both lo and hi in the byte order the table lists.
    EXPECT_EQ(hash, from_bytes(vector.expected)) << "SipHash-" << vector.rounds << " length " << vector.length;
  }
}

}  // namespace
