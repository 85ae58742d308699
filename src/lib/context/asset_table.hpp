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

// One asset of the map: where its key text and its Brotli stream sit in the blob, and
// the size of the decoded file, so that a request decodes in one pass into a buffer of
// exactly that size.
struct AssetEntry {
  std::uint64_t key_offset = 0;
  std::uint64_t key_length = 0;
  std::uint64_t data_offset = 0;
  std::uint64_t data_length = 0;
  std::uint64_t decoded_length = 0;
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

// The stored entry of the key, without decoding it; one hash, one comparison.
const AssetEntry* find_entry(const AssetTable& table, std::string_view key);

// The entry's Brotli stream in the blob.
std::span<const std::uint8_t> entry_stream(const AssetTable& table, const AssetEntry& entry);

// The entry's decompressed bytes; nothing if the stream is damaged or decodes to
// another size than the one recorded.
std::optional<std::string> decode_entry(const AssetTable& table, const AssetEntry& entry);

// The decompressed bytes of the key; nothing when the key is absent or its stream
// does not decode.
std::optional<std::string> find_asset(const AssetTable& table, std::string_view key);

// Calls back with every key and its decompressed bytes (nothing if they fail to decode),
// in entry order.
void all_assets(const AssetTable& table,
                const std::function<void(std::string_view key, std::optional<std::string> bytes)>& visit);

// The script hashes a page's policy draws on: the global ones, then the page's own.
std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_key);

}  // namespace qv::context
