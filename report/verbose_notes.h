#ifndef DEPCHECK_REPORT_VERBOSE_NOTES_H_
#define DEPCHECK_REPORT_VERBOSE_NOTES_H_

#include "check/check.h"

namespace depcheck {

// The warnings and notes of --verbose on standard error, in report order:
// damaged models, names whose files were found under several spellings,
// why a file is missing when it is not simply absent, and the hints of each
// missing file, with where its name was looked for. The names found only
// under another case are counted in one line at the end, or listed one a
// line at `verbosity` 2 (-vv); the Windows program, whose system finds a
// file whatever the case of its name, notes none of them. Paths use the
// system's separator.
void printVerboseNotes(const Check& check, int verbosity);

// One line a check, with a baseline: what is new, what it knew, and what of
// that is there again.
void printBaselineSummary(const Check& check);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_VERBOSE_NOTES_H_
