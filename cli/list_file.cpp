/*
 * Reads the whole list and splits it by one of two line rules, reporting a failure itself, so
 * callers need only stop on false.
 */
#include "cli/list_file.h"

#include "audit/audit.h"
#include "base/text_lines.h"
#include "platform/file_system.h"
#include "report/messages.h"

namespace depcheck {

bool readListFile(const std::string& path, const char* what, bool patterns,
                  std::vector<std::string>& lines) {
  std::string text;
  std::string error;
  if (!platform::readWholeFile(path, text, error)) {
    printError(std::string("cannot read the ") + what + " " + quoted(path) + ": " + error);
    return false;
  }
  // Lines collect here first, so a refused list leaves `lines` untouched and a good one follows
  // what was there.
  std::vector<std::string> read;
  size_t nulLine = 0;
  if (!(patterns ? keepPatternsOf(text, read, nulLine) : listLinesOf(text, read, nulLine))) {
    printError(std::string("the ") + what + " " + quoted(path) + " has a NUL byte in line " +
               std::to_string(nulLine));
    return false;
  }
  for (std::string& line : read) lines.push_back(std::move(line));
  return true;
}

}  // namespace depcheck
