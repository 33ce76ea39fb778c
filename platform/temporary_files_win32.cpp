#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>
#include <exception>

#include "platform/temporary_files.h"
#include "platform/temporary_stop.h"

namespace depcheck {

namespace platform {
namespace {

// Runs on a thread of its own, made for the event, while the others go on.
BOOL WINAPI removeTemporariesOnStop(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      temporaries::removeAllAndStop();
      break;
    default:
      break;
  }
  return FALSE;  // the next handler, in the end the system's, ends the process
}

std::terminate_handler previousTerminate = nullptr;

void removeTemporariesOnTerminate() {
  temporaries::removeAllAndStop();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

}  // namespace

void TrackedTemporary::track(const std::wstring& path) { track(-1, path.c_str(), path.size()); }

void temporaries::installStopHandlers() {
  SetConsoleCtrlHandler(removeTemporariesOnStop, TRUE);
  previousTerminate = std::set_terminate(removeTemporariesOnTerminate);
}

void temporaries::removeFile(std::intptr_t, const PathChar* name) {
  // The file may still be open on another thread: opened with
  // FILE_SHARE_DELETE, it goes once the process's handles close.
  DeleteFileW(name);
}

void temporaries::pauseBriefly() { Sleep(1); }

void temporaries::waitForTheEnd() {
  for (;;) Sleep(INFINITE);
}

}  // namespace platform

}  // namespace depcheck
