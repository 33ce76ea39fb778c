#ifndef DEPCHECK_REPORT_VERBOSE_NOTES_H_
#define DEPCHECK_REPORT_VERBOSE_NOTES_H_

#include "check/check.h"

namespace depcheck {

// The warnings and notes of --verbose on standard error, in report order:
// damaged models, names whose files were found only under another spelling
// or under several, why a file is missing when it is not simply absent, and
// the hints of each missing file.
void printVerboseNotes(const Check& check);

// One line a check, with a baseline: what is new, what it knew, and what of
// that is there again.
void printBaselineSummary(const Check& check);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_VERBOSE_NOTES_H_
