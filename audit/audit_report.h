#ifndef DEPCHECK_AUDIT_AUDIT_REPORT_H_
#define DEPCHECK_AUDIT_AUDIT_REPORT_H_

#include <string>

#include "audit/audit.h"
#include "report/report_output.h"

namespace depcheck {

// The audit as text: the summary, then a section for each kind of finding
// that has entries. Long lists are made in pieces on up to `jobs` threads,
// the bytes those of one thread.
void renderAuditText(const Audit& audit, ReportOutput& out, int jobs = 1);
// The audit as one JSON document.
void renderAuditJson(const Audit& audit, ReportOutput& out);
// The paths of the unreferenced files, usable from the start directory, one
// a line or each ended by a NUL byte (report/report_paths.h), nothing else.
void renderAuditPaths(const Audit& audit, bool nullEnds, ReportOutput& out);
// The audit as a SARIF log (the tool of `version`): the missing files of
// each root (rule missing-file), the damaged models (damaged-model) and the
// unreferenced files (unreferenced-file, a note), and with a baseline that
// keeps them, the files it had missing that are not now.
void renderAuditSarif(const Audit& audit, const std::string& version, ReportOutput& out);
// The audit as workflow commands: an error for each missing file of each
// root, a warning for each damaged model, a notice for each unreferenced
// file, then a notice that sums it up.
void renderAuditGithub(const Audit& audit, ReportOutput& out);
// The audit as JUnit XML: a test case for each root, failed when it misses
// files; the damaged models and unreferenced files in the suite's output.
void renderAuditJunit(const Audit& audit, ReportOutput& out);

}  // namespace depcheck

#endif  // DEPCHECK_AUDIT_AUDIT_REPORT_H_
