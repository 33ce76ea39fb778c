#ifndef DEPCHECK_AUDIT_AUDIT_HTML_H_
#define DEPCHECK_AUDIT_AUDIT_HTML_H_

#include "audit/audit.h"
#include "report/html_report.h"
#include "report/report_output.h"

namespace depcheck {

// The audit as one self-contained page, made like the check's (inline style,
// nothing fetched, every name escaped as untrusted text): the summary, the
// roots, each root's missing files with the chain of models that leads to
// them, the unreferenced files grouped by folder, the damaged models and the
// names found only under another case. It needs no script.
void renderAuditHtml(const Audit& audit, const HtmlContext& context, ReportOutput& out);

}  // namespace depcheck

#endif  // DEPCHECK_AUDIT_AUDIT_HTML_H_
