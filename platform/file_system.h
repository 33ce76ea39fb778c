#ifndef DEPCHECK_PLATFORM_FILE_SYSTEM_H_
#define DEPCHECK_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <string>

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

// A file written from the start; standard output when made by `standardOutput`.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates `path`. On failure `error` says why.
  bool create(const std::string& path, std::string& error);
  // Writes to standard output, in binary mode.
  void useStandardOutput();
  bool write(const char* data, size_t size, std::string& error);
  // Closes the file; false (with `error`) when buffered data could not be
  // written out.
  bool close(std::string& error);

 private:
  std::intptr_t handle_ = -1;
  bool ownsHandle_ = false;
};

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
