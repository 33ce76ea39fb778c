#ifndef DEPCHECK_TESTING_TOOL_PROCESS_H_
#define DEPCHECK_TESTING_TOOL_PROCESS_H_

#include <filesystem>
#include <string>
#include <vector>

namespace depcheck {

// The built depcheck running in the background (POSIX only), for tests that
// stop a run part way or start several at once. Its output is discarded.
class ToolProcess {
 public:
  ToolProcess(const std::filesystem::path& directory, const std::vector<std::string>& arguments);
  // Kills the run if it is still going.
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  void signal(int number);
  // Waits for the end: the exit status, or 128 plus the signal that ended it.
  int wait();

 private:
  int pid_ = -1;
  int status_ = -1;
};

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_TOOL_PROCESS_H_
