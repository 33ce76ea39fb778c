#ifndef DEPCHECK_CLI_LIST_FILE_H_
#define DEPCHECK_CLI_LIST_FILE_H_

#include <string>
#include <vector>

namespace depcheck {

// The lines of the list file `path` (its kind in `what`: "model list",
// "keep list"), appended to `lines`: with `patterns`, as the patterns of
// --keep and --entry are read ('#' lines skipped); otherwise one path a
// line, blank lines skipped. No line holds a NUL byte: a list with one is
// refused. False, said on standard error, when the list cannot be read.
bool readListFile(const std::string& path, const char* what, bool patterns,
                  std::vector<std::string>& lines);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_LIST_FILE_H_
