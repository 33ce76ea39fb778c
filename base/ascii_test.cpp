#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace depcheck {

namespace {

struct FoldCase {
  const char* a;
  const char* b;
  bool equal;
};

// Names of every length around the word size, with the difference or the
// case change in the first word, the last whole word and the tail. Only
// 'A'..'Z' fold: the bytes next to them in the table ('@', '[', '`', '{')
// and bytes above 0x7F stay what they are.
TEST(AsciiTest, EqualFoldedFoldsOnlyLatinLetters) {
  const FoldCase cases[] = {
      {"", "", true},
      {"a", "A", true},
      {"hull.mi", "HULL.MI", true},
      {"hull.mip", "HULL.MIP", true},
      {"hull.mipx", "hull.mipX", true},
      {"textures/hull.mip", "TEXTURES\\hull.mip", false},
      {"textures/HULL.mip", "textures/hull.MIP", true},
      {"abcdefgh12345678z", "ABCDEFGH12345678Z", true},
      {"abcdefgh12345678z", "abcdefgh12345679z", false},
      {"abcdefgh12345678z", "abcdefgh12345678y", false},
      {"abcdefg", "abcdefgh", false},
      {"@[`{@[`{@", "`{@[`{@[`", false},
      {"@@@@@@@@", "````````", false},
      {"[[[[[[[[", "{{{{{{{{", false},
      {"\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1", "\xE1\xE1\xE1\xE1\xE1\xE1\xE1\xE1", false},
      {"\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1", "\xC1\xC1\xC1\xC1\xC1\xC1\xC1\xC1", true},
      {"zzzzzzzzZ", "ZZZZZZZZz", true},
  };
  for (const FoldCase& c : cases) {
    EXPECT_EQ(equalFolded(c.a, c.b), c.equal) << "'" << c.a << "' and '" << c.b << "'";
    EXPECT_EQ(equalFolded(c.b, c.a), c.equal) << "'" << c.b << "' and '" << c.a << "'";
    if (c.equal) {
      EXPECT_EQ(foldedHash(c.a), foldedHash(c.b)) << c.a;
    }
  }
}

// Every byte against every byte, in each place of a word and in the tail.
TEST(AsciiTest, EqualFoldedAgreesWithByteByByteFolding) {
  const auto fold = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  for (size_t at : {size_t{0}, size_t{5}, size_t{7}, size_t{8}, size_t{10}}) {
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        std::string a(11, 'k');
        std::string b(11, 'k');
        a[at] = static_cast<char>(x);
        b[at] = static_cast<char>(y);
        ASSERT_EQ(equalFolded(a, b), fold(x) == fold(y)) << at << ": " << x << " " << y;
      }
    }
  }
}

// A text's hash and its folded comparison are those of its own bytes,
// whatever lies around it: every length up to three words, each text a
// view into two buffers that differ everywhere else; and a change of any
// of its bytes changes the hash and the comparison.
TEST(AsciiTest, FoldedHashAndCompareReadOnlyTheTextsOwnBytes) {
  const std::string text = "tex_0000123.mipABCDEFGHI";
  for (size_t size = 0; size <= text.size(); ++size) {
    const std::string one = "xxxxxxxx" + text.substr(0, size) + "yyyyyyyy";
    const std::string other = "\x01\x02\x03" + text.substr(0, size) + "\xFF";
    const std::string_view inOne(one.data() + 8, size);
    const std::string_view inOther(other.data() + 3, size);
    EXPECT_EQ(foldedHash(inOne), foldedHash(inOther)) << size;
    EXPECT_EQ(foldedHash(inOne), foldedHash(std::string(text.substr(0, size)))) << size;
    EXPECT_TRUE(equalFolded(inOne, inOther)) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string changed = text.substr(0, size);
      changed[at] = '#';
      EXPECT_NE(foldedHash(inOne), foldedHash(changed)) << size << " " << at;
      EXPECT_FALSE(equalFolded(inOne, changed)) << size << " " << at;
      EXPECT_FALSE(equalFolded(changed, inOther)) << size << " " << at;
    }
  }
}

}  // namespace

}  // namespace depcheck
