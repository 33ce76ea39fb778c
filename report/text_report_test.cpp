#include "report/text_report.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "report/report_format.h"

namespace depcheck {

namespace {

std::string render(const Check& check, bool missingOnly = false, int jobs = 1) {
  ReportOutput out;
  ReportOptions options;
  options.missingOnly = missingOnly;
  options.jobs = jobs;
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
  EXPECT_EQ(render(check),
            "File 'c:\\art\\ship.vxm' exists\n"
            "File 'hull.mip' exists\n"
            "File 'wheel.vxm' DOES NOT EXIST!\n");
  EXPECT_EQ(render(check, true), "File 'wheel.vxm' DOES NOT EXIST!\n");
}

// A big check's lines are made a block at a time on several threads: the
// report is the one made on one, whatever the number of threads and however
// the slots fall into blocks.
TEST(TextReportTest, ThreadsMakeTheOneThreadReport) {
  Check check;
  const Existence verdicts[] = {Existence::kPresent, Existence::kMissing, Existence::kPresent,
                                Existence::kNotExamined};
  for (int i = 0; i < 100003; ++i) {
    check.names.addName((i % 1000 == 7 ? "odd\n" : "textures/t") + std::to_string(i) +
                        (i % 997 == 0 ? "\x01.mip" : ".mip"));
    check.names.at(i)->existence = verdicts[(i * 7 + i / 13) % 4];
  }
  for (const bool missingOnly : {false, true}) {
    const std::string one = render(check, missingOnly);
    for (const int jobs : {2, 3, 4, 8, 16})
      EXPECT_TRUE(render(check, missingOnly, jobs) == one)
          << jobs << " jobs" << (missingOnly ? ", missing only" : "");
  }
}

// Lines are made in a buffer of a few tens of kilobytes: a name longer
// than it, or one that fills it up to its last byte, comes out in its
// place, escaped or not, between the lines around it.
TEST(TextReportTest, NamesOfAnyLengthKeepTheirPlace) {
  Check check;
  std::string expected;
  const size_t sizes[] = {5, 40000, 3, 32768 - 24, 32768 - 23, 32768, 100000, 7, 65536};
  for (size_t i = 0; i < std::size(sizes); ++i) {
    std::string name(sizes[i], static_cast<char>('a' + i));
    if (i % 3 == 1) name[name.size() / 2] = '\x01';
    name += std::to_string(i);
    check.names.addName(name);
    check.names.at(static_cast<int32_t>(i))->existence =
        i % 2 == 0 ? Existence::kPresent : Existence::kMissing;
    expected +=
        "File '" + escapeName(name) + "' " + (i % 2 == 0 ? "exists" : "DOES NOT EXIST!") + "\n";
  }
  EXPECT_TRUE(render(check) == expected);
}

TEST(TextReportTest, ControlBytesCannotForgeLines) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"fake.mip' exists\nFile 'x.mip", "fake.mip' exists\\x0aFile 'x.mip"},
      {std::string("a\x01\x1f\x7f\r\tb"), "a\\x01\\x1f\\x7f\\x0d\\x09b"},
      {"caf\xC3\xA9 \xFF.mip", "caf\xC3\xA9 \xFF.mip"},
      {"back\\slash ~", "back\\slash ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeName(c.name), c.shown) << c.shown;
}

// Names are checked several bytes at a time: a control byte is found
// wherever it sits, and the bytes around the control range are left alone.
TEST(TextReportTest, EveryControlByteIsFoundWhereverItSits) {
  const auto byteByByte = [](const std::string& name) {
    std::string shown;
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) {
        const char hex[] = "0123456789abcdef";
        shown += {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
      } else {
        shown += c;
      }
    }
    return shown;
  };
  for (const unsigned char byte : {0x00, 0x01, 0x1F, 0x20, 0x21, 0x7E, 0x7F, 0x80, 0x9F, 0xFF}) {
    for (size_t at = 0; at < 19; ++at) {
      std::string name = "textures/t0000.mip!";
      name[at] = static_cast<char>(byte);
      EXPECT_EQ(escapeName(name), byteByByte(name)) << "byte " << int{byte} << " at " << at;
      // What a report copies as it is, unescaped.
      EXPECT_EQ(isPlain(name), byteByByte(name) == name) << "byte " << int{byte} << " at " << at;
    }
  }
}

}  // namespace

}  // namespace depcheck
