#ifndef DEPCHECK_DEPCHECK_AUDIT_COMMAND_H_
#define DEPCHECK_DEPCHECK_AUDIT_COMMAND_H_

#include "depcheck/command_line.h"

// The run of `depcheck --audit DIR`: audits the folder, writes the report to
// standard output or -o FILE, and returns the exit status.
int runAuditCommand(const Options& options);

#endif  // DEPCHECK_DEPCHECK_AUDIT_COMMAND_H_
