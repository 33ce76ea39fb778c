#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "base/thread_group.h"
#include "platform/file_system.h"
#include "platform/report_file.h"

namespace depcheck {

namespace platform {
namespace {

const char kIsADirectory[] = "is a directory";

// A name beside the destination that no other run picks: the process id, the
// clock and a counter, and the exclusive create retries should one be taken
// all the same (another host on a shared file system). It starts with a dot
// so that listings do not show it, and keeps a bounded part of the
// destination's name so that a long name still fits.
std::string temporaryName(const std::string& destination, unsigned attempt) {
  static unsigned counter = 0;
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long stamp = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                   static_cast<unsigned long long>(now.tv_nsec) +
                                   attempt * 7919ull + (counter++) * 104729ull;
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".%ld-%llx.tmp", static_cast<long>(getpid()), stamp);
  return "." + destination.substr(0, 128) + suffix;
}

// Opens the directory that holds the report. O_PATH where there is one: the
// directory only has to be written into, not listed.
int openDirectory(const std::string& directory) {
#ifdef O_PATH
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  return ::open(directory.c_str(), flags);
}

// Not a file that a report replaces: a device, a pipe, a socket.
bool isSpecial(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode); }

// Standard output or error when it is the file `file`, otherwise -1.
int standardStreamAt(const struct stat& file) {
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat info;
    if (fstat(stream, &info) == 0 && info.st_dev == file.st_dev && info.st_ino == file.st_ino) {
      return stream;
    }
  }
  return -1;
}

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// A file that replaces another by rename is put on disk by the rename on
// ext4 (so that a crash cannot leave the replaced report empty): for a big
// report that is the last thing the run does, and its thread waits for
// it. So the disk is asked to start on each few megabytes as they are
// written, on a thread of its own, and the rename finds little left to do.
// It only asks: what the disk has not taken by then, the rename still
// writes, and a failure here changes nothing.
class EarlyWriteback {
 public:
  explicit EarlyWriteback(int fd) : fd_(fd) {
    started_ = thread_.start([this] { work(); });
  }
  ~EarlyWriteback() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    more_.notify_one();
    thread_.join();
  }
  // False when the system refused the thread.
  bool started() const { return started_; }
  EarlyWriteback(const EarlyWriteback&) = delete;
  EarlyWriteback& operator=(const EarlyWriteback&) = delete;

  // The file holds `end` bytes now.
  void written(uint64_t end) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      end_ = end;
    }
    more_.notify_one();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      more_.wait(lock, [&] { return stopping_ || end_ > asked_; });
      if (stopping_) return;
      const uint64_t from = asked_;
      const uint64_t to = end_;
      asked_ = to;
      lock.unlock();
#ifdef __linux__
      ::sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                        SYNC_FILE_RANGE_WRITE);
#endif
      lock.lock();
    }
  }

  const int fd_;  // closed only once this is gone
  std::mutex mutex_;
  std::condition_variable more_;
  uint64_t end_ = 0;
  uint64_t asked_ = 0;  // the bytes the disk was asked to start on
  bool stopping_ = false;
  bool started_ = false;
  ThreadGroup thread_;  // last: it starts once the rest is ready
};

namespace {

// A report this big is worth a thread that starts its writeback early.
constexpr uint64_t kEarlyWritebackFrom = uint64_t{1} << 20;

}  // namespace

ReportFile::ReportFile() = default;

ReportFile::~ReportFile() { abandon(); }

bool ReportFile::open(const std::string& path, std::string& error) {
  abandon();
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat info;
  if (leaf.empty() || leaf == "." || leaf == "..") {
    error = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kIsADirectory
                                                                    : std::strerror(ENOENT);
    return false;
  }
  directoryFd_ = openDirectory(directory);
  if (directoryFd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  destination_ = leaf;
  if (fstatat(directoryFd_, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = kIsADirectory;
      reset();
      return false;
    }
    // A device or a pipe is written where it is, and so is one reached
    // through a link (/dev/stdout is one): replacing it would replace the
    // device or the link to it, and writing to it overwrites no file.
    if (isSpecial(info.st_mode)) return openDevice(error);
    struct stat target;
    if (S_ISLNK(info.st_mode) && fstatat(directoryFd_, leaf.c_str(), &target, 0) == 0) {
      if (isSpecial(target.st_mode)) return openDevice(error);
      // A link to the file that is the run's own output (/dev/stdout with
      // the output sent to a file) means that output, as it was opened.
      const int stream = standardStreamAt(target);
      if (stream >= 0) return useStream(stream, error);
    }
  } else if (errno != ENOENT) {
    error = std::strerror(errno);
    reset();
    return false;
  }
  return createTemporary(error);
}

bool ReportFile::openDevice(std::string& error) {
  // O_NONBLOCK makes a FIFO without a reader fail instead of blocking.
  const int fd =
      openat(directoryFd_, destination_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info;
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // A file took the device's place meanwhile: it is replaced after all.
    ::close(fd);
    return createTemporary(error);
  }
  if (fd < 0) {
    error = std::strerror(errno);
    reset();
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  handle_ = fd;
  mode_ = Mode::kDevice;
  return true;
}

bool ReportFile::useStream(int stream, std::string& error) {
  const int fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    reset();
    return false;
  }
  handle_ = fd;
  mode_ = Mode::kDevice;
  return true;
}

bool ReportFile::createTemporary(std::string& error) {
  // A report that replaces a file keeps that file's permissions: one made
  // private stays private. A new report, or one that replaces a link, gets
  // the usual ones.
  struct stat replaced;
  const bool keepMode =
      fstatat(directoryFd_, destination_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(replaced.st_mode);
  const mode_t mode = keepMode ? (replaced.st_mode & 0777) : 0666;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporaryName(destination_, attempt);
    // Known to the handlers of a stop (Ctrl-C, kill) before it is there.
    tracked_.track(directoryFd_, name);
    // O_EXCL: a new file, never one that is there already, nor a link.
    // Created with the mode it is to have, less the umask, it is never open
    // to more readers than the file it replaces.
    const int fd = openat(directoryFd_, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    const int failure = errno;
    if (fd >= 0) {
      tracked_.made();
      // The bits the umask took are given back before anything is written.
      // Where that fails, the report is only more private than the old one.
      if (keepMode) fchmod(fd, mode);
      temporary_ = name;
      handle_ = fd;
      mode_ = Mode::kReplace;
      return true;
    }
    tracked_.forget();
    errno = failure;
    if (errno != EEXIST) break;
  }
  error = std::strerror(errno);
  reset();
  return false;
}

void ReportFile::useStandardOutput() {
  abandon();
  handle_ = STDOUT_FILENO;
  mode_ = Mode::kStandardOutput;
}

bool ReportFile::write(const char* data, size_t size, std::string& error) {
  if (mode_ == Mode::kNone) {
    error = std::strerror(EBADF);
    return false;
  }
  while (size > 0) {
    const ssize_t written = ::write(descriptor(handle_), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    written_ += static_cast<uint64_t>(written);
  }
#ifdef __linux__
  if (mode_ == Mode::kReplace && written_ >= kEarlyWritebackFrom) {
    if (!writeback_) {
      writeback_ = std::make_unique<EarlyWriteback>(descriptor(handle_));
      // No thread to be had: the rename does it all, as it would anyway.
      if (!writeback_->started()) writeback_.reset();
    }
    if (writeback_) writeback_->written(written_);
  }
#endif
  return true;
}

bool ReportFile::commit(std::string& error) {
  switch (mode_) {
    case Mode::kNone:
      error = std::strerror(EBADF);
      return false;
    case Mode::kStandardOutput:
      return true;
    case Mode::kDevice:
    case Mode::kReplace:
      break;
  }
  writeback_.reset();  // it uses the descriptor
  // close reports the write errors that a network file system defers.
  const bool closed = ::close(descriptor(handle_)) == 0;
  handle_ = -1;
  if (!closed) {
    error = std::strerror(errno);
    abandon();
    return false;
  }
  if (mode_ == Mode::kReplace) {
    if (renameat(directoryFd_, temporary_.c_str(), directoryFd_, destination_.c_str()) != 0) {
      error = std::strerror(errno);
      abandon();
      return false;
    }
    tracked_.forget();
    temporary_.clear();
  }
  reset();
  return true;
}

void ReportFile::abandon() {
  if (mode_ == Mode::kStandardOutput) {
    // Standard output is not this object's to close.
    handle_ = -1;
    mode_ = Mode::kNone;
    return;
  }
  writeback_.reset();  // it uses the descriptor
  if (handle_ >= 0) ::close(descriptor(handle_));
  handle_ = -1;
  if (!temporary_.empty()) {
    unlinkat(directoryFd_, temporary_.c_str(), 0);
    tracked_.forget();
    temporary_.clear();
  }
  reset();
}

void ReportFile::reset() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
  destination_.clear();
  mode_ = Mode::kNone;
  written_ = 0;
}

bool ReportFile::destinationIdentity(FileIdentity& identity) const {
  struct stat info;
  if (directoryFd_ < 0 ||
      fstatat(directoryFd_, destination_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return false;
  }
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return true;
}

}  // namespace platform

}  // namespace depcheck
