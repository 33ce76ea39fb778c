/*
 * Runs the depcheck that sits beside the test program as a child process and collects its output
 * through two pipes. The parent reads both pipes together until each has ended, and only then
 * waits for the child. Reading them one after the other could leave the child blocked on a full
 * pipe that nobody empties.
 */
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

#include "testing/run_tool.h"

namespace {

std::string toolPath() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find the test program");
  return (std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path() /
          "depcheck")
      .string();
}

}  // namespace

ToolRun runDepcheckIn(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments) {
  const std::string program = toolPath();
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (chdir(directory.c_str()) == 0) execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent keeps a write end open, reading never reaches the end of the stream.
  close(out[1]);
  close(err[1]);
  ToolRun run;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    if (poll(streams, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        targets[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(streams[i].fd);
        // poll skips negative descriptors, so the finished stream drops out while the other goes
        // on.
        streams[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A run ended by signal 9 gives 137, as a shell would report it.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}
