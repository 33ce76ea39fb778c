#include "base/chunked_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depcheck {

namespace {

// Against a std::vector doing the same: growing past chunk edges one at a
// time and many at once, shrinking back across them, and the elements past
// the first chunk staying where they are while it grows.
TEST(ChunkedVectorTest, ActsAsAVectorWhoseElementsNeverMove) {
  constexpr size_t kChunk = ChunkedVector<std::string>::kChunk;
  ChunkedVector<std::string> chunked;
  std::vector<std::string> plain;
  const auto same = [&](const char* step) {
    ASSERT_EQ(chunked.size(), plain.size()) << step;
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(chunked[i], plain[i]) << step << " " << i;
    size_t visited = 0;
    for (const std::string& value : chunked) ASSERT_EQ(value, plain[visited++]) << step;
    EXPECT_EQ(visited, plain.size()) << step;
  };
  for (size_t i = 0; i < kChunk + 1; ++i) {
    chunked.push_back("v" + std::to_string(i));
    plain.push_back("v" + std::to_string(i));
  }
  same("one at a time past a chunk");
  const std::string* edge = &chunked[kChunk];
  chunked.resize(3 * kChunk + 5, "filled");
  plain.resize(3 * kChunk + 5, "filled");
  same("many at once");
  EXPECT_EQ(&chunked[kChunk], edge);
  chunked.resize(kChunk);
  plain.resize(kChunk);
  same("shrunk to a chunk's edge");
  chunked.resize(kChunk - 1);
  plain.resize(kChunk - 1);
  same("shrunk across it");
  chunked.emplace_back(3, 'x');
  plain.emplace_back(3, 'x');
  chunked.emplace_back("again");
  plain.emplace_back("again");
  same("grown again");
  chunked.clear();
  EXPECT_TRUE(chunked.empty());
  chunked.resize(2);
  EXPECT_EQ(chunked.size(), 2u);
  EXPECT_EQ(chunked[1], "");
}

}  // namespace

}  // namespace depcheck
