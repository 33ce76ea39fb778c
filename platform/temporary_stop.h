#ifndef DEPCHECK_PLATFORM_TEMPORARY_STOP_H_
#define DEPCHECK_PLATFORM_TEMPORARY_STOP_H_

// Between the registry of temporary files (temporary_files.cpp) and the
// system's side of it (temporary_files_posix.cpp, _win32.cpp): what a stop
// does with each file, and how a thread waits.

#include <cstdint>

namespace depcheck {

namespace platform {
namespace temporaries {

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

// Once, before the first file is tracked: the handlers of a stop, which
// call removeAllAndStop.
void installStopHandlers();
// Removes one file; safe in a POSIX signal handler.
void removeFile(std::intptr_t folder, const PathChar* name);
// About a millisecond; safe in a POSIX signal handler.
void pauseBriefly();
// For a thread that must not go on once a stop has begun: the stop ends
// the process meanwhile.
[[noreturn]] void waitForTheEnd();

// Removes every file tracked, once the threads making one have made it (for
// a while at most); from then on no thread makes another.
void removeAllAndStop();

}  // namespace temporaries
}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_TEMPORARY_STOP_H_
