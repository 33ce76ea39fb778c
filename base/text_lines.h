#ifndef DEPCHECK_BASE_TEXT_LINES_H_
#define DEPCHECK_BASE_TEXT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

// The lines of a list file (models, patterns), as written on any system:
// each line's '\r' before its line feed dropped, blank lines (empty, or of
// nothing but spaces, tabs and the like) skipped. Every other line is kept
// byte for byte, blanks around a name too.
std::vector<std::string> linesOf(std::string_view text);

#endif  // DEPCHECK_BASE_TEXT_LINES_H_
