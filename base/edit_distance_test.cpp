#include "base/edit_distance.h"

#include <gtest/gtest.h>

#include <string>

namespace depcheck {

namespace {

TEST(EditDistanceTest, CountsEveryKindOfEdit) {
  struct Case {
    std::string a;
    std::string b;
    int atMost;
    int distance;
  };
  const Case cases[] = {
      {"", "", 2, 0},
      {"fail", "fail", 2, 0},
      {"", "ab", 2, 2},
      {"ab", "", 2, 2},
      {"fail-on-mising", "fail-on-missing", 2, 1},    // inserted
      {"fail-on-misssing", "fail-on-missing", 2, 1},  // removed
      {"formet", "format", 2, 1},                     // replaced
      {"fial", "fail", 2, 1},                         // two neighbours swapped
      {"jsno", "json", 2, 1},
      {"ab", "ba", 2, 1},
      {"abc", "ca", 3, 3},  // a swapped pair is not edited again
      {"verbsoe", "verbose", 2, 1},
      {"vrebsoe", "verbose", 2, 2},
      {"kitten", "sitting", 3, 3},
      // Past the bound the count stops at one more.
      {"kitten", "sitting", 2, 3},
      {"a", "abcdef", 2, 3},
      {"bogus", "output", 2, 3},
      {"bogus", "output", 0, 1},
      // Bytes as they are: no folding.
      {"Json", "json", 2, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b, c.atMost), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(editDistance(c.b, c.a, c.atMost), c.distance) << c.b << " / " << c.a;
  }
}

}  // namespace

}  // namespace depcheck
