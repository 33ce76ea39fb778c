#ifndef DEPCHECK_CLI_CHECK_COMMAND_H_
#define DEPCHECK_CLI_CHECK_COMMAND_H_

#include "cli/command_line.h"

namespace depcheck {

// The run of `depcheck MODEL...`: checks every model given, writes the
// reports (and the baseline and the pack, when asked for), and returns the
// exit status.
int runCheckCommand(const Options& options);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_CHECK_COMMAND_H_
