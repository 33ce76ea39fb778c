#ifndef DEPCHECK_REPORT_TREE_REPORT_H_
#define DEPCHECK_REPORT_TREE_REPORT_H_

#include "check/check.h"
#include "report/report_output.h"

namespace depcheck {

// Each file once, under the model that first named it, its name quoted as in
// the text report:
//   'art/ship.vxm' exists
//     'wheel.vxm' exists
//       'rim.mip' DOES NOT EXIST!
// A level is two blanks, up to kTreeIndentLevels; deeper lines carry their
// level as a number after that indentation ("[40] 'bolt.mip' exists"), so
// that a deep chain of models makes a report that grows with its length, not
// with its square. With `missingOnly`, the missing files and the models that
// lead to them. A missing file with hints is followed, two blanks further
// in, by where its name was looked for ("looked for as 'ship/sail.mip'
// (names resolve from the folder of ship/Ship.vxm)") and a line for each of
// the first kHintsShown files it probably meant, best first ("hint (other
// folder): 'ship/Sails/sail.mip'"), the last ending in " (+N more)" when
// there are more; with a baseline its verdict ends in " (new)" or
// " (known)".
void renderTreeReport(const Check& check, const ReportOptions& options, ReportOutput& out);

constexpr int32_t kTreeIndentLevels = 16;

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_TREE_REPORT_H_
