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

#endif  // DEPCHECK_TESTING_RUN_TOOL_H_
