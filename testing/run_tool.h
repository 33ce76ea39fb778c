#ifndef DEPCHECK_TESTING_RUN_TOOL_H_
#define DEPCHECK_TESTING_RUN_TOOL_H_

#include <filesystem>
#include <string>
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
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The run of `arguments` with folder listings or reads changed as
// LISTING_SHIM says (testing/listing_shim.c): a preloaded library does it
// (the sanitizers' own libraries must come first, so not in their builds).
ToolRun runWithListings(const std::filesystem::path& directory, const char* shimMode,
                        const std::vector<std::string>& arguments);
#endif

#endif  // DEPCHECK_TESTING_RUN_TOOL_H_
