/*
 * Keeps bytes in a file without a name, which the system frees once its descriptor is closed, even
 * when the process is killed. An append goes to the end, tracked in size_, and hands back the
 * offset that read and release later take. Positions are passed with each call, so reads and
 * appends do not disturb each other. A successful open has to come first.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/scratch_file.h"

namespace depcheck {

namespace platform {

ScratchFile::~ScratchFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ScratchFile::open(const std::string& folder, std::string& error) {
  const std::string path = folder.empty() ? "." : folder;
  int fd = -1;
#ifdef O_TMPFILE
  // Linux: a file that never has a name.
  fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  // Elsewhere, or where the file system cannot: a hidden name, dropped as
  // soon as the file is open.
  static unsigned counter = 0;
  // Skipped when O_TMPFILE gave a descriptor. O_EXCL turns a taken name into EEXIST, and the
  // counter makes the next name differ; another error ends the loop.
  for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string name =
        path + "/.depcheck-scratch-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::unlink(name.c_str());
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

bool ScratchFile::append(const char* data, size_t size, uint64_t& offset, std::string& error) {
  offset = size_;
  while (size > 0) {
    const ssize_t written =
        ::pwrite(static_cast<int>(handle_), data, size, static_cast<off_t>(size_));
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    // Moves on after a partial write too: 4096 of 10000 bytes written at 0 leave 5904 for 4096.
    // Bytes written before a failure stay counted, so a later append lands after them.
    size_ += static_cast<uint64_t>(written);
  }
  return true;
}

bool ScratchFile::read(uint64_t offset, char* data, size_t size, std::string& error) const {
  while (size > 0) {
    const ssize_t got = ::pread(static_cast<int>(handle_), data, size, static_cast<off_t>(offset));
    // Zero is the end of the file, which sets no errno and so needs its own text.
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      error = got < 0 ? std::strerror(errno) : "the scratch file is cut short";
      return false;
    }
    data += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

void ScratchFile::release(uint64_t offset, uint64_t size) {
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
  // The length stays, so later offsets remain valid. Where holes are unsupported, the bytes simply
  // stay.
  fallocate(static_cast<int>(handle_), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
            static_cast<off_t>(offset), static_cast<off_t>(size));
#else
  (void)offset;
  (void)size;
#endif
}

}  // namespace platform

}  // namespace depcheck
