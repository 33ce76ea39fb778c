/*
 * Checks globMatches through its public call alone, so folding, splitting into components and
 * wildcard matching are exercised together. Two tests walk tables of pattern, path and expected
 * result; the third builds long inputs in code. The tests share no state and can run in any order.
 */
#include "depcheck/glob_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GlobPattern, WindowsRules) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"hull.mip", "hull.mip", true},
      {"hull.mip", "Hull.MIP", true},
      {"HULL.mip", "hull.mip", true},
      {"hull.mip", "hull.mi", false},
      {"hull.mip", "textures/hull.mip", false},
      {"*.mip", "hull.mip", true},
      {"*.mip", "textures/hull.mip", false},  // '*' stays inside one folder
      {"*", "hull.mip", true},
      {"*", "a/b", false},
      {"h*l.mip", "hull.mip", true},
      {"h*l*.mip", "hall.old.mip", true},
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
      {"?ull.mip", "hull.mip", true},
      {"?ull.mip", "ull.mip", false},
      {"textures/?", "textures/a", true},
      {"a?b", "a/b", false},  // '?' is never a separator
      {"textures\\*.mip", "textures/hull.mip", true},
      {"textures/*.mip", "Textures\\Hull.mip", true},
      {"textures//*.mip", "textures/hull.mip", true},
      {"**", "hull.mip", true},
      {"**", "a/b/c/hull.mip", true},
      {"**/*.mip", "hull.mip", true},
      {"**/*.mip", "a/b/hull.mip", true},
      {"**/*.mip", "a/b/hull.srb", false},
      {"art/**/*.mip", "art/hull.mip", true},
      {"art/**/*.mip", "art/x/y/hull.mip", true},
      {"art/**/*.mip", "other/art/hull.mip", false},
      {"art/**", "art/x/y/hull.mip", true},
      {"art/**", "artwork/hull.mip", false},
      {"**/cache/**", "a/cache/b/c.mip", true},
      {"**/cache/**", "a/cached/c.mip", false},
      {"legacy/*/*.vxm", "legacy/a/b.vxm", true},
      {"legacy/*/*.vxm", "legacy/b.vxm", false},
      {"", "hull.mip", false},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.path), c.matches)
        << "pattern '" << c.pattern << "', path '" << c.path << "'";
  }
}

// A pattern's '*' and '?' are wildcards even where the name holds the same
// character: they match it as they match any other.
TEST(GlobPattern, WildcardsMatchNamesThatHoldThem) {
  struct Case {
    // Printed first on a failure, since the rows differ by little more than their stars.
    const char* label;
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"star after a literal", "x/s*", "x/s*t.mip", true},
      {"star alone", "*", "*", true},
      {"star over a star and more", "*", "a*b.mip", true},
      {"star before the name's star", "s*t.mip", "s*t.mip", true},
      {"star over several of the name's stars", "a*z", "a**b*z", true},
      {"question mark over a star", "s?t.mip", "s*t.mip", true},
      {"question mark over a question mark", "?", "?", true},
      {"star still needs the rest", "s*x", "s*t.mip", false},
      {"the name's star is no wildcard", "s*t.mip", "s*", false},
      {"a literal name with a star", "s*t.mip", "sat.mip", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.path), c.matches)
        << c.label << ": pattern '" << c.pattern << "', path '" << c.path << "'";
  }
}

// Patterns with many stars against long names that almost match: each must
// come back at once (a matcher that tries every split of the stars would not
// finish).
TEST(GlobPattern, ManyStarsStayCheap) {
  // One component without a separator, so componentMatches gets the whole length at once.
  const std::string as(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  // The 62 pattern characters against 4000 name characters bound the work at about 248,000 steps.
  EXPECT_FALSE(globMatches(pattern + "*b", as));
  EXPECT_TRUE(globMatches(pattern + "*", as));
  EXPECT_TRUE(globMatches(pattern + "*b", as + "b"));
  // '**' leaves every position reachable, so the long component is tried against 'x', 'y' and the
  // run of 'a'.
  EXPECT_FALSE(globMatches("**/" + pattern + "*b", "x/y/" + as));
  const std::string stars(2000, '*');
  // Only a component of exactly two stars spans folders; 2000 of them act as a single '*'.
  EXPECT_TRUE(globMatches(stars, as));
  EXPECT_FALSE(globMatches(stars + "b", as));
}

}  // namespace
