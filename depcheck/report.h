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

// A name as it appears in a report line: control bytes and DEL become \xNN, so
// that a name cannot start a line of its own.
std::string escapeName(std::string_view name);

#endif  // DEPCHECK_DEPCHECK_REPORT_H_
