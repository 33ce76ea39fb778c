#include "platform/folded_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace depcheck {

namespace platform {
namespace {

// The names that `name` matches in a listing of `names`, in the order given.
std::vector<std::string> matching(const std::vector<std::string>& names, std::string_view name) {
  FoldedListing listing;
  const auto nameAt = [&](int32_t i) -> std::string_view { return names[static_cast<size_t>(i)]; };
  listing.group(names.size(), nameAt);
  std::vector<std::string> found;
  for (const int32_t i : listing.matches(name, nameAt))
    found.push_back(names[static_cast<size_t>(i)]);
  return found;
}

TEST(FoldedListingTest, ExactSpellingFirstThenTheOthersInByteOrder) {
  const std::vector<std::string> names = {"b.png", "A.mip", "a.mip", "A.MIP", "a.mip.bak", "ab"};
  struct Case {
    std::string_view name;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"a.mip", {"a.mip", "A.MIP", "A.mip"}},
      {"A.mip", {"A.mip", "A.MIP", "a.mip"}},
      {"A.Mip", {"A.MIP", "A.mip", "a.mip"}},  // no exact spelling: byte order alone
      {"B.PNG", {"b.png"}},
      {"a.mip.BAK", {"a.mip.bak"}},
      {"a", {}},  // a prefix is no match
      {"a.mi", {}},
      {"", {}},
      {"c.png", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(matching(names, c.name), c.found) << c.name;
}

TEST(FoldedListingTest, OnlyAsciiLettersFold) {
  // "é" and "É" are other bytes, not other cases of one letter; '_' and '-'
  // are not cases of each other either.
  const std::vector<std::string> names = {"\xc3\xa9.mip", "\xc3\x89.mip", "a_b",
                                          "a-b",          "[x]",          "{x}"};
  EXPECT_EQ(matching(names, "\xc3\xa9.mip"), std::vector<std::string>{"\xc3\xa9.mip"});
  EXPECT_EQ(matching(names, "\xc3\x89.MIP"), std::vector<std::string>{"\xc3\x89.mip"});
  EXPECT_EQ(matching(names, "A_B"), std::vector<std::string>{"a_b"});
  EXPECT_EQ(matching(names, "{X}"), std::vector<std::string>{"{x}"});
}

TEST(FoldedListingTest, EmptyListingAndRegrouping) {
  FoldedListing listing;
  const std::vector<std::string> names = {"x", "X"};
  const auto nameAt = [&](int32_t i) -> std::string_view { return names[static_cast<size_t>(i)]; };
  EXPECT_TRUE(listing.matches("x", nameAt).empty());
  listing.group(names.size(), nameAt);
  EXPECT_EQ(listing.matches("X", nameAt), (std::vector<int32_t>{1, 0}));
  // Grouped again with fewer names, or cleared, it forgets the old ones.
  listing.group(1, nameAt);
  EXPECT_EQ(listing.matches("X", nameAt), (std::vector<int32_t>{0}));
  listing.clear();
  EXPECT_TRUE(listing.matches("x", nameAt).empty());
}

TEST(FoldedListingTest, ManyNamesEachFoundWithItsOtherCases) {
  // Numbered names in two spellings each, listed in no order: every name
  // finds exactly its own two, whatever the hash table had to grow through.
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    const std::string stem = "tex" + std::to_string((i * 7919) % 5000);
    names.push_back(stem + ".mip");
    names.push_back(stem + ".MIP");
  }
  FoldedListing listing;
  const auto nameAt = [&](int32_t i) -> std::string_view { return names[static_cast<size_t>(i)]; };
  listing.group(names.size(), nameAt);
  for (int i = 0; i < 5000; ++i) {
    const std::string lower = "tex" + std::to_string(i) + ".mip";
    const std::vector<int32_t> found = listing.matches(lower, nameAt);
    ASSERT_EQ(found.size(), 2u) << lower;
    EXPECT_EQ(names[static_cast<size_t>(found[0])], lower);
    EXPECT_EQ(names[static_cast<size_t>(found[1])], "tex" + std::to_string(i) + ".MIP");
  }
}

// Grouped in steps as a listing comes in, from a guess too small (the
// table grows between steps, with groups of several spellings whose names
// came in different steps), the answers are those of grouping them at once.
TEST(FoldedListingTest, GroupedInStepsAsAtOnce) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("t" + std::to_string((i * 7919) % 3000) + ".mip");
  for (int i = 0; i < 3000; i += 3) names.push_back("T" + std::to_string(i) + ".MIP");
  for (int i = 0; i < 3000; i += 9) names.push_back("t" + std::to_string(i) + ".Mip");
  const auto nameAt = [&](int32_t i) -> std::string_view { return names[static_cast<size_t>(i)]; };
  FoldedListing whole;
  whole.group(names.size(), nameAt);
  for (const size_t guess : {size_t{0}, size_t{10}, names.size()}) {
    FoldedListing steps;
    steps.start(guess);
    for (size_t from = 0; from < names.size(); from += 77) {
      steps.add(from, std::min(names.size(), from + 77), nameAt);
    }
    steps.finish(nameAt);
    EXPECT_EQ(steps.added(), names.size());
    for (int i = 0; i < 3000; ++i) {
      for (const std::string& name :
           {"t" + std::to_string(i) + ".mip", "T" + std::to_string(i) + ".MIP"}) {
        EXPECT_EQ(steps.matches(name, nameAt), whole.matches(name, nameAt)) << name << " " << guess;
      }
    }
    EXPECT_TRUE(steps.matches("t3000.mip", nameAt).empty());
  }
}

}  // namespace
}  // namespace platform

}  // namespace depcheck
