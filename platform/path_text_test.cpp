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
  EXPECT_TRUE(joinPath("art", "maps\\").trailingSeparator);
}

TEST(PathTextTest, DirectoryAndLeafOfAModelPath) {
  struct Case {
    const char* path;
    const char* directory;
    const char* leaf;
  };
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

}  // namespace

}  // namespace depcheck
