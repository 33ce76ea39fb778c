/*
 * Checks PathResolver against a temporary tree whose names differ in letter case. The fixture
 * writes the tree before the resolver lists anything, and gtest builds a fresh fixture for each
 * test, so no listing carries over. Paths into the tree start with the root as TempDir gives it,
 * so folding is put to work on what follows.
 */
#include "platform/path_resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace {

using platform::PathResolver;

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("Textures/Hull.MIP", "x");
    dir_.write("Textures/rim.mip", "x");
    dir_.write("Textures/Deep/Er/Bolt.srb", "x");
    // This pair and the Both/BOTH one below differ only in case, which takes a case-sensitive file
    // system: elsewhere each pair would be one file.
    dir_.write("wheel.vxm", "x");
    dir_.write("WHEEL.VXM", "x");
    dir_.write("Both.vxm", "x");
    dir_.write("BOTH.vxm", "x");
    dir_.makeDirectory("Ship.MIP");
    dir_.makeDirectory("Sub/Models");
    root_ = dir_.path().string();
  }

  TempDir dir_;
  std::string root_;
  PathResolver resolver_;
};

TEST_F(PathResolverTest, ResolvesLikeWindows) {
  struct Case {
    const char* path;
    PathResolver::Kind kind;
    const char* expected;  // relative to the root; null: not found
  };
  const auto file = PathResolver::Kind::kFile;
  const auto directory = PathResolver::Kind::kDirectory;
  const Case cases[] = {
      {"Textures/Hull.MIP", file, "Textures/Hull.MIP"},
      {"textures\\hull.mip", file, "Textures/Hull.MIP"},
      {"TEXTURES/DEEP/er/bolt.SRB", file, "Textures/Deep/Er/Bolt.srb"},
      {"textures//./rim.mip", file, "Textures/rim.mip"},
      {"sub/models/../../textures/hull.mip", file, "Textures/Hull.MIP"},
      {"sub\\..\\wheel.vxm", file, "wheel.vxm"},
      {"Wheel.Vxm", file, "WHEEL.VXM"},  // two folded matches: the smallest spelling
      {"WHEEL.VXM", file, "WHEEL.VXM"},  // an exact match comes first
      {"wheel.vxm", file, "wheel.vxm"},
      {"both.VXM", file, "BOTH.vxm"},
      {"ship.mip", file, nullptr},  // only a directory matches
      {"ship.mip", directory, "Ship.MIP"},
      {"textures", file, nullptr},
      {"textures/", file, nullptr},
      {"textures/hull.mip/", file, nullptr},
      {"textures/.", file, nullptr},
      {"sub/models", directory, "Sub/Models"},
      {"missing.mip", file, nullptr},
      {"missing/hull.mip", file, nullptr},
      {"hull.mip/textures", file, nullptr},
      {"", file, nullptr},
  };
  // One resolver serves all cases, so later ones use listings kept from earlier ones. With the
  // root put in front, the empty path arrives as the root and a slash, and is refused as a file
  // for its trailing separator.
  for (const Case& c : cases) {
    std::string resolved;
    const bool found = resolver_.resolve(root_ + "/" + c.path, c.kind, resolved);
    if (c.expected == nullptr) {
      EXPECT_FALSE(found) << c.path << " gave " << resolved;
    } else {
      EXPECT_TRUE(found) << c.path;
      EXPECT_EQ(resolved, root_ + "/" + c.expected) << c.path;
    }
  }
}

// Folding is reported whether it was needed in the directory part alone, as in "textures/rim.mip",
// or in the name as well. listedAsFile also holds where readdir gives no type, since the lookup
// then fills it in with stat.
TEST_F(PathResolverTest, TellsWhenOnlyFoldingFoundTheName) {
  std::string resolved;
  PathResolver::Details details;
  ASSERT_TRUE(resolver_.resolve(root_ + "/Textures/rim.mip", PathResolver::Kind::kFile, resolved,
                                &details));
  EXPECT_FALSE(details.caseFolded);
  EXPECT_TRUE(details.listedAsFile);
  ASSERT_TRUE(resolver_.resolve(root_ + "/textures/rim.mip", PathResolver::Kind::kFile, resolved,
                                &details));
  EXPECT_TRUE(details.caseFolded);
  ASSERT_TRUE(resolver_.resolve(root_ + "/TEXTURES/RIM.MIP", PathResolver::Kind::kFile, resolved,
                                &details));
  EXPECT_TRUE(details.caseFolded);
}

TEST_F(PathResolverTest, ParentOfTheRootIsTheRoot) {
  std::string resolved;
  // The last component is "..", so this takes the full walk, which starts at "/" and stays there.
  ASSERT_TRUE(resolver_.resolve("/..", PathResolver::Kind::kDirectory, resolved));
  EXPECT_EQ(resolved, "/");
}

TEST_F(PathResolverTest, CreationReusesAnExistingSpelling) {
  std::string resolved;
  ASSERT_TRUE(resolver_.resolveForCreation(root_ + "/TEXTURES/hull.mip", resolved));
  EXPECT_EQ(resolved, root_ + "/Textures/Hull.MIP");
  ASSERT_TRUE(resolver_.resolveForCreation(root_ + "/textures/New.wob", resolved));
  EXPECT_EQ(resolved, root_ + "/Textures/New.wob");
  EXPECT_FALSE(resolver_.resolveForCreation(root_ + "/nowhere/New.wob", resolved));
  EXPECT_FALSE(resolver_.resolveForCreation(root_ + "/textures/", resolved));

  // New.wob is never written to disk: the lookup after this succeeds only because the name was
  // added to the kept listing as a file.
  resolver_.noteCreated(root_ + "/Textures/New.wob");
  ASSERT_TRUE(resolver_.resolve(root_ + "/textures/new.WOB", PathResolver::Kind::kFile, resolved));
  EXPECT_EQ(resolved, root_ + "/Textures/New.wob");
}

TEST_F(PathResolverTest, ListsEachDirectoryOnce) {
  TempDir big;
  for (int i = 0; i < 2000; ++i) big.write("Tex" + std::to_string(i) + ".MIP", "");
  const std::string root = big.path().string();
  std::string resolved;
  // Resolving the root first lists the directories above it but not the root itself, so the count
  // below covers just that one listing.
  ASSERT_TRUE(resolver_.resolve(root, PathResolver::Kind::kDirectory, resolved));
  const int before = resolver_.listingsRead();
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(resolver_.resolve(root + "/tex" + std::to_string(i) + ".mip",
                                  PathResolver::Kind::kFile, resolved));
  }
  // One past the last name, Tex1999: a miss must not list the directory again either.
  EXPECT_FALSE(resolver_.resolve(root + "/tex2000.mip", PathResolver::Kind::kFile, resolved));
  EXPECT_EQ(resolver_.listingsRead() - before, 1);
}

}  // namespace
