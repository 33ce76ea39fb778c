#include "base/text_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace depcheck {

namespace {

// Texts kept stay where they are and as they were while many more are
// kept (across blocks, and one bigger than a block), and after their
// blocks are taken in by others that go on keeping texts.
TEST(TextBlocksTest, KeptTextsStayPutAcrossBlocksAndOwners) {
  std::vector<std::string> originals;
  std::vector<std::string_view> kept;
  TextBlocks first;
  const auto keepIn = [&](TextBlocks& blocks, std::string text) {
    kept.push_back(blocks.keep(text));
    originals.push_back(std::move(text));
  };
  for (int i = 0; i < 20000; ++i) keepIn(first, "textures/t" + std::to_string(i) + ".mip");
  keepIn(first, std::string(TextBlocks::kBlock + 3, 'x'));
  keepIn(first, "after the big one");
  EXPECT_TRUE(first.keep("").empty());
  TextBlocks second;
  keepIn(second, "in the second");
  second.adopt(std::move(first));
  for (int i = 0; i < 5000; ++i) keepIn(second, "models/m" + std::to_string(i) + ".vxm");
  TextBlocks third(std::move(second));
  keepIn(third, "in the third");
  ASSERT_EQ(kept.size(), originals.size());
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i], originals[i]) << i;
}

}  // namespace

}  // namespace depcheck
