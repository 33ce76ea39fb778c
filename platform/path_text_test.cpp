/*
 * Checks the path functions on text alone: each test runs a table of inputs through them and
 * compares the spelling that comes out, so no file or folder named here has to exist. The joining
 * tests cover two routes to one answer, joinPath followed by pathString, and PathJoiner with its
 * ready-made prefix. Rows with a drive letter are compiled on Windows only, since elsewhere "C:"
 * is an ordinary name.
 */
#include "platform/path_text.h"

#include <gtest/gtest.h>

namespace depcheck {

namespace {

using platform::directoryPart;
using platform::joinPath;
using platform::leafPart;
using platform::pathString;

TEST(PathTextTest, JoinsAsWindowsDoes) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  };
  // With base "art", the first '..' of "..\..\x.mip" removes "art" and the second, finding nothing
  // left, is counted in parents, which gives "../x.mip". Under "/models" the surplus '..' are
  // dropped instead, because the path is absolute.
  const Case cases[] = {
      {"", "hull.mip", "hull.mip"},
      {"art", "textures\\hull.mip", "art/textures/hull.mip"},
      {"art/", "./maps//rock.mip", "art/maps/rock.mip"},
      {"art", "nonexist\\..\\x.mip", "art/x.mip"},  // '..' is text: nonexist need not exist
      {"art", "..\\..\\x.mip", "../x.mip"},
      {"../art", "..\\x.mip", "../x.mip"},
      {"/", "ship.vxm", "/ship.vxm"},
      {"/models", "..\\..\\..\\x.mip", "/x.mip"},  // nothing above the root
      {"art", "/dev/zero", "/dev/zero"},
      {"art", "\\shared\\x.mip", "/shared/x.mip"},
      {"", ".", "."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathString(joinPath(c.base, c.name)), c.joined) << c.base << " + " << c.name;
  }
  // pathString does not write a trailing separator, so the flag has to be checked on its own.
  EXPECT_TRUE(joinPath("art", "maps\\").trailingSeparator);
}

TEST(PathTextTest, DirectoryAndLeafOfAModelPath) {
  struct Case {
    const char* path;
    const char* directory;
    const char* leaf;
  };
  // Both functions cut the text without normalizing it: "art\sub" keeps its backslash, and a root
  // keeps the very separator it was written with.
  const Case cases[] = {
      {"ship.vxm", "", "ship.vxm"},
      {"art/ship.vxm", "art", "ship.vxm"},
      {"art\\sub\\ship.vxm", "art\\sub", "ship.vxm"},
      {"/ship.vxm", "/", "ship.vxm"},
      {"\\ship.vxm", "\\", "ship.vxm"},
      {"art/", "art", ""},
#ifdef _WIN32
      {"C:\\ship.vxm", "C:\\", "ship.vxm"},
      {"C:ship.vxm", "C:", "ship.vxm"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(leafPart(c.path), c.leaf) << c.path;
  }
}

// The paths the tool shows: from the start directory, as the walk resolves
// them, with the system's separator.
TEST(PathTextTest, ShownWithTheSystemsSeparator) {
  struct Case {
    const char* base;
    const char* name;
    const char* shown;  // with '/' for the system's separator
  };
  // Plain names such as "textures\hull.mip" take the prefix route; those with '..', an empty
  // component or a leading separator, and the empty name, fall back to joinPath.
  const Case cases[] = {
      {"", "hull.mip", "hull.mip"},
      {"art", "textures\\hull.mip", "art/textures/hull.mip"},
      {"./art/", "props/../tex\\a.mip", "art/tex/a.mip"},
      {"art\\sub", "..\\..\\..\\x.mip", "../x.mip"},
      {"/models", "x.mip", "/models/x.mip"},
      {"art", "\\\\server\\share\\x.mip", "//server/share/x.mip"},
      {"/", "tex\\a.mip", "/tex/a.mip"},
      {"../up/", "tex//a.mip", "../up/tex/a.mip"},
      {"art", "tex/", "art/tex"},
      {"", "", "."},
#ifdef _WIN32
      {"C:", "x.mip", "C:x.mip"},
      {"C:\\art", "x.mip", "C:/art/x.mip"},
      {"art", "D:x.mip", "D:x.mip"},
#endif
  };
  for (const Case& c : cases) {
    std::string shown = c.shown;
    for (char& ch : shown) {
      if (ch == '/') ch = platform::kSeparator;
    }
    const platform::PathJoiner joiner(c.base, platform::kSeparator);
    EXPECT_EQ(joiner.of(c.name), shown) << c.base << " + " << c.name;
    // Appended after what is there.
    std::string appended = "x";
    joiner.append(appended, c.name);
    EXPECT_EQ(appended, "x" + shown) << c.base << " + " << c.name;
  }
  // Only the separators change here; no component is dropped or resolved.
  EXPECT_EQ(platform::withSystemSeparators("a\\b/c"),
            std::string("a") + platform::kSeparator + "b" + platform::kSeparator + "c");
}

}  // namespace

}  // namespace depcheck
