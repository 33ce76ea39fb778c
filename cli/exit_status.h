#ifndef DEPCHECK_CLI_EXIT_STATUS_H_
#define DEPCHECK_CLI_EXIT_STATUS_H_

#include <string>

namespace depcheck {

// The tool's exit statuses: only the command line turns a run's outcome into
// one.
constexpr int kExitSuccess = 0;
constexpr int kExitMissingFiles = 1;  // only with --fail-on-missing
constexpr int kExitFailure = 2;       // a usage error, or the report could not be written

// Prints `message` as the tool's one line on standard error and returns
// kExitFailure.
int usageError(const std::string& message);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_EXIT_STATUS_H_
