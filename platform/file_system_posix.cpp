#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"
#include "platform/path_resolver.h"

namespace platform {
namespace {

// One cache for the whole run: a game's texture folder is listed once, not
// once per name.
PathResolver& resolver() {
  static PathResolver instance;
  return instance;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// Opens a resolved regular file for reading; -1 when that fails.
int openResolved(const std::string& resolved, const PathResolver::Details& details) {
  // O_NONBLOCK: a pipe or device swapped in after the directory was listed
  // must not hang the run.
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  const int fd = details.directoryFd >= 0 ? ::openat(details.directoryFd, details.leaf, flags)
                                          : ::open(resolved.c_str(), flags);
  if (fd < 0) return -1;
  // The listing usually knows the entry is a regular file; otherwise ask.
  struct stat info;
  if (!details.listedAsFile && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ == kClosed) return;
  ::close(descriptor(handle_));
  handle_ = kClosed;
}

size_t InputFile::read(unsigned char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(descriptor(handle_), buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return 0;
  }
}

bool InputFile::identify(FileIdentity& identity) const {
  struct stat info;
  if (handle_ == kClosed || fstat(descriptor(handle_), &info) != 0) return false;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool openForReading(const std::string& path, InputFile& file, std::string* diskPath) {
  file.close();
  std::string resolved;
  PathResolver::Details details;
  if (!resolver().resolve(path, PathResolver::Kind::kFile, resolved, &details)) return false;
  const int fd = openResolved(resolved, details);
  if (fd < 0) return false;
  file.handle_ = fd;
  if (diskPath != nullptr && details.caseFolded) *diskPath = resolved;
  return true;
}

bool isReadableFile(const std::string& path, std::string* diskPath) {
  std::string resolved;
  PathResolver::Details details;
  if (!resolver().resolve(path, PathResolver::Kind::kFile, resolved, &details)) return false;
  bool readable;
  if (details.listedAsFile) {
    // The listing says it is a regular file; whether it may be read is all
    // that is left to ask, which needs no open file.
    readable = details.directoryFd >= 0 ? faccessat(details.directoryFd, details.leaf, R_OK, 0) == 0
                                        : access(resolved.c_str(), R_OK) == 0;
  } else {
    const int fd = openResolved(resolved, details);
    readable = fd >= 0;
    if (readable) ::close(fd);
  }
  if (readable && diskPath != nullptr && details.caseFolded) *diskPath = resolved;
  return readable;
}

bool spellForCreation(const std::string& path, std::string& spelled, std::string& error) {
  std::string directory;
  if (resolver().resolve(path, PathResolver::Kind::kDirectory, directory)) {
    error = "is a directory";
    return false;
  }
  if (!resolver().resolveForCreation(path, spelled)) {
    error = std::strerror(ENOENT);
    return false;
  }
  return true;
}

bool changeDirectory(const std::string& path) {
  std::string resolved;
  if (!resolver().resolve(path, PathResolver::Kind::kDirectory, resolved)) return false;
  if (chdir(resolved.c_str()) != 0) return false;
  // The listings were keyed by paths relative to the old directory.
  resolver().forget();
  return true;
}

bool isSameFile(const std::string& first, const std::string& second) {
  std::string firstOnDisk;
  std::string secondOnDisk;
  struct stat a;
  struct stat b;
  return resolver().resolve(first, PathResolver::Kind::kFile, firstOnDisk) &&
         resolver().resolve(second, PathResolver::Kind::kFile, secondOnDisk) &&
         stat(firstOnDisk.c_str(), &a) == 0 && stat(secondOnDisk.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void writeStandardError(const std::string& text) {
  const char* data = text.data();
  size_t size = text.size();
  while (size > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace platform
