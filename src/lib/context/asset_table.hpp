#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/perfect_hash.hpp"

namespace qv::context {

// One asset of the map: where its key text and its Brotli stream sit in the blob.
struct AssetEntry {
  std::uint64_t key_offset = 0;
  std::uint64_t key_length = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_length = 0;
};

// One HTML page of the page hash map: its key in the blob and its run of page_hashes.
struct PageHashesEntry {
  std::uint64_t key_offset = 0;
  std::uint64_t key_length = 0;
  std::uint64_t first_hash = 0;
  std::uint64_t hash_count = 0;
};

// The embedded web content, built when the program is built and never changed: every
// file of the built page under its URL path ("/app.js"), stored as a Brotli stream in
// one blob, found through a perfect-hash map; the policy hashes of every script file;
// and per HTML page the hashes of its inline scripts. It only views read-only data.
struct AssetTable {
  std::uint64_t hash_key = 0;  // shared by both maps
  std::span<const std::uint8_t> blob;
  std::span<const Displacement> asset_displacements;
  std::span<const AssetEntry> assets;
  std::span<const std::string_view> global_script_hashes;
  std::span<const Displacement> page_displacements;
  std::span<const PageHashesEntry> pages;
  std::span<const std::string_view> page_hashes;
};

// The table compiled into this program.
const AssetTable& embedded_assets();

std::string_view entry_key(const AssetTable& table, const AssetEntry& entry);

// The stored Brotli stream of the key, without decoding it; one hash, one comparison.
std::optional<std::span<const std::uint8_t>> find_compressed(const AssetTable& table, std::string_view key);

// The decompressed bytes of the key; nothing when the key is absent or its stream
// does not decode.
std::optional<std::string> find_asset(const AssetTable& table, std::string_view key);

// Calls back with every key and its decompressed bytes (nothing if they fail to decode),
// in entry order.
void all_assets(const AssetTable& table,
                const std::function<void(std::string_view key, std::optional<std::string> bytes)>& visit);

// The script hashes a page's policy draws on: the global ones, then the page's own.
std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_key);

// One Brotli stream decoded into a fresh buffer; nothing if the stream is damaged.
std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace qv::context
