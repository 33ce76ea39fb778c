#ifndef DEPCHECK_BASE_TEXT_LINES_H_
#define DEPCHECK_BASE_TEXT_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace depcheck {

// The lines of a list file (models, patterns), as written on any system:
// a UTF-8 byte order mark at the start of the text dropped (editors on
// Windows write one), each line's '\r' before its line feed dropped, blank
// lines (empty, or of nothing but spaces, tabs and the like) skipped. Every
// other line is kept byte for byte, blanks around a name too.
std::vector<std::string> linesOf(std::string_view text);

// The same for a list of paths or patterns, which no line of can hold a NUL
// byte: false when one does, with `nulLine` its number (the first line is
// 1, blank lines counted) and `lines` the lines before it.
bool listLinesOf(std::string_view text, std::vector<std::string>& lines, size_t& nulLine);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_TEXT_LINES_H_
