#include "asset_table/asset_table_builder.hpp"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <sstream>
#include <thread>

#include "asset_table/inline_scripts.hpp"
#include "common/files.hpp"
#include "context/perfect_hash.hpp"

namespace qv::tools {
namespace {

namespace fs = std::filesystem;
using context::Displacement;

// Files that are compressed already gain nothing from the slow, strong setting.
bool already_compressed(std::string_view key) {
  for (std::string_view extension : {".png", ".jpg", ".jpeg", ".webp", ".gif", ".woff", ".woff2", ".gz", ".zip"}) {
    if (key.ends_with(extension)) return true;
  }
  return false;
}

Result<std::string> brotli_encode(const WebFile& file) {
  const int quality = already_compressed(file.key) ? 4 : BROTLI_MAX_QUALITY;
  std::string output(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(file.bytes.size()), 64), '\0');
  std::size_t size = output.size();
  const bool done = BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, file.bytes.size(),
                                          reinterpret_cast<const std::uint8_t*>(file.bytes.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(output.data()));
  if (!done) return failure("compression impossible : " + file.key);
  output.resize(size);
  return output;
}

Result<std::vector<std::string>> compress_all(const std::vector<WebFile>& files) {
  std::vector<Result<std::string>> results(files.size(), std::string());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) results[i] = brotli_encode(files[i]);
  };
  std::vector<std::thread> workers;
  const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  for (unsigned i = 0; i < count; ++i) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();
  std::vector<std::string> streams;
  for (auto& result : results) {
    if (!result) return failure(result.error());
    streams.push_back(std::move(*result));
  }
  return streams;
}

// The hash keys tried in turn: a fixed sequence, so that the same content always
// gives the same table.
std::uint64_t candidate_hash_key(std::uint64_t attempt) {
  std::uint64_t z = 0x51A7E0F00D5EED00ULL + attempt * 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void append(std::vector<std::uint8_t>& blob, std::string_view bytes) {
  blob.insert(blob.end(), bytes.begin(), bytes.end());
}

std::string hex(std::uint64_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << value << "ULL";
  return text.str();
}



template <typename Item, typename Format>
std::string array_or_empty(std::string_view type, std::string_view name, const std::vector<Item>& items, Format format,
                           std::string& definitions) {
  if (items.empty()) return "std::span<const " + std::string(type) + ">()";
  definitions += "constexpr " + std::string(type) + " " + std::string(name) + "[] = {\n";
  for (const Item& item : items) definitions += "    " + format(item) + ",\n";
  definitions += "};\n";
  return std::string(name);
}

}  // namespace

Result<std::vector<WebFile>> read_web_folder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return failure("dossier introuvable : " + folder.string());
  std::vector<WebFile> files;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    auto bytes = read_file(it->path());
    if (!bytes) return failure(bytes.error());
    files.push_back({"/" + it->path().lexically_relative(folder).generic_string(), std::move(*bytes)});
  }
  if (error) return failure("parcours impossible de " + folder.string() + " : " + error.message());
  std::ranges::sort(files, {}, &WebFile::key);
  return files;
}

std::optional<PerfectHash> arrange_keys(std::span<const std::string> keys, std::uint64_t hash_key) {
  PerfectHash result;
  const std::size_t count = keys.size();
  result.slots.assign(count, 0);
  if (count == 0) return result;
  result.displacements.assign(context::displacement_count(count), {});
  const std::size_t bucket_count = result.displacements.size();

  std::vector<context::KeyHash> hashes;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < count; ++i) {
    hashes.push_back(context::hash_key_text(hash_key, keys[i]));
    buckets[hashes.back().g % bucket_count].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t i = 0; i < bucket_count; ++i) order[i] = i;
  // The fullest buckets go first, while most slots are still free.
  std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t b) { return buckets[b].size(); });

  std::vector<bool> taken(count, false);
  std::vector<std::uint64_t> tried(count, 0);  // slot -> attempt that last used it
  std::uint64_t attempt = 0;
  std::vector<std::size_t> placed;
  const auto limit = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0xFFFFFFFFu));
  for (std::size_t bucket : order) {
    if (buckets[bucket].empty()) continue;
    bool found = false;
    for (std::uint32_t d1 = 0; d1 < limit && !found; ++d1) {
      for (std::uint32_t d2 = 0; d2 < limit && !found; ++d2) {
        ++attempt;
        placed.clear();
        bool fits = true;
        for (std::size_t key : buckets[bucket]) {
          const std::size_t slot = context::slot_of(hashes[key], d1, d2, count);
          if (taken[slot] || tried[slot] == attempt) {
            fits = false;
            break;
          }
          tried[slot] = attempt;
          placed.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < placed.size(); ++i) {
          taken[placed[i]] = true;
          result.slots[buckets[bucket][i]] = placed[i];
        }
        result.displacements[bucket] = {d1, d2};
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  return result;
}

std::string script_hash_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

context::AssetTable BuiltAssetTable::view() const {
  return {hash_key, blob, asset_displacements, assets, global_views_, page_displacements, pages, page_views_};
}

Result<BuiltAssetTable> build_asset_table(std::vector<WebFile> files) {
  if (sodium_init() < 0) return failure("libsodium indisponible");
  auto streams = compress_all(files);
  if (!streams) return failure(streams.error());

  BuiltAssetTable table;
  std::vector<std::string> asset_keys;
  std::vector<std::string> page_keys;
  std::vector<std::size_t> page_files;
  std::vector<std::vector<std::string>> page_scripts;
  for (std::size_t i = 0; i < files.size(); ++i) {
    asset_keys.push_back(files[i].key);
    if (files[i].key.ends_with(".js")) table.global_script_hashes.push_back(script_hash_source(files[i].bytes));
    if (files[i].key.ends_with(".html")) {
      auto scripts = inline_scripts(files[i].bytes);
      if (!scripts) return failure(files[i].key + " : " + scripts.error());
      page_keys.push_back(files[i].key);
      page_files.push_back(i);
      page_scripts.push_back(std::move(*scripts));
    }
  }

  std::optional<PerfectHash> asset_map, page_map;
  for (std::uint64_t attempt = 0; attempt < 1000 && !(asset_map && page_map); ++attempt) {
    table.hash_key = candidate_hash_key(attempt);
    asset_map = arrange_keys(asset_keys, table.hash_key);
    page_map = asset_map ? arrange_keys(page_keys, table.hash_key) : std::nullopt;
  }
  if (!asset_map || !page_map) return failure("aucune clé de hachage ne sépare les clés des ressources");

  // The blob holds each key followed by its stream; page entries reuse the asset keys.
  std::vector<std::uint64_t> key_offsets(files.size());
  table.assets.resize(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    key_offsets[i] = table.blob.size();
    append(table.blob, files[i].key);
    const std::uint64_t data_offset = table.blob.size();
    append(table.blob, (*streams)[i]);
    table.assets[asset_map->slots[i]] = {key_offsets[i], files[i].key.size(), data_offset, (*streams)[i].size(),
                                         files[i].bytes.size()};
  }
  table.asset_displacements = std::move(asset_map->displacements);
  table.page_displacements = std::move(page_map->displacements);
  table.pages.resize(page_keys.size());
  for (std::size_t p = 0; p < page_keys.size(); ++p) {
    const std::uint64_t first = table.page_hashes.size();
    for (const std::string& script : page_scripts[p]) table.page_hashes.push_back(script_hash_source(script));
    table.pages[page_map->slots[p]] = {key_offsets[page_files[p]], page_keys[p].size(), first,
                                       page_scripts[p].size()};
  }
  table.global_views_.assign(table.global_script_hashes.begin(), table.global_script_hashes.end());
  table.page_views_.assign(table.page_hashes.begin(), table.page_hashes.end());
  return table;
}

Result<void> write_asset_sources(const BuiltAssetTable& table, const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failure("création impossible de " + folder.string() + " : " + error.message());
  const fs::path blob_path = fs::absolute(folder / "asset_blob.bin");
  if (auto written = write_file(blob_path, std::string_view(reinterpret_cast<const char*>(table.blob.data()),
                                                            table.blob.size()));
      !written)
    return written;

  std::string escaped_path;
  for (char c : blob_path.string()) {
    if (c == '"' || c == '\\') escaped_path += '\\';
    escaped_path += c;
  }
  const std::string assembly =
      "// Generated by qv_generate_asset_table; do not edit.\n"
      "    .section .rodata.qv_asset_blob,\"a\",@progbits\n"
      "    .balign 16\n"
      "    .globl qv_asset_blob\n"
      "    .hidden qv_asset_blob\n"
      "    .type qv_asset_blob, @object\n"
      "qv_asset_blob:\n"
      "    .incbin \"" + escaped_path + "\"\n"
      "    .byte 0\n"
      "    .size qv_asset_blob, . - qv_asset_blob\n"
      "    .section .note.GNU-stack,\"\",@progbits\n";
  if (auto written = write_file(folder / "asset_blob.S", assembly); !written) return written;

  const auto displacement = [](const Displacement& d) {
    return "{" + std::to_string(d.d1) + "u, " + std::to_string(d.d2) + "u}";
  };
  const auto entry = [](const context::AssetEntry& e) {
    return "{" + std::to_string(e.key_offset) + "u, " + std::to_string(e.key_length) + "u, " +
           std::to_string(e.data_offset) + "u, " + std::to_string(e.data_length) + "u, " +
           std::to_string(e.decoded_length) + "u}";
  };
  const auto page = [](const context::PageHashesEntry& e) {
    return "{" + std::to_string(e.key_offset) + "u, " + std::to_string(e.key_length) + "u, " +
           std::to_string(e.first_hash) + "u, " + std::to_string(e.hash_count) + "u}";
  };
  const auto text = [](const std::string& s) { return cpp_literal(s); };
  std::string definitions;
  const std::string asset_displacements =
      array_or_empty("Displacement", "kAssetDisplacements", table.asset_displacements, displacement, definitions);
  const std::string assets = array_or_empty("AssetEntry", "kAssets", table.assets, entry, definitions);
  const std::string global_hashes =
      array_or_empty("std::string_view", "kGlobalScriptHashes", table.global_script_hashes, text, definitions);
  const std::string page_displacements =
      array_or_empty("Displacement", "kPageDisplacements", table.page_displacements, displacement, definitions);
  const std::string pages = array_or_empty("PageHashesEntry", "kPages", table.pages, page, definitions);
  const std::string page_hashes = array_or_empty("std::string_view", "kPageHashes", table.page_hashes, text, definitions);

  const std::string index = "// Generated by qv_generate_asset_table from the built page; do not edit.\n"
                            "#include <cstdint>\n"
                            "#include <string_view>\n\n"
                            "#include \"context/asset_table.hpp\"\n\n"
                            "extern \"C\" const std::uint8_t qv_asset_blob[];\n\n"
                            "namespace qv::context {\n"
                            "namespace {\n\n" +
                            definitions +
                            "\n}  // namespace\n\n"
                            "const AssetTable& embedded_assets() {\n"
                            "  static const AssetTable table{" +
                            hex(table.hash_key) + ",\n      std::span<const std::uint8_t>(qv_asset_blob, " +
                            std::to_string(table.blob.size()) + "u),\n      " + asset_displacements + ", " + assets +
                            ", " + global_hashes + ",\n      " + page_displacements + ", " + pages + ", " +
                            page_hashes +
                            "};\n"
                            "  return table;\n"
                            "}\n\n"
                            "}  // namespace qv::context\n";
  return write_file(folder / "asset_index.cpp", index);
}

}  // namespace qv::tools
