#ifndef DEPCHECK_PLATFORM_REPORT_FILE_H_
#define DEPCHECK_PLATFORM_REPORT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_identity.h"
#include "platform/temporary_files.h"

namespace depcheck {

namespace platform {

class EarlyWriteback;

// Where a report goes. A report file is written beside its destination under
// a name of its own and only takes the destination's place, in one rename,
// once it is complete: until then the old report stays whole, a run that
// fails or is killed never leaves half a report, and of several runs writing
// one report the last to finish wins whole. A symbolic link at the
// destination is replaced, never written through. A destination that is not
// a file at all (a device such as /dev/null or NUL, a pipe, a terminal) is
// written directly, since replacing it would replace the device.
class ReportFile {
 public:
  ReportFile();
  // Abandons the report unless it was committed.
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Prepares to write the report to `path`, spelled as it is on disk: creates
  // the file that will take its place, or opens a device. A relative path
  // keeps meaning what it meant here when the current directory changes
  // later. On failure `error` says why and nothing was changed.
  bool open(const std::string& path, std::string& error);
  // Writes to standard output instead; it is never closed here.
  void useStandardOutput();
  bool write(const char* data, size_t size, std::string& error);
  // Puts the complete report in the destination's place.
  bool commit(std::string& error);
  // Drops what was written; the destination stays as it was.
  void abandon();

  // What is at the destination now, not following a final symbolic link;
  // false when nothing is there (or the report goes to standard output).
  bool destinationIdentity(FileIdentity& identity) const;

 private:
  enum class Mode { kNone, kStandardOutput, kDevice, kReplace };

  // Writes straight into the device or pipe at the destination.
  bool openDevice(std::string& error);
  // Writes to a copy of the descriptor `stream` (POSIX).
  bool useStream(int stream, std::string& error);
  // Creates the file that will replace the destination.
  bool createTemporary(std::string& error);
  // Forgets the destination; nothing is open any more.
  void reset();

  Mode mode_ = Mode::kNone;
  std::intptr_t handle_ = -1;
  // POSIX: the destination's directory stays open, so that a change of the
  // current directory does not move the report. Windows: unused; the paths
  // are made absolute instead.
  int directoryFd_ = -1;
  std::string destination_;   // the leaf in directoryFd_ on POSIX, absolute on Windows
  std::string temporary_;     // likewise; empty unless one exists
  TrackedTemporary tracked_;  // the temporary file, for the handlers of a stop
  uint64_t written_ = 0;      // bytes of the report so far
  // Linux: puts a big report on disk as it grows (see the POSIX file).
  std::unique_ptr<EarlyWriteback> writeback_;
};

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_REPORT_FILE_H_
