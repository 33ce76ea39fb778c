#include "base/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depcheck {

namespace {

std::string bytes(const char* text, size_t size) { return std::string(text, size); }

TEST(ListLinesTest, LinesAsAnySystemWritesThem) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    size_t nulLine;  // 0: read whole
  };
  const Case cases[] = {
      {"", {}, 0},
      {"a.vxm", {"a.vxm"}, 0},
      {"a.vxm\r\nb.vxm\r\n", {"a.vxm", "b.vxm"}, 0},
      {"\n \t\r\n\v\f\na.vxm\n\n", {"a.vxm"}, 0},
      {" a.vxm \n", {" a.vxm "}, 0},
      {"a.vxm\r\r\n", {"a.vxm\r"}, 0},
      // One byte order mark at the start is no part of the first line; any
      // other is.
      {"\xEF\xBB\xBF"
       "a.vxm\n",
       {"a.vxm"},
       0},
      {"\xEF\xBB\xBF", {}, 0},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a.vxm",
       {"\xEF\xBB\xBF"
        "a.vxm"},
       0},
      {"a.vxm\n\xEF\xBB\xBF"
       "b.vxm",
       {"a.vxm",
        "\xEF\xBB\xBF"
        "b.vxm"},
       0},
      {"\xEF\xBB", {"\xEF\xBB"}, 0},
      // A NUL byte anywhere in a line stops the list at that line, blank
      // lines counted.
      {bytes("a.vxm\n\nb\0.vxm\nc.vxm\n", 20), {"a.vxm"}, 3},
      {bytes("\0", 1), {}, 1},
      {bytes("\xEF\xBB\xBF\n\0\n", 6), {}, 2},
      {bytes("a.vxm\n \0\r\n", 10), {"a.vxm"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines{"left from before"};
    size_t nulLine = 99;
    EXPECT_EQ(listLinesOf(c.text, lines, nulLine), c.nulLine == 0) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
    EXPECT_EQ(nulLine, c.nulLine) << c.text;
  }
}

}  // namespace

}  // namespace depcheck
