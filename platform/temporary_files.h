#ifndef DEPCHECK_PLATFORM_TEMPORARY_FILES_H_
#define DEPCHECK_PLATFORM_TEMPORARY_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace depcheck {

namespace platform {

// A temporary file of the process (a report before it takes its place, a
// packed file before it has its name), known to the handlers that remove
// such files when the process is stopped: on POSIX systems SIGINT, SIGTERM
// and SIGHUP (unless the process ignores them or someone else handles
// them), on Windows Ctrl-C, Ctrl-Break and the console closing, and on both
// an abort through std::terminate. The stop then goes on as it would have.
// Every other way out of a run removes its temporary files itself.
//
// A file is tracked from before it is made until it is gone or has its
// final name, so that at no moment does one exist unknown: a name tracked
// and not made yet, or renamed already, costs the handler an unlink that
// finds nothing. Once a stop has begun, a thread that tracks or forgets a
// file waits there for the end, so that no file is made behind the
// handler's back. Only so many files are tracked at once (as many as
// threads copy, and some); one beyond that is only removed the other ways.
class TrackedTemporary {
 public:
  TrackedTemporary() = default;
  ~TrackedTemporary() { forget(); }
  TrackedTemporary(const TrackedTemporary&) = delete;
  TrackedTemporary& operator=(const TrackedTemporary&) = delete;

#ifdef _WIN32
  // The file at `path`, as CreateFileW takes it.
  void track(const std::wstring& path);
#else
  // The file `name` in the folder open as `folder`, which stays open while
  // the file is tracked.
  void track(int folder, const std::string& name);
#endif
  // The file has been made, or making it failed: from now on a stop
  // removes it at once.
  void made();
  // The file is gone, or has its final name.
  void forget();

 private:
#ifdef _WIN32
  using PathChar = wchar_t;
#else
  using PathChar = char;
#endif
  void track(std::intptr_t folder, const PathChar* name, size_t length);

  int slot_ = -1;  // in the registry, or -1
};

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_TEMPORARY_FILES_H_
