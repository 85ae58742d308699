#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

namespace qv::context {
namespace {

std::string_view blob_text(const AssetTable& table, std::uint64_t offset, std::uint64_t length) {
  if (offset > table.blob.size() || length > table.blob.size() - offset) return {};
  return {reinterpret_cast<const char*>(table.blob.data() + offset), static_cast<std::size_t>(length)};
}

// The slot where the key would be in a map of `entries`, or nothing for an empty map.
template <typename Entry>
const Entry* find_entry(const AssetTable& table, std::span<const Displacement> displacements,
                        std::span<const Entry> entries, std::string_view key) {
  if (entries.empty() || displacements.empty()) return nullptr;
  const Entry& entry = entries[perfect_hash_slot(hash_key_text(table.hash_key, key), displacements, entries.size())];
  return blob_text(table, entry.key_offset, entry.key_length) == key ? &entry : nullptr;
}

}  // namespace

std::string_view entry_key(const AssetTable& table, const AssetEntry& entry) {
  return blob_text(table, entry.key_offset, entry.key_length);
}

std::optional<std::span<const std::uint8_t>> find_compressed(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_entry(table, table.asset_displacements, table.assets, key);
  if (!entry) return std::nullopt;
  const std::string_view data = blob_text(table, entry->data_offset, entry->data_length);
  if (data.size() != entry->data_length) return std::nullopt;
  return std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

std::optional<std::string> find_asset(const AssetTable& table, std::string_view key) {
  const auto stream = find_compressed(table, key);
  if (!stream) return std::nullopt;
  return brotli_decode(*stream);
}

void all_assets(const AssetTable& table,
                const std::function<void(std::string_view key, std::optional<std::string> bytes)>& visit) {
  for (const AssetEntry& entry : table.assets) {
    const std::string_view data = blob_text(table, entry.data_offset, entry.data_length);
    std::optional<std::string> bytes;
    if (data.size() == entry.data_length) {
      bytes = brotli_decode(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    }
    visit(entry_key(table, entry), std::move(bytes));
  }
}

std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_key) {
  std::vector<std::string_view> hashes(table.global_script_hashes.begin(), table.global_script_hashes.end());
  if (const PageHashesEntry* page = find_entry(table, table.page_displacements, table.pages, page_key)) {
    if (page->first_hash <= table.page_hashes.size() && page->hash_count <= table.page_hashes.size() - page->first_hash) {
      const auto own = table.page_hashes.subspan(static_cast<std::size_t>(page->first_hash),
                                                 static_cast<std::size_t>(page->hash_count));
      hashes.insert(hashes.end(), own.begin(), own.end());
    }
  }
  return hashes;
}

std::optional<std::string> brotli_decode(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string output;
  output.resize(std::max<std::size_t>(stream.size(), 64));
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  while (true) {
    std::size_t available_out = output.size() - written;
    auto* next_out = reinterpret_cast<std::uint8_t*>(output.data() + written);
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = output.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the end of the stream
      output.resize(written);
      return output;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      output.resize(output.size() * 2);
      continue;
    }
    return std::nullopt;  // an error, or the stream ended early
  }
}

}  // namespace qv::context
