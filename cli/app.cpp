#include "cli/app.h"

#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "base/thread_group.h"
#include "cli/audit_command.h"
#include "cli/check_command.h"
#include "cli/command_line.h"
#include "cli/destinations.h"
#include "cli/exit_status.h"
#include "cli/version.h"
#include "platform/file_system.h"
#include "report/messages.h"

namespace depcheck {

namespace {

// Under -v, a run that the system refused threads ends saying so, once
// every thread of the run is done; a run that fails says only what failed.
class RefusedThreadsNote {
 public:
  explicit RefusedThreadsNote(bool verbose) : verbose_(verbose) {}
  ~RefusedThreadsNote() {
    if (!verbose_ || std::uncaught_exceptions() > 0) return;
    const ThreadGroup::Tally tally = ThreadGroup::tally();
    if (tally.refused == 0) return;
    try {
      printError("note: the system refused " + std::to_string(tally.refused) + " of " +
                 std::to_string(tally.asked) + " threads; running on " +
                 std::to_string(tally.mostAtOnce));
    } catch (const std::bad_alloc&) {
    }
  }
  RefusedThreadsNote(const RefusedThreadsNote&) = delete;
  RefusedThreadsNote& operator=(const RefusedThreadsNote&) = delete;

 private:
  bool verbose_;
};

int runChecked(const std::vector<std::string>& arguments) {
  const CommandLine commandLine = parseCommandLine(arguments);
  const Options& options = commandLine.options;
  if (options.help) return writeToStandardOutput(kUsage) ? kExitSuccess : kExitFailure;
  if (options.version) return writeToStandardOutput(versionText()) ? kExitSuccess : kExitFailure;
  if (!commandLine.error.empty()) {
    const int status = usageError(commandLine.error);
    if (arguments.empty()) platform::writeStandardError("Try 'depcheck --help'.\n");
    return status;
  }
  if (const std::string twice = standardInputTwice(options); !twice.empty()) {
    return usageError(twice);
  }
  const RefusedThreadsNote threadsNote(options.verbose);
  if (!options.auditFolder.empty()) return runAuditCommand(options);
  return runCheckCommand(options);
}

// Made before it is needed: with no memory left, the line is still written.
const std::string kOutOfMemoryLine = std::string(kMessagePrefix) + "out of memory\n";

}  // namespace

int runDepcheck(const std::vector<std::string>& arguments) {
  // The one place where running out of memory becomes a message: whatever
  // was being built is dropped, and a report not yet complete is not written.
  // A thread that ran out of memory hands it to the thread that waits for
  // its work, and so on up to here.
  ThreadGroup::resetTally();
  try {
    return runChecked(arguments);
  } catch (const std::bad_alloc&) {
    platform::writeStandardError(kOutOfMemoryLine);
  } catch (const std::system_error& failure) {
    // A lock or condition the system refused: not expected, but one line.
    printError("the system refused what the run needed: " + std::string(failure.what()));
  } catch (const std::exception& failure) {
    // Nothing else is expected to fail this way (a thread or lock the
    // system refused): still one line and a status, never an abort.
    printError(failure.what());
  }
  return kExitFailure;
}

}  // namespace depcheck
