#ifndef DEPCHECK_DEPCHECK_REPORT_H_
#define DEPCHECK_DEPCHECK_REPORT_H_

#include <string>
#include <string_view>

#include "depcheck/dependency_check.h"

// The report: one line per slot of the main list, in order.
//   File 'hull.mip' exists
//   File 'wheel.vxm' DOES NOT EXIST!
//   String [   7] is NULL          (a slot whose entry could not be stored)
// With `missingOnly`, just the lines of missing files.
std::string writeReport(const NameList& names, bool missingOnly = false);

// Each file once, under the model that first named it, indented two blanks
// per level:
//   art/ship.vxm exists
//     wheel.vxm exists
//       rim.mip DOES NOT EXIST!
// With `missingOnly`, the missing files and the models that lead to them.
std::string writeTreeReport(const DependencyCheck& check, bool missingOnly = false);

// One JSON document: the input path as given, and for every file in report
// order its name, whether it exists, the model that first named it (null for
// the input), its depth, and its spelling on disk when only a
// case-insensitive match found it. A text that is not valid UTF-8 is written
// with U+FFFD for its bad bytes and comes with a sibling field, named with
// "Hex" added, that holds its exact bytes in hex.
std::string writeJsonReport(const DependencyCheck& check, const std::string& modelPath,
                            bool missingOnly = false);

// A name as it appears in a report line: control bytes and DEL become \xNN, so
// that a name cannot start a line of its own.
std::string escapeName(std::string_view name);
void appendEscaped(std::string& out, std::string_view name);

#endif  // DEPCHECK_DEPCHECK_REPORT_H_
