/*
 * Writes a file or standard output through raw descriptors, with no buffer in between. Opening
 * either target first closes the one before, and a handle_ of -1 means nothing is open.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/output_file.h"

namespace platform {

OutputFile::~OutputFile() {
  std::string ignored;
  close(ignored);
}

bool OutputFile::create(const std::string& path, std::string& error) {
  std::string ignored;
  close(ignored);
  const std::string& resolved = path;
  // O_NONBLOCK makes a FIFO without a reader fail instead of blocking.
  const int fd =
      ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  ownsHandle_ = true;
  return true;
}

void OutputFile::useStandardOutput() {
  std::string ignored;
  close(ignored);
  handle_ = STDOUT_FILENO;
  ownsHandle_ = false;
}

// The system may take only part of the data, so the loop moves on by what was taken: of 10 bytes
// with 4 written, 6 remain. An interrupted call is repeated.
bool OutputFile::write(const char* data, size_t size, std::string& error) {
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Standard output is let go but stays open. handle_ becomes -1 even after a failure, so a second
// call returns true.
bool OutputFile::close(std::string& error) {
  if (handle_ < 0) return true;
  const bool closed = !ownsHandle_ || ::close(static_cast<int>(handle_)) == 0;
  if (!closed) error = std::strerror(errno);
  handle_ = -1;
  return closed;
}

}  // namespace platform
