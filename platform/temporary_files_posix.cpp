#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "platform/temporary_files.h"
#include "platform/temporary_stop.h"

namespace depcheck {

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTemporariesOnSignal(int signal) {
  temporaries::removeAllAndStop();
  // SA_RESETHAND has restored the default action: raised again, the signal
  // ends the process as it would have without this handler, once the
  // handler returns.
  raise(signal);
}

std::terminate_handler previousTerminate = nullptr;

void removeTemporariesOnTerminate() {
  temporaries::removeAllAndStop();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

void TrackedTemporary::track(int folder, const std::string& name) {
  track(folder, name.c_str(), name.size());
}

void temporaries::installStopHandlers() {
  for (const int signal : kStopSignals) {
    struct sigaction current;
    // A signal that is ignored (nohup) or handled by someone else stays so.
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTemporariesOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
  previousTerminate = std::set_terminate(removeTemporariesOnTerminate);
}

void temporaries::removeFile(std::intptr_t folder, const PathChar* name) {
  unlinkat(static_cast<int>(folder), name, 0);
}

void temporaries::pauseBriefly() {
  const timespec pause{0, 1000000};
  nanosleep(&pause, nullptr);
}

void temporaries::waitForTheEnd() {
  for (;;) ::pause();
}

}  // namespace platform

}  // namespace depcheck
