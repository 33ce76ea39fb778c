#ifndef DEPCHECK_REPORT_MESSAGES_H_
#define DEPCHECK_REPORT_MESSAGES_H_

#include <string>
#include <string_view>

// The tool's messages on standard error, and what they share.

namespace depcheck {

// Every message line starts with this.
constexpr char kMessagePrefix[] = "depcheck: ";

// A name or path as a message shows it: in single quotes, with control
// bytes escaped as a report escapes them.
std::string quoted(std::string_view path);

// Writes "depcheck: ", `message` and a line end to standard error.
void printError(const std::string& message);

// Writes `text` to standard output; false when it could not be written.
bool writeToStandardOutput(const std::string& text);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_MESSAGES_H_
