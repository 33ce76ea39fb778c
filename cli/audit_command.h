#ifndef DEPCHECK_CLI_AUDIT_COMMAND_H_
#define DEPCHECK_CLI_AUDIT_COMMAND_H_

#include "cli/command_line.h"

namespace depcheck {

// The run of `depcheck --audit DIR`: audits the folder, writes the report to
// standard output or -o FILE, and returns the exit status.
int runAuditCommand(const Options& options);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_AUDIT_COMMAND_H_
