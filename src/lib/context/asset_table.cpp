/*
 * Looks keys up in the embedded asset map and page-hash map, and turns entries into key text, raw
 * streams or decoded bytes. Every offset and length read from an entry goes through blob_text,
 * which yields an empty view when the range falls outside the blob; callers catch that through a
 * size mismatch or a failed key comparison. A lookup hashes the key once, takes its single
 * candidate slot and compares the key text stored there. Decoding runs Brotli in one call into a
 * buffer sized from the recorded decoded length.
 */
#include "context/asset_table.hpp"

#include <brotli/decode.h>


namespace qv::context {
namespace {

// The offset is checked first so that the subtraction cannot wrap: with a blob of 100 bytes,
// offset 90 and length 20 fail and give an empty view.
std::string_view blob_text(const AssetTable& table, std::uint64_t offset, std::uint64_t length) {
  if (offset > table.blob.size() || length > table.blob.size() - offset) return {};
  return {reinterpret_cast<const char*>(table.blob.data() + offset), static_cast<std::size_t>(length)};
}

// The one slot where the key can be in a map, checked against the key stored there.
template <typename Entry>
const Entry* entry_of(const AssetTable& table, std::span<const Displacement> displacements,
                      std::span<const Entry> entries, std::string_view key) {
  // Both spans must be non-empty because perfect_hash_slot reduces the hash modulo each of their
  // sizes.
  if (entries.empty() || displacements.empty()) return nullptr;
  const Entry& entry = entries[perfect_hash_slot(hash_key_text(table.hash_key, key), displacements, entries.size())];
  // A key absent from the map still lands on some slot; only the comparison with the stored key
  // text rejects it.
  return blob_text(table, entry.key_offset, entry.key_length) == key ? &entry : nullptr;
}

}  // namespace

std::string_view entry_key(const AssetTable& table, const AssetEntry& entry) {
  return blob_text(table, entry.key_offset, entry.key_length);
}

const AssetEntry* find_entry(const AssetTable& table, std::string_view key) {
  return entry_of(table, table.asset_displacements, table.assets, key);
}

std::span<const std::uint8_t> entry_stream(const AssetTable& table, const AssetEntry& entry) {
  const std::string_view data = blob_text(table, entry.data_offset, entry.data_length);
  return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

std::optional<std::string> decode_entry(const AssetTable& table, const AssetEntry& entry) {
  const auto stream = entry_stream(table, entry);
  // An out-of-range entry comes back from blob_text as an empty view, so a nonzero recorded length
  // that no longer matches marks a bad offset or length.
  if (stream.size() != entry.data_length) return std::nullopt;
  std::string output(static_cast<std::size_t>(entry.decoded_length), '\0');
  // The decoder takes written as the buffer's capacity and sets it to the bytes it produced, so a
  // stream that decodes short fails the size check below.
  std::size_t written = output.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(stream.size(), stream.data(), &written, reinterpret_cast<std::uint8_t*>(output.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || written != output.size()) return std::nullopt;
  return output;
}

std::optional<std::string> find_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_entry(table, key);
  if (!entry) return std::nullopt;
  return decode_entry(table, *entry);
}

void all_assets(const AssetTable& table,
                const std::function<void(std::string_view key, std::optional<std::string> bytes)>& visit) {
  for (const AssetEntry& entry : table.assets) visit(entry_key(table, entry), decode_entry(table, entry));
}

std::vector<std::string_view> page_script_hashes(const AssetTable& table, std::string_view page_key) {
  // The global hashes come first and the page's own follow; an unknown page key yields the global
  // ones alone.
  std::vector<std::string_view> hashes(table.global_script_hashes.begin(), table.global_script_hashes.end());
  if (const PageHashesEntry* page = entry_of(table, table.page_displacements, table.pages, page_key)) {
    // This is the same wrap-proof range check as in blob_text; a run that lies outside page_hashes
    // is skipped, and the page then gets only the global hashes.
    if (page->first_hash <= table.page_hashes.size() && page->hash_count <= table.page_hashes.size() - page->first_hash) {
      const auto own = table.page_hashes.subspan(static_cast<std::size_t>(page->first_hash),
                                                 static_cast<std::size_t>(page->hash_count));
      hashes.insert(hashes.end(), own.begin(), own.end());
    }
  }
  return hashes;
}

}  // namespace qv::context
