/*
 * Starts the tool in a child process and lets the test go on while it runs. `status_` stays
 * negative until wait has collected the child, and signal, wait and the destructor all go by it.
 */
#include "testing/tool_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace depcheck {

ToolProcess::ToolProcess(const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments) {
  // The tool sits beside the test program.
  const std::string program =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "depcheck").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Discarding the output means that no one has to read it for the tool to keep running.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) == 0) execv(program.c_str(), argv.data());
    // The constructor has no word of a failed start; it shows up as 127 from wait.
    _exit(127);
  }
  pid_ = child;
}

ToolProcess::~ToolProcess() {
  if (status_ >= 0) return;
  // SIGKILL cannot be caught, so the wait that follows is not held up by the tool's own handlers.
  signal(SIGKILL);
  wait();
}

void ToolProcess::signal(int number) {
  // Once collected, the process id may belong to another process, so nothing is sent.
  if (status_ < 0) kill(pid_, number);
}

int ToolProcess::wait() {
  // A child can be collected only once, so later calls return the kept status.
  if (status_ >= 0) return status_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace depcheck
