/*
 * Checks that arrange_keys finds a perfect hash for path-like keys and that a table from
 * build_asset_table finds each stored key and nothing else. Each key's slot is recomputed with
 * hash_key_text and perfect_hash_slot, the way a lookup would do it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "asset_table/asset_table_builder.hpp"
#include "context/asset_table.hpp"
#include "context/perfect_hash.hpp"

namespace {

std::vector<std::string> keys_of_size(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back("/docs/page-" + std::to_string(i * 7919 % 100003) + ".html");
  return keys;
}

TEST(PerfectHash, EveryKeyLandsOnItsOwnSlotWhateverTheTableSize) {
  for (std::size_t count : {1u, 2u, 5u, 6u, 64u, 319u, 1000u}) {
    const std::vector<std::string> keys = keys_of_size(count);
    std::optional<qv::tools::PerfectHash> arranged;
    std::uint64_t hash_key = 0;
    while (!arranged && hash_key < 100) arranged = qv::tools::arrange_keys(keys, ++hash_key);
    ASSERT_TRUE(arranged) << count << " keys";
    // There is one displacement for every five keys, rounded up: 6 keys give 2, and 1 key gives 1.
    EXPECT_EQ(arranged->displacements.size(), (count + 4) / 5) << count << " keys";
    // The set size equals the key count only if no two keys share a slot.
    EXPECT_EQ(std::set(arranged->slots.begin(), arranged->slots.end()).size(), count) << "slots shared";
    for (std::size_t i = 0; i < count; ++i) {
      const auto hash = qv::context::hash_key_text(hash_key, keys[i]);
      ASSERT_EQ(qv::context::perfect_hash_slot(hash, arranged->displacements, count), arranged->slots[i]) << keys[i];
    }
  }
}

TEST(PerfectHash, ABuiltTableFindsEveryKeyAndNothingElse) {
  for (std::size_t count : {0u, 1u, 6u, 200u}) {
    std::vector<qv::tools::WebFile> files;
    for (const std::string& key : keys_of_size(count)) files.push_back({key, "content of " + key});
    auto built = qv::tools::build_asset_table(files);
    ASSERT_TRUE(built) << built.error();
    const qv::context::AssetTable table = built->view();
    ASSERT_EQ(table.assets.size(), count);
    for (const auto& file : files) EXPECT_EQ(qv::context::find_asset(table, file.key), file.bytes) << file.key;
    // These near misses must all be absent: the empty key, the root, a shorter extension,
    // different case and a trailing slash.
    for (const char* absent : {"", "/", "/docs/page-1.htm", "/DOCS/page-0.html", "/docs/page-0.html/"}) {
      EXPECT_FALSE(qv::context::find_entry(table, absent)) << absent;
    }
  }
}

}  // namespace
