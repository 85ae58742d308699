#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::context {

// The two 64-bit words of a 128-bit SipHash result, in output order.
struct SipHash128 {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  bool operator==(const SipHash128&) const = default;
};

namespace sip_detail {

struct State {
  std::uint64_t v0, v1, v2, v3;

  constexpr void rounds(int count) {
    for (int i = 0; i < count; ++i) {
      v0 += v1;
      v1 = std::rotl(v1, 13);
      v1 ^= v0;
      v0 = std::rotl(v0, 32);
      v2 += v3;
      v3 = std::rotl(v3, 16);
      v3 ^= v2;
      v0 += v3;
      v3 = std::rotl(v3, 21);
      v3 ^= v0;
      v2 += v1;
      v1 = std::rotl(v1, 17);
      v1 ^= v2;
      v2 = std::rotl(v2, 32);
    }
  }

  constexpr void absorb(std::uint64_t word, int compression_rounds) {
    v3 ^= word;
    rounds(compression_rounds);
    v0 ^= word;
  }
};

constexpr std::uint64_t byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// SipHash-c-d over the bytes; the 64-bit form when wide is false (hi stays 0).
constexpr SipHash128 siphash(int compression_rounds, int final_rounds, bool wide, std::uint64_t k0, std::uint64_t k1,
                             std::string_view bytes) {
  State state{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
              k1 ^ 0x7465646279746573ULL};
  if (wide) state.v1 ^= 0xee;
  const std::size_t whole = bytes.size() - bytes.size() % 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word |= byte_at(bytes, at + i) << (8 * i);
    state.absorb(word, compression_rounds);
  }
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t i = 0; whole + i < bytes.size(); ++i) last |= byte_at(bytes, whole + i) << (8 * i);
  state.absorb(last, compression_rounds);
  state.v2 ^= wide ? 0xee : 0xff;
  state.rounds(final_rounds);
  SipHash128 result{state.v0 ^ state.v1 ^ state.v2 ^ state.v3, 0};
  if (!wide) return result;
  state.v1 ^= 0xdd;
  state.rounds(final_rounds);
  result.hi = state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
  return result;
}

}  // namespace sip_detail

// SipHash with c compression and d finalisation rounds, 64-bit output.
template <int C, int D>
constexpr std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return sip_detail::siphash(C, D, false, k0, k1, bytes).lo;
}

// SipHash with c compression and d finalisation rounds, 128-bit output.
template <int C, int D>
constexpr SipHash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return sip_detail::siphash(C, D, true, k0, k1, bytes);
}

// The asset maps' hash: SipHash-1-3, 128-bit output.
constexpr SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return siphash128<1, 3>(k0, k1, bytes);
}

}  // namespace qv::context
