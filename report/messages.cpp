/*
 * Puts names and finished text into a form for the standard streams and writes them there.
 */
#include "report/messages.h"

#include "platform/file_system.h"
#include "platform/report_file.h"
#include "report/report_format.h"

namespace depcheck {

std::string quoted(std::string_view path) { return "'" + escapeName(path) + "'"; }

void printError(const std::string& message) {
  platform::writeStandardError(kMessagePrefix + message + "\n");
}

// The failure's text stays in `error` and goes no further: the caller learns only that the write
// failed.
bool writeToStandardOutput(const std::string& text) {
  platform::ReportFile output;
  output.useStandardOutput();
  std::string error;
  return output.write(text.data(), text.size(), error);
}

}  // namespace depcheck
