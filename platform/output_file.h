#ifndef DEPCHECK_PLATFORM_OUTPUT_FILE_H_
#define DEPCHECK_PLATFORM_OUTPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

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

}  // namespace platform

#endif  // DEPCHECK_PLATFORM_OUTPUT_FILE_H_
