#include "platform/temporary_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <filesystem>

#include "testing/temp_dir.h"

#endif

namespace depcheck {

#ifndef _WIN32

namespace {

// How a process with temporary files is stopped.
enum class Stop { kSignal, kTerminate };

struct StopCase {
  Stop how;
  int signal;   // what ends the process
  bool unmade;  // besides, a file tracked that is never made
};

// A process stopped by a signal or an abort takes its temporary files with
// it; one that has its final name stays. A file tracked and never made is
// waited for a moment only.
TEST(TemporaryFilesTest, StoppedProcessRemovesItsTemporaryFiles) {
  const StopCase cases[] = {{Stop::kSignal, SIGTERM, true},
                            {Stop::kSignal, SIGINT, false},
                            {Stop::kSignal, SIGHUP, false},
                            {Stop::kTerminate, SIGABRT, false}};
  for (const StopCase& row : cases) {
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Quiet: an abort says so on standard error.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
      const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
      platform::TrackedTemporary* made = new platform::TrackedTemporary;
      made->track(folder, ".made.tmp");
      close(openat(folder, ".made.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644));
      made->made();
      platform::TrackedTemporary* named = new platform::TrackedTemporary;
      named->track(folder, ".named.tmp");
      close(openat(folder, ".named.tmp", O_WRONLY | O_CREAT | O_EXCL, 0644));
      named->made();
      renameat(folder, ".named.tmp", folder, "named.txt");
      named->forget();
      if (row.unmade) (new platform::TrackedTemporary)->track(folder, ".unmade.tmp");
      if (row.how == Stop::kTerminate) std::terminate();
      raise(row.signal);
      _exit(0);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal) << row.signal;
    EXPECT_FALSE(dir.exists(".made.tmp")) << row.signal;
    EXPECT_TRUE(dir.exists("named.txt")) << row.signal;
  }
}

}  // namespace
#endif

}  // namespace depcheck
