#ifndef DEPCHECK_TESTING_RUN_TOOL_H_
#define DEPCHECK_TESTING_RUN_TOOL_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built depcheck (it sits beside the test program) with `arguments`
// in `directory`, capturing its output.
ToolRun runDepcheckIn(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments);

#ifndef _WIN32
// Limits on a run of the tool, in a child process.
struct ToolLimits {
  // Bytes of address space (RLIMIT_AS); 0 for no limit.
  unsigned long long addressSpace = 0;
  // Processes and threads of the user who runs it (RLIMIT_NPROC); 0 for no
  // limit. The limit binds no one with the rights to pass it: when the
  // tests run as root, the run is an ordinary user's (a user of its own,
  // through setpriv), who must be able to read and write what it works on
  // (see openToEveryone).
  unsigned long processes = 0;
  // Environment variables the run is given besides the tests' own.
  std::vector<std::pair<std::string, std::string>> environment;
  // A run still going after this long is killed, and its status is -1: a
  // run that hangs fails its test instead of holding it up for ever.
  int timeoutSeconds = 300;
};
ToolRun runDepcheckLimited(const std::filesystem::path& directory,
                           const std::vector<std::string>& arguments, const ToolLimits& limits);
// Why runs limited in processes cannot be made here (as root without
// setpriv), or "" when they can.
std::string whyNoProcessLimit();
// Lets every user read, write and enter everything below `root`.
void openToEveryone(const std::filesystem::path& root);
// The preloaded library of testing/listing_shim.c, beside the tests.
std::filesystem::path listingShim();
#endif

#endif  // DEPCHECK_TESTING_RUN_TOOL_H_
