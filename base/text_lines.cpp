#include "base/text_lines.h"

namespace depcheck {

namespace {

// A line of nothing but spaces, tabs and the like ('\r' too) names nothing.
bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos;
}

// The lines of `text` that name something; with `refuseNul`, they stop at
// the first line that holds a NUL byte, whose number is returned (0 when
// none does).
size_t readLines(std::string_view text, std::vector<std::string>& lines, bool refuseNul) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  size_t start = 0;
  size_t number = 0;
  while (start < text.size()) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (refuseNul && line.find('\0') != std::string_view::npos) return number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isBlank(line)) lines.emplace_back(line);
    start = end + 1;
  }
  return 0;
}

}  // namespace

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  readLines(text, lines, false);
  return lines;
}

bool listLinesOf(std::string_view text, std::vector<std::string>& lines, size_t& nulLine) {
  lines.clear();
  nulLine = readLines(text, lines, true);
  return nulLine == 0;
}

}  // namespace depcheck
