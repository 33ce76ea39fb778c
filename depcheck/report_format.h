#ifndef DEPCHECK_DEPCHECK_REPORT_FORMAT_H_
#define DEPCHECK_DEPCHECK_REPORT_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "namelist/name_entry.h"

// Pieces every report form shares.

// A name as it appears in a report line: control bytes and DEL become \xNN,
// so that a name cannot start a line of its own.
void appendEscaped(std::string& out, std::string_view name);
std::string escapeName(std::string_view name);
// The same in two steps, for a report that makes many lines in one piece:
// the size of `name` once escaped, and `name` escaped at `at`, which has
// room for that many bytes (the end is returned).
size_t escapedSize(std::string_view name);
char* putEscaped(char* at, std::string_view name);

// The verdict words of the text and tree reports: "exists" or
// "DOES NOT EXIST!".
const char* verdictWords(Existence existence);

#endif  // DEPCHECK_DEPCHECK_REPORT_FORMAT_H_
