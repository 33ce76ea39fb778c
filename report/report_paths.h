#ifndef DEPCHECK_REPORT_REPORT_PATHS_H_
#define DEPCHECK_REPORT_REPORT_PATHS_H_

#include <string>
#include <string_view>
#include <unordered_set>

#include "check/check.h"
#include "report/report_output.h"

// Paths that a report gives for use from the current directory, as a shell
// or another program takes them: the system's separator between folders
// ('\' on Windows, '/' elsewhere).

namespace depcheck {

// The file at `below` under `folder` (as given): `below` holds its names as
// spelt on disk with '/' between them, and nothing else is read into it (a
// '\' inside a name stays, where a file system holds one). A `folder` of
// "." adds nothing.
std::string pathBelowFolder(std::string_view folder, std::string_view below);

// Where `name`, as a model holds it, is looked for from `folder`: the two
// taken apart as every lookup takes them (either separator, '.' dropped,
// '..' removing the name before it as text).
std::string lookedForPath(std::string_view folder, std::string_view name);

// Paths to act on (delete, move, fetch), one a line, or each ended by a NUL
// byte instead, and nothing else: what `xargs` reads. The bytes of each path
// are written as they are.
class PathsReport {
 public:
  PathsReport(ReportOutput& out, bool nullEnds) : out_(out), nullEnds_(nullEnds) {}

  // Writes `path`, as often as it is given.
  void add(std::string_view path);
  // Writes the looked-for path of each missing file of `check` that no
  // check given before missed too: every path once.
  void addMissing(const Check& check);

 private:
  ReportOutput& out_;
  bool nullEnds_;
  std::unordered_set<std::string> missingSeen_;  // folded
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_REPORT_PATHS_H_
