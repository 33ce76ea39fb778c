#ifndef DEPCHECK_PLATFORM_FILE_SYSTEM_H_
#define DEPCHECK_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

// The only place that talks to the operating system's file API. Paths use
// Windows conventions everywhere: '\' and '/' both separate directories, and
// names are looked up without regard to ASCII case. On Windows the system does
// that itself; on POSIX systems every path is resolved component by component
// against cached directory listings.
namespace platform {

// A regular file opened for reading only.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `size` bytes; returns how many were read, 0 at the end of the
  // file or on an error.
  size_t read(unsigned char* buffer, size_t size);
  // Which file this is; false when the system cannot tell.
  bool identify(FileIdentity& identity) const;
  void close();

 private:
  friend bool openForReading(const std::string&, InputFile&, std::string*);
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
};

// Opens an existing regular file without blocking: directories, pipes and
// devices do not count as files. When the file was found under a spelling
// other than `path`'s and `diskPath` is given, it receives that spelling.
bool openForReading(const std::string& path, InputFile& file, std::string* diskPath = nullptr);

// True when `path` is a regular file that could be opened for reading, as
// `openForReading` would find it; cheaper than opening it.
bool isReadableFile(const std::string& path, std::string* diskPath = nullptr);

// The spelling on disk of `path` for a report about to be written there: its
// directory must exist, and an existing file under another spelling is the
// one replaced. On failure `error` says why ("is a directory" for one).
bool spellForCreation(const std::string& path, std::string& spelled, std::string& error);

// Makes `path` the current directory; false when that fails.
bool changeDirectory(const std::string& path);

// True when both paths name one existing file.
bool isSameFile(const std::string& first, const std::string& second);

// Writes to standard error, bytes unchanged.
void writeStandardError(const std::string& text);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

}  // namespace platform

#endif  // DEPCHECK_PLATFORM_FILE_SYSTEM_H_
