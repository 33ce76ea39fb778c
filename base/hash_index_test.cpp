#include "base/hash_index.h"
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace depcheck {

namespace {

TEST(HashIndexTest, FoldedHashIgnoresAsciiCaseOnly) {
  // Every length up to a few words, and every byte value around the letters.
  for (size_t length = 0; length < 40; ++length) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string lower(length, 'q');
      std::string upper(length, 'Q');
      if (length > 0) {
        lower[length / 2] = static_cast<char>(byte);
        upper[length / 2] = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte);
      }
      ASSERT_EQ(foldedHash(lower), foldedHash(upper)) << length << " " << byte;
      ASSERT_TRUE(equalFolded(lower, upper)) << length << " " << byte;
    }
  }
  EXPECT_NE(foldedHash("\xC4"), foldedHash("\xE4"));  // not ASCII: not folded
  EXPECT_FALSE(equalFolded("\xC4", "\xE4"));
  EXPECT_NE(foldedHash("a"), foldedHash(std::string("a\0", 2)));
  EXPECT_NE(foldedHash("[@"), foldedHash("{`"));  // neighbours of the letters
  EXPECT_FALSE(equalFolded("[@", "{`"));
}

// Items erased from a crowded index leave every other item findable.
TEST(HashIndexTest, EraseKeepsProbeChainsIntact) {
  HashIndex index;
  const int kItems = 1000;
  // Few distinct hashes: long chains that wrap around the table.
  const auto hashOf = [](int item) { return static_cast<uint32_t>(item % 7) * 0x9E3779B9u; };
  for (int item = 0; item < kItems; ++item) index.insert(item, hashOf(item));
  for (int item = 0; item < kItems; item += 3) index.erase(item, hashOf(item));
  for (int item = 0; item < kItems; ++item) {
    const int32_t found =
        index.find(hashOf(item), [&](int32_t candidate) { return candidate == item; });
    EXPECT_EQ(found, item % 3 == 0 ? -1 : item) << item;
  }
  std::vector<int32_t> sharing;
  index.find(hashOf(1), [&](int32_t candidate) {
    sharing.push_back(candidate);
    return false;
  });
  std::vector<int32_t> expected;  // 1, 8, 15, ... but not the erased ones
  for (int item = 1; item < kItems; item += 7) {
    if (item % 3 != 0) expected.push_back(item);
  }
  std::sort(sharing.begin(), sharing.end());
  EXPECT_EQ(sharing, expected);
}

}  // namespace

}  // namespace depcheck
