/*
 * Compares the report of a three-name list with its exact text, both whole and with missing files
 * only, and checks the escaping of names on its own through escapeName.
 */
#include "depcheck/text_report.h"

#include <gtest/gtest.h>

#include "depcheck/report_format.h"

namespace {

std::string render(const Check& check, bool missingOnly = false) {
  ReportOutput out;
  ReportOptions options;
  options.missingOnly = missingOnly;
  renderTextReport(check, options, out);
  return out.text();
}

TEST(TextReportTest, OneLinePerSlot) {
  Check check;
  check.names.addName("C:\\Art\\Ship.VXM");
  check.names.addName("hull.mip");
  check.names.addName("wheel.vxm");
  check.names.at(0)->existence = Existence::kPresent;
  check.names.at(1)->existence = Existence::kPresent;
  check.names.at(2)->existence = Existence::kMissing;
  // The first name was added with capitals and is expected back in lower case.
  EXPECT_EQ(render(check),
            "File 'c:\\art\\ship.vxm' exists\n"
            "File 'hull.mip' exists\n"
            "File 'wheel.vxm' DOES NOT EXIST!\n");
  EXPECT_EQ(render(check, true), "File 'wheel.vxm' DOES NOT EXIST!\n");
}

TEST(TextReportTest, ControlBytesCannotForgeLines) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // Only bytes below 0x20 and the byte 0x7F turn into \xNN. Bytes from 0x80 up, valid UTF-8 or
  // not, and a backslash pass unchanged.
  const Case cases[] = {
      {"fake.mip' exists\nFile 'x.mip", "fake.mip' exists\\x0aFile 'x.mip"},
      {std::string("a\x01\x1f\x7f\r\tb"), "a\\x01\\x1f\\x7f\\x0d\\x09b"},
      {"caf\xC3\xA9 \xFF.mip", "caf\xC3\xA9 \xFF.mip"},
      {"back\\slash ~", "back\\slash ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeName(c.name), c.shown) << c.shown;
}

}  // namespace
