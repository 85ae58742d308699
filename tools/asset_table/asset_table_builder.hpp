#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.hpp"
#include "framework/result.hpp"

namespace qv::tools {

// One file of the built web content under its table key ("/docs/fr/index.html").
struct WebFile {
  std::string key;
  std::string bytes;
};

// Every regular file below the folder, keyed by its path relative to it with "/"
// separators and one leading "/", in key order.
Result<std::vector<WebFile>> read_web_folder(const std::filesystem::path& folder);

// A hash-and-displace arrangement of keys: the displacement of every bucket, and the
// slot each key (in the order given) lands on.
struct PerfectHash {
  std::vector<context::Displacement> displacements;
  std::vector<std::size_t> slots;
};

// The arrangement of the keys under this hash key, or nothing when some bucket finds no
// displacement that puts all its keys on free slots (the caller tries another key).
std::optional<PerfectHash> arrange_keys(std::span<const std::string> keys, std::uint64_t hash_key);

// The policy source of a script: "'sha256-" + Base64 of the SHA-256 of its bytes + "'".
std::string script_hash_source(std::string_view script);

// A table built in memory; view() is the same AssetTable the program embeds. The views
// point into the vectors, so it is moved, never copied.
struct BuiltAssetTable {
  std::uint64_t hash_key = 0;
  std::vector<std::uint8_t> blob;
  std::vector<context::Displacement> asset_displacements;
  std::vector<context::AssetEntry> assets;
  std::vector<std::string> global_script_hashes;
  std::vector<context::Displacement> page_displacements;
  std::vector<context::PageHashesEntry> pages;
  std::vector<std::string> page_hashes;

  BuiltAssetTable() = default;
  BuiltAssetTable(BuiltAssetTable&&) = default;
  BuiltAssetTable& operator=(BuiltAssetTable&&) = default;
  BuiltAssetTable(const BuiltAssetTable&) = delete;
  BuiltAssetTable& operator=(const BuiltAssetTable&) = delete;

  context::AssetTable view() const;

 private:
  friend Result<BuiltAssetTable> build_asset_table(std::vector<WebFile> files);
  std::vector<std::string_view> global_views_;
  std::vector<std::string_view> page_views_;
};

// Compresses every file (Brotli, in parallel), hashes every ".js" file and every
// inline script of every ".html" file, and arranges both maps under one hash key.
Result<BuiltAssetTable> build_asset_table(std::vector<WebFile> files);

// Writes the table as sources for the program: asset_blob.bin (keys and streams),
// asset_blob.S (which includes the blob as read-only data) and asset_index.cpp (the
// maps and hashes as code, defining context::embedded_assets()).
Result<void> write_asset_sources(const BuiltAssetTable& table, const std::filesystem::path& folder);

}  // namespace qv::tools
