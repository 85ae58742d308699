#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "context/siphash.hpp"

namespace qv::context {

// One bucket's displacement pair of a hash-and-displace perfect-hash map.
struct Displacement {
  std::uint32_t d1 = 0;
  std::uint32_t d2 = 0;
};

// A map has one displacement pair for every this many entries, rounded up.
inline constexpr std::size_t kEntriesPerDisplacement = 5;

constexpr std::size_t displacement_count(std::size_t entries) {
  return (entries + kEntriesPerDisplacement - 1) / kEntriesPerDisplacement;
}

// The three 32-bit parts of a key's hash: g picks the bucket, f1 and f2 the slot.
struct KeyHash {
  std::uint32_t g = 0;
  std::uint32_t f1 = 0;
  std::uint32_t f2 = 0;
};

constexpr KeyHash hash_key_text(std::uint64_t hash_key, std::string_view key) {
  const SipHash128 hash = siphash13_128(0, hash_key, key);
  return {static_cast<std::uint32_t>(hash.lo >> 32), static_cast<std::uint32_t>(hash.lo),
          static_cast<std::uint32_t>(hash.hi)};
}

// The slot of a hashed key under the given displacements (arithmetic modulo 2^32).
constexpr std::size_t slot_of(const KeyHash& hash, std::uint32_t d1, std::uint32_t d2, std::size_t entries) {
  const std::uint32_t mixed = d2 + hash.f1 * d1 + hash.f2;
  return mixed % entries;
}

// The only slot where the key can be; the caller compares the key stored there.
// Both must be non-empty.
constexpr std::size_t perfect_hash_slot(const KeyHash& hash, std::span<const Displacement> displacements,
                                        std::size_t entries) {
  const Displacement& pair = displacements[hash.g % displacements.size()];
  return slot_of(hash, pair.d1, pair.d2, entries);
}

}  // namespace qv::context
