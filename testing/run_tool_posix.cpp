/*
 * Runs the built tool, or one test of the calling program, in a forked child and gives back its
 * exit status and both output streams. A caller puts together the command; the child points its
 * output at pipes or a terminal, enters the folder and executes, while the parent reads until both
 * streams end and only then collects the status. When the tests run as root, some commands go
 * through setpriv to a user without rights, with programs taken from a folder that user can enter.
 * That folder is settled once per process, on first need.
 */
#include <poll.h>
#ifdef __linux__
#include <pty.h>
#include <termios.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

namespace fs = std::filesystem;

// readlink writes no terminating null, so the returned length cuts the text. In a process started
// from a copy of the test program this gives the copy's path, so toolPath then finds the tool
// copied beside it.
fs::path testProgram() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find the test program");
  return fs::path(std::string(self, static_cast<size_t>(length)));
}

// The tool sits beside the test program.
std::string toolPath() { return (testProgram().parent_path() / "depcheck").string(); }

// Runs `command` (a program and its arguments; a program without a '/' is
// looked for on PATH) in `directory`, capturing its output.
ToolRun runIn(const fs::path& directory, const std::vector<std::string>& command) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv;
  // The pointers lead into the strings of `command`, which must not change before the fork.
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    // execvp looks on PATH for a bare name, which asOrdinaryUser hands over when setprivPath finds
    // nothing.
    if (chdir(directory.c_str()) == 0) execvp(argv[0], argv.data());
    // Reached only when the folder cannot be entered or the program cannot be run; the caller sees
    // status 127. _exit skips the destructors of static objects, which in this child would delete
    // the programs copied by programsForAnyone while the parent still needs them.
    _exit(127);
  }
  // The parent must give up its write ends, or its reads would never meet the end of the streams.
  close(out[1]);
  close(err[1]);
  ToolRun run;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0) {
    // Both pipes are watched together: were one read to its end first, a tool filling the other
    // would block and neither side would go on. An interrupted poll is simply tried again.
    if (poll(streams, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        targets[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(streams[i].fd);
        // poll passes over a negative descriptor, so the other stream can go on alone.
        streams[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // An exit with 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Whether any user may run the program at `path`: every folder on the way
// may be entered by others, and the program read and run.
bool openToAnyone(const fs::path& path) {
  struct stat info;
  // Both bits for others are needed: mode 0755 passes, 0750 does not.
  if (stat(path.c_str(), &info) != 0 || (info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
    return false;
  // Folders need only the execute bit for others, so 0711 is enough. The climb includes the root
  // folder itself; one closed folder anywhere makes the answer false.
  for (fs::path folder = path.parent_path();; folder = folder.parent_path()) {
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path() || folder.empty()) return true;
  }
}

// The folder of the test program, the tool and the listing shim, as an
// ordinary user may run and load them: the build's own, or, when that is
// closed to others, a copy of them made once (and removed at the end of the
// process).
fs::path programsForAnyone() {
  // Must outlive the copies' users, so it is static: its destructor removes the folder when the
  // process exits. It is created even when the build's own folder turns out to be open.
  static TempDir copies;
  // The initializer runs once, so later calls get the same folder without checking or copying
  // again.
  static const fs::path folder = [] {
    const fs::path self = testProgram();
    const fs::path here = self.parent_path();
    std::vector<fs::path> programs = {self, here / "depcheck"};
    if (fs::exists(here / "depcheck_listing_shim.so"))
      programs.push_back(here / "depcheck_listing_shim.so");
    // One closed program is enough to have all of them copied, which keeps the tool beside the
    // test program as toolPath expects.
    if (std::all_of(programs.begin(), programs.end(),
                    [](const fs::path& program) { return openToAnyone(program); })) {
      return here;
    }
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    // Replaces the folder's mode with 0755, so that others can enter it but only the owner can
    // change what is in it.
    fs::permissions(copies.path(), open);
    for (const fs::path& program : programs) {
      const fs::path copy = copies.path() / program.filename();
      fs::copy_file(program, copy);
      fs::permissions(copy, open);
    }
    return copies.path();
  }();
  return folder;
}

// setpriv where it is, for runs as an ordinary user; "" when there is none.
std::string setprivPath() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv", "/usr/sbin/setpriv"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return std::string();
}

// The user nobody, whom runs as an ordinary user are by default.
const char kNobody[] = "65534";

// The command that runs `program` (one of programsForAnyone) as the
// ordinary user `user`, with no supplementary groups, through setpriv.
std::vector<std::string> asOrdinaryUser(const std::string& program,
                                        const std::string& user = kNobody) {
  const std::string setpriv = setprivPath();
  // The "--" ends setpriv's own options, so that arguments callers append after the program reach
  // the program even when they start with a dash.
  return {setpriv.empty() ? "setpriv" : setpriv,
          "--reuid=" + user,
          "--regid=" + user,
          "--clear-groups",
          "--",
          program};
}

}  // namespace

ToolRun runDepcheckIn(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {toolPath()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runIn(directory, command);
}

// The effective user counts, since that is the one permission checks go by.
bool runningAsRoot() { return geteuid() == 0; }

ToolRun runDepcheckAsOrdinaryUserIn(const std::filesystem::path& directory,
                                    const std::vector<std::string>& arguments) {
  if (!runningAsRoot()) return runDepcheckIn(directory, arguments);
  std::vector<std::string> command = asOrdinaryUser((programsForAnyone() / "depcheck").string());
  command.insert(command.end(), arguments.begin(), arguments.end());
  return runIn(directory, command);
}

ToolRun runTestAsOrdinaryUser(const std::string& name) {
  // The child is no longer root, so rerunAsOrdinaryUser returns false there and the test body runs
  // instead of starting yet another child.
  std::vector<std::string> command =
      asOrdinaryUser((programsForAnyone() / testProgram().filename()).string());
  command.push_back("--gtest_filter=" + name);
  // Any user can normally enter "/", while the folder the tests were started in may be closed to
  // this one.
  return runIn("/", command);
}

#ifdef __linux__
ToolRun runDepcheckOnTerminal(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments,
                              const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> words = {toolPath()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // `words` must be complete by now: a later insertion could move the strings and leave these
  // pointers dangling.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  int side = -1;
  if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Raw: the bytes the tool writes, with no line ends turned into "\r\n".
  termios mode;
  // The mode is set before the fork, so it already holds when the tool writes its first byte.
  tcgetattr(side, &mode);
  cfmakeraw(&mode);
  tcsetattr(side, TCSANOW, &mode);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(side, STDERR_FILENO);
    close(out[0]);
    close(terminal);
    close(side);
    // Removed before the loop, so that a NO_COLOR given in `environment` still takes effect.
    unsetenv("NO_COLOR");
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // While the parent held this side open, reading `terminal` would not end after the tool had
  // exited.
  close(side);
  ToolRun run;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {terminal, POLLIN, 0}};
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
      } else {  // the end, or EIO once the tool has closed the terminal's other side
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
ToolRun runWithListings(const std::filesystem::path& directory, const char* shimMode,
                        const std::vector<std::string>& arguments) {
  const fs::path shim = testProgram().parent_path() / "depcheck_listing_shim.so";
  if (!fs::exists(shim)) throw std::runtime_error("no " + shim.string());
  // The variables are set in this process because the child inherits its environment. The loader
  // reads LD_PRELOAD when a program starts, so the running tests are not affected, and both are
  // removed afterwards to leave later runs alone.
  setenv("LD_PRELOAD", shim.c_str(), 1);
  setenv("LISTING_SHIM", shimMode, 1);
  const ToolRun result = runDepcheckIn(directory, arguments);
  unsetenv("LD_PRELOAD");
  unsetenv("LISTING_SHIM");
  return result;
}
#endif

std::string whyNoProcessLimit() {
  // An ordinary user needs no setpriv, as the limit binds that user directly.
  if (geteuid() == 0 && setprivPath().empty()) {
    return "setpriv (Debian: util-linux) is not installed: a limit on processes binds no "
           "process of root";
  }
  return std::string();
}

void openToEveryone(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const auto open = [](const fs::path& path) {
    std::error_code ignored;
    // Looks at the entry itself, so a link to a folder does not count as a folder.
    const bool folder = fs::is_directory(fs::symlink_status(path, ignored));
    // Bits are only added: a file of mode 0640 becomes 0666, one of 0755 becomes 0777. Failures
    // are ignored, entry by entry.
    fs::permissions(
        path,
        folder ? fs::perms::all
               : (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write),
        fs::perm_options::add | fs::perm_options::nofollow, ignored);
  };
  open(root);
  // Each folder is opened up before the iterator steps into it.
  for (const auto& item : fs::recursive_directory_iterator(root)) open(item.path());
}

// The path is built whether or not the library was there to be copied.
std::filesystem::path listingShim() { return programsForAnyone() / "depcheck_listing_shim.so"; }

ToolRun runDepcheckLimited(const std::filesystem::path& directory,
                           const std::vector<std::string>& arguments, const ToolLimits& limits) {
  // As root, a limit on processes binds only once the run is another
  // user's: one of its own, whom no other run counts against the limit
  // (tests run side by side).
  const bool asUser = limits.processes > 0 && geteuid() == 0;
  // The user's number comes from the process id and lies between 40000 and 59999: process 61234
  // gives 40000 + 1234 = 41234.
  std::vector<std::string> words = asUser
                                       ? asOrdinaryUser((programsForAnyone() / "depcheck").string(),
                                                        std::to_string(40000 + getpid() % 20000))
                                       : std::vector<std::string>{toolPath()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    for (const auto& [name, value] : limits.environment) setenv(name.c_str(), value.c_str(), 1);
    if (limits.addressSpace > 0) {
      // Soft and hard limit are equal, so a run without root's rights cannot raise its own limit.
      // Limits survive exec, so they pass through setpriv to the tool.
      const rlimit limit{static_cast<rlim_t>(limits.addressSpace),
                         static_cast<rlim_t>(limits.addressSpace)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.processes > 0) {
      const rlimit limit{static_cast<rlim_t>(limits.processes),
                         static_cast<rlim_t>(limits.processes)};
      setrlimit(RLIMIT_NPROC, &limit);
    }
    if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ToolRun run;
  pollfd streams[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* targets[2] = {&run.out, &run.err};
  int open = 2;
  bool killed = false;
  // The steady clock does not jump when the system's time is changed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(limits.timeoutSeconds);
  while (open > 0) {
    // The kill is sent once; the loop then goes on reading, so output written before it is kept.
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      killed = true;
    }
    // Waits at most 100 ms, so that the deadline is looked at again even when the tool writes
    // nothing.
    if (poll(streams, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        targets[i]->append(buffer, static_cast<size_t>(got));
      } else {
        close(streams[i].fd);
        streams[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  // `killed` comes first, or a run past its time would be reported as 137.
  run.status = killed ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace depcheck
