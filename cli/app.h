#ifndef DEPCHECK_CLI_APP_H_
#define DEPCHECK_CLI_APP_H_

#include <string>
#include <vector>

namespace depcheck {

// The whole tool: runs the command line `arguments` (without the program
// name) and returns the exit status. This is the one place where failures
// become messages on standard error.
int runDepcheck(const std::vector<std::string>& arguments);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_APP_H_
