#ifndef DEPCHECK_CLI_APP_H_
#define DEPCHECK_CLI_APP_H_

#include <string>
#include <vector>

// Exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitMissingFiles = 1;  // only with --fail-on-missing
constexpr int kExitFailure = 2;       // a usage error, or the report could not be written

// The whole tool: runs the command line `arguments` (without the program
// name) and returns the exit status. This is the one place where failures
// become messages on standard error.
int runDepcheck(const std::vector<std::string>& arguments);

#endif  // DEPCHECK_CLI_APP_H_
