#ifndef DEPCHECK_DEPCHECK_AUDIT_REPORT_H_
#define DEPCHECK_DEPCHECK_AUDIT_REPORT_H_

#include "depcheck/audit.h"
#include "depcheck/report_output.h"

// The audit as text: the summary, then a section for each kind of finding
// that has entries.
void renderAuditText(const Audit& audit, ReportOutput& out);
// The audit as one JSON document.
void renderAuditJson(const Audit& audit, ReportOutput& out);

#endif  // DEPCHECK_DEPCHECK_AUDIT_REPORT_H_
