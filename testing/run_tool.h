#ifndef DEPCHECK_TESTING_RUN_TOOL_H_
#define DEPCHECK_TESTING_RUN_TOOL_H_

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace depcheck {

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
// Whether the tests run with root's rights, which pass over every
// permission: a test of a file that may not be read needs an ordinary user.
bool runningAsRoot();

// Runs the tool as runDepcheckIn does, as an ordinary user (nobody, through
// setpriv) when the tests run as root; `directory` and what the run reads
// must be open to any user (a TempDir and what root writes there are).
ToolRun runDepcheckAsOrdinaryUserIn(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments);

// Runs the test `name` ("Suite.Test") of this test program again, in a
// child process as an ordinary user, through setpriv: for a test that needs
// one when the tests run as root (see testing/ordinary_user.h).
ToolRun runTestAsOrdinaryUser(const std::string& name);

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
// The preloaded library of testing/listing_shim.c, beside the tests, or a
// copy an ordinary user may load when the build is closed to others.
std::filesystem::path listingShim();
#endif

#ifdef __linux__
// Runs the tool as runDepcheckIn does, with its standard error a terminal: a
// pseudo-terminal in raw mode, whose bytes come back in `err` as written
// (standard output stays a pipe). NO_COLOR is not set unless `environment`
// sets it.
ToolRun runDepcheckOnTerminal(
    const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& environment = {});
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The run of `arguments` with folder listings or reads changed as
// LISTING_SHIM says (testing/listing_shim.c): a preloaded library does it
// (the sanitizers' own libraries must come first, so not in their builds).
ToolRun runWithListings(const std::filesystem::path& directory, const char* shimMode,
                        const std::vector<std::string>& arguments);
#endif

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_RUN_TOOL_H_
