/*
 * Joins printing the message and choosing the status in one returnable call.
 */
#include "cli/exit_status.h"

#include "report/messages.h"

namespace depcheck {

int usageError(const std::string& message) {
  printError(message);
  return kExitFailure;
}

}  // namespace depcheck
