#ifndef DEPCHECK_REPORT_TEXT_REPORT_H_
#define DEPCHECK_REPORT_TEXT_REPORT_H_

#include "check/check.h"
#include "report/report_output.h"

namespace depcheck {

// The report: one line per slot of the list, in order.
//   File 'hull.mip' exists
//   File 'wheel.vxm' DOES NOT EXIST!
//   String [   7] is NULL          (a slot whose entry could not be stored)
// With `missingOnly`, just the lines of missing files.
void renderTextReport(const Check& check, const ReportOptions& options, ReportOutput& out);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_TEXT_REPORT_H_
