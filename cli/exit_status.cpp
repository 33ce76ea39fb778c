#include "cli/exit_status.h"

#include "report/messages.h"

int usageError(const std::string& message) {
  printError(message);
  return kExitFailure;
}
