#ifndef DEPCHECK_AUDIT_AUDIT_REPORT_H_
#define DEPCHECK_AUDIT_AUDIT_REPORT_H_

#include "audit/audit.h"
#include "report/report_output.h"

namespace depcheck {

// The audit as text: the summary, then a section for each kind of finding
// that has entries.
void renderAuditText(const Audit& audit, ReportOutput& out);
// The audit as one JSON document.
void renderAuditJson(const Audit& audit, ReportOutput& out);
// The paths of the unreferenced files, usable from the start directory, one
// a line or each ended by a NUL byte (report/report_paths.h), nothing else.
void renderAuditPaths(const Audit& audit, bool nullEnds, ReportOutput& out);

}  // namespace depcheck

#endif  // DEPCHECK_AUDIT_AUDIT_REPORT_H_
