#ifndef DEPCHECK_REPORT_REPORT_FORMAT_H_
#define DEPCHECK_REPORT_REPORT_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "namelist/name_entry.h"

// Pieces every report form shares.

namespace depcheck {

// A name as it appears in a report line: control bytes and DEL become \xNN,
// so that a name cannot start a line of its own.
void appendEscaped(std::string& out, std::string_view name);
std::string escapeName(std::string_view name);
// Whether `name` appears as it is: nothing in it to escape.
bool isPlain(std::string_view name);

// The verdict words of the text and tree reports: "exists" or
// "DOES NOT EXIST!".
const char* verdictWords(Existence existence);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_REPORT_FORMAT_H_
