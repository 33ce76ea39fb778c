#include "depcheck/glob_pattern.h"

#include <gtest/gtest.h>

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

}  // namespace
