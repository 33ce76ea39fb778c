/*
 * Checks the exact report text, with and without `missingOnly`, and the escaping of names.
 */
#include "depcheck/report.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportTest, OneLinePerSlot) {
  NameList names;
  names.addName("C:\\Art\\Ship.VXM");
  names.addName("hull.mip");
  names.addName("wheel.vxm");
  names.at(0)->existence = 1;
  names.at(1)->existence = 1;
  names.at(2)->existence = 0;
  // The first name was added in capitals, yet is expected in lower case: the list, not the report,
  // folds it.
  EXPECT_EQ(writeReport(names),
            "File 'c:\\art\\ship.vxm' exists\n"
            "File 'hull.mip' exists\n"
            "File 'wheel.vxm' DOES NOT EXIST!\n");
  EXPECT_EQ(writeReport(names, true), "File 'wheel.vxm' DOES NOT EXIST!\n");
}

TEST(ReportTest, ControlBytesCannotForgeLines) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Newline 0x0A becomes the four characters `\x0a`; bytes from 0x80 up and backslashes stay as
  // they are.
  const Case cases[] = {
      {"fake.mip' exists\nFile 'x.mip", "fake.mip' exists\\x0aFile 'x.mip"},
      {std::string("a\x01\x1f\x7f\r\tb"), "a\\x01\\x1f\\x7f\\x0d\\x09b"},
      {"caf\xC3\xA9 \xFF.mip", "caf\xC3\xA9 \xFF.mip"},
      {"back\\slash ~", "back\\slash ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeName(c.name), c.shown) << c.shown;
}

}  // namespace
