/*
 * Pins down the glob matcher at three levels: single matches, the set built from many patterns,
 * and how much of that set a path touches. The first tests hold globMatches to answers written out
 * in tables. Two of the GlobSet tests then use globMatches as the reference, so a wrong rule there
 * would show in the tables and not in the comparisons. The last test counts candidates, since a
 * set that tried every glob would still give correct answers.
 */
#include "audit/glob_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace depcheck {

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
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.pattern, c.path), c.matches)
        << "pattern '" << c.pattern << "', path '" << c.path << "'";
  }
}

// A pattern's '*' and '?' are wildcards even where the name holds the same
// character: they match it as they match any other.
TEST(GlobPattern, WildcardsMatchNamesThatHoldThem) {
  struct Case {
    const char* label;
    const char* pattern;
    const char* path;
    bool matches;
  };
  // For 's*t.mip' against the name 's*', the pattern's star takes the name's star, the name runs
  // out, and 't.mip' is still unmatched, so the result is false. Swapping pattern and path would
  // change the answer, as only the pattern's characters act as wildcards.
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
  // The pattern built below is 60 characters long and needs at least 30 letters 'a', far fewer
  // than the name has, so failure is only certain once the last star has run to the end of the
  // name.
  const std::string as(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  EXPECT_FALSE(globMatches(pattern + "*b", as));
  EXPECT_TRUE(globMatches(pattern + "*", as));
  // The first 30 stars match nothing, the last one takes the remaining 3970 letters, and 'b' meets
  // the final character.
  EXPECT_TRUE(globMatches(pattern + "*b", as + "b"));
  // '**' can stop before any of the three names, so the costly component is tried against 'x', 'y'
  // and the long name in turn.
  EXPECT_FALSE(globMatches("**/" + pattern + "*b", "x/y/" + as));
  // Only a component that is exactly '**' crosses folders. A run of 2000 stars is an ordinary
  // component in which each star replaces the one before as the place to resume from.
  const std::string stars(2000, '*');
  EXPECT_TRUE(globMatches(stars, as));
  EXPECT_FALSE(globMatches(stars + "b", as));
}

// A set matches a path exactly when one of its patterns does, whatever
// index the pattern went into.
TEST(GlobSet, MatchesAsItsPatternsDo) {
  const std::vector<std::string> patterns = {"hull.mip",
                                             "Textures\\Hull.MIP",
                                             "textures//x.mip/",
                                             "*.mip",
                                             "h*l.mip",
                                             "?ull.srb",
                                             "a?b",
                                             "**",
                                             "**/*.mip",
                                             "**/cache/**",
                                             "art/**",
                                             "art/**/*.mip",
                                             "legacy/*/*.vxm",
                                             "legacy/old.*",
                                             "ui/*",
                                             "ui/icons/*.",
                                             "x/y*",
                                             "deep/a/b/c/*.vxm",
                                             "",
                                             "*.MIP/**",
                                             "s*t.mip",
                                             "*a*a*a*b",
                                             "**/**/z.srb",
                                             "e?t/*.?r?"};
  const std::vector<std::string> paths = {"hull.mip",
                                          "Hull.MIP",
                                          "textures/hull.mip",
                                          "textures\\x.mip",
                                          "a/b",
                                          "a.b",
                                          "axb",
                                          "hull.srb",
                                          "art",
                                          "art/hull.mip",
                                          "art/x/y/hull.mip",
                                          "artwork/hull.mip",
                                          "a/cache/b/c.mip",
                                          "legacy/a/b.vxm",
                                          "legacy/b.vxm",
                                          "legacy/old.srb",
                                          "ui/icons",
                                          "ui/icons/a.",
                                          "ui/icons/a",
                                          "x/yes",
                                          "deep/a/b/c/d.vxm",
                                          "deep/a/b/d.vxm",
                                          "q.mip/r",
                                          "s*t.mip",
                                          "a/b/c/z.srb",
                                          "z.srb",
                                          "ext/a.srb",
                                          "ext/a.srbx",
                                          "noextension",
                                          "dot."};
  // One pattern per set, so no other pattern can hide one that was filed where its paths never
  // look.
  for (const std::string& pattern : patterns) {
    const std::vector<std::string> one{pattern};
    const GlobSet set(one);
    for (const std::string& path : paths) {
      EXPECT_EQ(set.matches(path), globMatches(pattern, path))
          << "pattern '" << pattern << "', path '" << path << "'";
    }
  }
  // Without '**' and the patterns that match nearly everything, then with all.
  for (size_t first : {size_t{0}, size_t{8}}) {
    std::vector<std::string> some(patterns.begin() + static_cast<std::ptrdiff_t>(first),
                                  patterns.end());
    some.erase(std::remove(some.begin(), some.end(), std::string("**")), some.end());
    const GlobSet set(some);
    for (const std::string& path : paths) {
      bool any = false;
      for (const std::string& pattern : some) any = any || globMatches(pattern, path);
      EXPECT_EQ(set.matches(path), any) << "path '" << path << "'";
    }
  }
}

// The set names the patterns that match a path, by their places in the
// list: each that matches alone, once, a pattern given twice at each place.
TEST(GlobSet, NamesThePatternsThatMatch) {
  std::vector<std::string> patterns = {"a.vxm",    "A.VXM", "*.vxm", "levels/**", "levels\\*.vxm",
                                       "**/b.?xm", "x.mip", "a.vxm", "*.vxm"};
  const std::vector<std::string> paths = {"a.vxm", "levels/b.vxm", "levels/x/b.vxm", "x.mip",
                                          "c.srb"};
  const GlobSet set(patterns);
  for (const std::string& path : paths) {
    std::vector<size_t> want;
    for (size_t i = 0; i < patterns.size(); ++i) {
      // Places are gathered in ascending order, which the sorted result below is compared with.
      if (globMatches(patterns[i], path)) want.push_back(i);
    }
    std::vector<size_t> got = set.matching(path);
    // For 'a.vxm' the set returns the exact places 0, 1, 7 first and then the globs 2, 8, so the
    // order differs from the list's until sorted.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << path;
  }
  // A fixed count, independent of globMatches: three exact spellings and '*.vxm' twice.
  EXPECT_EQ(set.matching("a.vxm").size(), 5u);
  EXPECT_TRUE(set.matching("c.srb").empty());
}

// 20,000 kept paths and 20,000 globs: a path is matched against the few
// globs that share its leading folder or its extension, and those that
// start with a wildcard and end in '**' (scanning every pattern for every
// file took 315 s over 77,000 files).
TEST(GlobSet, APathMeetsOnlyThePatternsThatMayMatchIt) {
  std::vector<std::string> patterns;
  for (int i = 0; i < 10000; ++i) {
    patterns.push_back("kept/f" + std::to_string(i) + ".mip");
    // Normalises to 'textures/f0.mip' and so on, which makes it an exact path that adds no folder
    // node.
    patterns.push_back("Textures\\F" + std::to_string(i) + ".MIP");
    patterns.push_back("level" + std::to_string(i) + "/**");
    patterns.push_back("**/*.e" + std::to_string(i));
  }
  // It starts with a wildcard and ends in '**', so it sits at the root without an extension and is
  // a candidate for every path. That is why no count below is 0.
  patterns.push_back("**/cache/**");
  const GlobSet set(patterns);
  struct Case {
    const char* path;
    bool matches;
    size_t candidates;
  };
  const Case cases[] = {
      {"kept/f9999.mip", true, 1},   {"textures/f17.mip", true, 1}, {"TEXTURES/F17.mip", true, 1},
      {"kept/f10000.mip", false, 1}, {"level5/a/b.mip", true, 2},   {"level5", true, 2},
      {"a/b/c.e77", true, 2},        {"a/cache/c.srb", true, 1},    {"other/x.mip", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.matches(c.path), c.matches) << c.path;
    // Exact hits are not counted, so 'kept/f9999.mip' shows 1 although matches() returns before
    // trying a glob.
    EXPECT_EQ(set.candidatesFor(c.path), c.candidates) << c.path;
  }
}

}  // namespace

}  // namespace depcheck
