#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/thread_group.h"
#include "platform/copy_file.h"
#include "platform/temporary_files.h"

namespace depcheck {

namespace platform {
namespace {

constexpr size_t kBufferSize = size_t{1} << 20;

std::string reason() { return std::strerror(errno); }

void closeHandle(std::intptr_t& handle) {
  if (handle >= 0) ::close(static_cast<int>(handle));
  handle = -1;
}

int openFolderAt(int parent, const char* name) {
  // O_NOFOLLOW: a link in place of a folder is refused, wherever it points.
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isEmptyFolder(int fd) {
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* stream = fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return false;
  }
  bool empty = true;
  while (const dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(stream);
  return empty;
}

// A name for the copy while it is written, unique in the process and
// hidden, so that a folder listing never shows a half-written file under
// the name it will have.
std::string temporaryName(const std::string& leaf) {
  static std::atomic<int> counter{0};
  static const std::string process = std::to_string(::getpid());
  return ".depcheck-" + process + "-" + std::to_string(++counter) + "-" + leaf.substr(0, 64);
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Gives the finished temporary file its name, never replacing a file there.
bool rename(int folder, const std::string& temporary, const std::string& leaf) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(folder, temporary.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // A file system without the flag: a hard link fails on an existing name.
  if (::linkat(folder, temporary.c_str(), folder, leaf.c_str(), 0) != 0) return false;
  ::unlinkat(folder, temporary.c_str(), 0);
  return true;
}

// Where the system can make a file without a name and give it one when it
// is complete (Linux: O_TMPFILE, linked through /proc), a run that fails or
// is killed part-way leaves nothing at all; linking also fails on an existing
// name, so nothing is replaced.
bool unnamedFilesWork() {
#ifdef O_TMPFILE
  static const bool work = ::access("/proc/self/fd", X_OK) == 0;
  return work;
#else
  return false;
#endif
}

// A descriptor of a file being written, closed however the writing ends.
class Written {
 public:
  explicit Written(int fd) : fd_(fd) {}
  ~Written() {
    if (fd_ >= 0) ::close(fd_);
  }
  Written(const Written&) = delete;
  Written& operator=(const Written&) = delete;
  int fd() const { return fd_; }
  // Closes it now: false, with errno, when the close reports an error.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Writes `leaf` in `folder` as a file without a name, then links it;
// -1 when the file system makes no such files (the caller falls back), else
// 1 or 0.
template <typename Fill>
int writeUnnamedFile(int folder, const std::string& leaf, mode_t mode, std::string& error,
                     const Fill& fill) {
#ifdef O_TMPFILE
  Written out(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (out.fd() < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return -1;
    error = reason();
    return 0;
  }
  bool done = fill(out.fd());
  if (!done) error = reason();
  if (done) {
    const std::string self = "/proc/self/fd/" + std::to_string(out.fd());
    if (::linkat(AT_FDCWD, self.c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      done = false;
      error = errno == EEXIST ? "a file of that name is there already" : reason();
    }
  }
  if (!out.close() && done) {
    // The name is there, but the bytes may not be: take it back.
    error = reason();
    ::unlinkat(folder, leaf.c_str(), 0);
    done = false;
  }
  return done ? 1 : 0;
#else
  (void)folder, (void)leaf, (void)mode, (void)error, (void)fill;
  return -1;
#endif
}

// The temporary file of writeNewFile, removed unless it got its name, on
// every way out (a write that failed, running out of memory); known to the
// handlers of a stop (Ctrl-C, kill) for as long as it is there.
class TemporaryIn {
 public:
  TemporaryIn(int folder, std::string name) : folder_(folder), name_(std::move(name)) {
    tracked_.track(folder_, name_);
  }
  ~TemporaryIn() {
    if (!named_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  TemporaryIn(const TemporaryIn&) = delete;
  TemporaryIn& operator=(const TemporaryIn&) = delete;
  const std::string& name() const { return name_; }
  void made() { tracked_.made(); }
  // Renamed: nothing of it is left to remove.
  void named() { named_ = true; }

 private:
  int folder_;
  std::string name_;
  bool named_ = false;
  TrackedTemporary tracked_;  // last: forgotten once the file is gone
};

// Writes one new file `leaf` in `folder`, whole or not at all: `fill` writes
// its bytes to the descriptor. On any failure nothing stays behind.
template <typename Fill>
bool writeNewFile(int folder, const std::string& leaf, mode_t mode, std::string& error,
                  const Fill& fill) {
  if (unnamedFilesWork()) {
    const int written = writeUnnamedFile(folder, leaf, mode, error, fill);
    if (written >= 0) return written == 1;
  }
  // Otherwise through a temporary name, renamed into place.
  TemporaryIn temporary(folder, temporaryName(leaf));
  Written out(::openat(folder, temporary.name().c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.fd() < 0) {
    error = reason();
    temporary.named();  // not made: nothing to remove
    return false;
  }
  temporary.made();
  bool done = fill(out.fd());
  if (!done) error = reason();
  if (!out.close() && done) {
    done = false;
    error = reason();
  }
  if (done && !rename(folder, temporary.name(), leaf)) {
    done = false;
    error = errno == EEXIST ? "a file of that name is there already" : reason();
  }
  if (done) temporary.named();
  return done;
}

// Reads `source` through `each(data, size)` up to the size it had when it
// was opened (one read for a small file, not a second one to see its end);
// false on an error.
template <typename Each>
bool readAll(int in, off_t size, unsigned char* buffer, const Each& each) {
  off_t left = size;
  while (left > 0) {
    const size_t want =
        left < static_cast<off_t>(kBufferSize) ? static_cast<size_t>(left) : kBufferSize;
    const ssize_t got = ::read(in, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;  // cut short since: what there is
    if (!each(buffer, static_cast<size_t>(got))) return false;
    left -= got;
  }
  return true;
}

// What a thread keeps between copies, through plain pointers: see
// keepUntilThreadEnds.
struct Buffer {
  unsigned char bytes[kBufferSize];
};

unsigned char* sharedBuffer() {
  thread_local unsigned char* buffer = nullptr;
  if (buffer == nullptr) buffer = keepUntilThreadEnds(std::unique_ptr<Buffer>(new Buffer))->bytes;
  return buffer;
}

// Folders opened on the way to a file: to look in, not to list.
#ifdef O_PATH
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Links followed on the way to one file before it counts as a loop.
constexpr int kMaxLinks = 40;

// A descriptor, closed when it goes or is replaced.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(-1); }
  void reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
  }
};

// The names of `path` pushed on `pending` so that the first comes off first.
void pushNames(const std::string& path, std::vector<std::string>& pending) {
  size_t end = path.size();
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) pending.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

// What the link `name` in `folder` holds.
bool readLinkAt(int folder, const std::string& name, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t got = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return false;
    if (static_cast<size_t>(got) < buffer.size()) {
      target.assign(buffer.data(), static_cast<size_t>(got));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Follows the names on `pending` from `folder`, which is at `real` ("" for
// the root), a folder at a time, links replaced by what they hold; `real`
// ends where they lead. Nothing is ever asked of the system by a whole path,
// so no length is too long.
bool walkToRealPath(Descriptor& folder, std::string& real, std::vector<std::string>& pending,
                    std::string& error) {
  const auto failed = [&] {
    error = reason();
    return false;
  };
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (real.empty()) continue;  // above the root is the root
      folder.reset(::openat(folder.fd, "..", kWalkFlags));
      if (folder.fd < 0) return failed();
      real.erase(real.rfind('/'));
      continue;
    }
    // A folder on the way is entered first, as most are; what is not one
    // is looked at then.
    if (!pending.empty()) {
      const int next = ::openat(folder.fd, name.c_str(), kWalkFlags | O_NOFOLLOW);
      if (next >= 0) {
        folder.reset(next);
        real += '/' + name;
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return failed();
    }
    struct stat info;
    if (::fstatat(folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return failed();
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      if (++links > kMaxLinks) {
        errno = ELOOP;
        return failed();
      }
      if (!readLinkAt(folder.fd, name, target)) return failed();
      if (!target.empty() && target[0] == '/') {
        folder.reset(::open("/", kWalkFlags));
        if (folder.fd < 0) return failed();
        real.clear();
      }
      pushNames(target, pending);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      folder.reset(::openat(folder.fd, name.c_str(), kWalkFlags | O_NOFOLLOW));
      if (folder.fd < 0) return failed();
      real += '/' + name;
      continue;
    }
    if (!pending.empty()) {
      errno = ENOTDIR;
      return failed();
    }
    real += '/' + name;
    return true;
  }
  return true;  // a folder
}

// The folder `folder` (a real path: absolute, no links), opened a folder
// at a time without following a link: one there now (swapped in since the
// path was found) is refused.
int openRealFolder(const std::string& folder, std::string& error) {
  Descriptor current;
  current.reset(::open("/", kWalkFlags));
  size_t start = 1;
  while (current.fd >= 0 && start < folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    if (end > start) {
      current.reset(
          ::openat(current.fd, folder.substr(start, end - start).c_str(), kWalkFlags | O_NOFOLLOW));
    }
    start = end + 1;
  }
  if (current.fd < 0) {
    error = errno == ELOOP || errno == ENOTDIR
                ? "a link or a file is on its way now, where a folder was"
                : reason();
    return -1;
  }
  const int fd = current.fd;
  current.fd = -1;
  return fd;
}

// The folder a thread read its last source from, kept open for its next
// one: the files of one folder are copied together.
struct SourceFolder {
  std::string folder;
  Descriptor handle;
};
thread_local SourceFolder* sourceFolderHere = nullptr;

SourceFolder& sourceFolder() {
  if (sourceFolderHere == nullptr) {
    sourceFolderHere = keepUntilThreadEnds(std::make_unique<SourceFolder>());
  }
  return *sourceFolderHere;
}

// Opens the regular file at the real path `source`, as readFile tells.
int openSource(const std::string& source, struct stat& info, std::string& error) {
  const size_t slash = source.rfind('/');
  if (source.empty() || source[0] != '/' || slash + 1 >= source.size()) {
    error = "not a real path";
    return -1;
  }
  const std::string folder = source.substr(0, slash);
  const std::string leaf = source.substr(slash + 1);
  bool fresh = false;
  SourceFolder& last = sourceFolder();
  for (;;) {
    if (last.handle.fd < 0 || last.folder != folder) {
      last.handle.reset(openRealFolder(folder, error));
      if (last.handle.fd < 0) return -1;
      last.folder = folder;
      fresh = true;
    }
    const int in =
        ::openat(last.handle.fd, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0 && errno == ENOENT && !fresh) {
      // The folder kept open may have gone since; its path is walked again.
      last.handle.reset(-1);
      continue;
    }
    if (in < 0) {
      error = errno == ELOOP ? "a link is there now, not the file that was checked" : reason();
      return -1;
    }
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
      error = "not a regular file";
      ::close(in);
      return -1;
    }
    return in;
  }
}

// The folder a thread entered last in a tree, kept open for its next file:
// files of one folder come together.
struct LastFolder {
  const OutputTree* tree = nullptr;
  std::string folder;  // below the tree
  std::intptr_t handle = -1;
  ~LastFolder() { closeHandle(handle); }
  void forget() {
    closeHandle(handle);
    tree = nullptr;
  }
};
thread_local LastFolder* lastFolderHere = nullptr;

LastFolder& lastFolderOfThread() {
  if (lastFolderHere == nullptr)
    lastFolderHere = keepUntilThreadEnds(std::make_unique<LastFolder>());
  return *lastFolderHere;
}

}  // namespace

OutputTree::~OutputTree() {
  if (lastFolderHere != nullptr && lastFolderHere->tree == this) lastFolderHere->forget();
  closeHandle(root_);
}

bool OutputTree::open(const std::string& path, std::string& error) {
  path_ = path;
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    error = reason();
    return false;
  }
  const int fd = openFolderAt(AT_FDCWD, path.c_str());
  if (fd < 0) {
    error = errno == ENOTDIR || errno == ELOOP ? "not a folder" : reason();
    return false;
  }
  root_ = fd;
  if (!isEmptyFolder(fd)) {
    error = "the folder is not empty";
    closeHandle(root_);
    return false;
  }
  return true;
}

bool OutputTree::enterFolderOf(const std::string& place, std::intptr_t& folder, std::string& leaf,
                               std::string& error) {
  const size_t slash = place.rfind('/');
  const std::string folderText = slash == std::string::npos ? "" : place.substr(0, slash);
  leaf = slash == std::string::npos ? place : place.substr(slash + 1);
  if (folderText.empty()) {
    folder = root_;
    return true;
  }
  LastFolder& lastFolder = lastFolderOfThread();
  if (lastFolder.tree == this && lastFolder.handle >= 0 && folderText == lastFolder.folder) {
    folder = lastFolder.handle;
    return true;
  }
  lastFolder.forget();
  int current = static_cast<int>(root_);
  size_t start = 0;
  while (start <= folderText.size()) {
    size_t end = folderText.find('/', start);
    if (end == std::string::npos) end = folderText.size();
    const std::string component = folderText.substr(start, end - start);
    if (::mkdirat(current, component.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make the folder '" + folderText.substr(0, end) + "': " + reason();
    }
    const int next = openFolderAt(current, component.c_str());
    const int failure = errno;
    if (current != root_) ::close(current);
    if (next < 0) {
      if (error.empty()) {
        error = "cannot enter the folder '" + folderText.substr(0, end) + "': " +
                (failure == ENOTDIR || failure == ELOOP ? std::string("not a folder")
                                                        : std::strerror(failure));
      }
      return false;
    }
    error.clear();
    current = next;
    start = end + 1;
  }
  lastFolder.tree = this;
  lastFolder.handle = current;
  lastFolder.folder = folderText;
  folder = current;
  return true;
}

bool OutputTree::copy(const std::string& source, const std::string& place, const ByteSink& sink,
                      CopiedFile& copied, std::string& error) {
  struct stat info;
  const int in = openSource(source, info, error);
  if (in < 0) return false;
  std::intptr_t folder = -1;
  std::string leaf;
  if (!enterFolderOf(place, folder, leaf, error)) {
    ::close(in);
    return false;
  }
  unsigned char* buffer = sharedBuffer();
  copied.size = 0;
  const bool done =
      writeNewFile(static_cast<int>(folder), leaf, info.st_mode & 0777, error, [&](int out) {
        const bool all =
            readAll(in, info.st_size, buffer, [&](const unsigned char* data, size_t size) {
              if (sink) sink(data, size);
              copied.size += size;
              return writeAll(out, data, size);
            });
        if (!all) return false;
        // The copy keeps the source's times, so that tools that compare them
        // see the same file.
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        return ::futimens(out, times) == 0;
      });
  ::close(in);
  copied.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
  return done;
}

bool OutputTree::write(const std::string& place,
                       const std::function<void(const ByteSink&)>& produce, std::string& error) {
  std::intptr_t folder = -1;
  std::string leaf;
  if (!enterFolderOf(place, folder, leaf, error)) return false;
  return writeNewFile(static_cast<int>(folder), leaf, 0666, error, [&](int out) {
    bool written = true;
    produce([&](const unsigned char* data, size_t size) {
      written = written && writeAll(out, data, size);
    });
    return written;
  });
}

bool readFile(const std::string& source, const std::function<void(const CopiedFile&)>& opened,
              const ByteSink& sink, CopiedFile& read, std::string& error) {
  struct stat info;
  const int in = openSource(source, info, error);
  if (in < 0) return false;
  read.modified = static_cast<int64_t>(info.st_mtim.tv_sec);
  opened(CopiedFile{static_cast<uint64_t>(info.st_size), read.modified});
  read.size = 0;
  const bool done =
      readAll(in, info.st_size, sharedBuffer(), [&](const unsigned char* data, size_t size) {
        sink(data, size);
        read.size += size;
        return true;
      });
  if (!done) error = reason();
  ::close(in);
  return done;
}

bool realPath(const std::string& path, std::string& real, std::string& error) {
  std::vector<std::string> pending;
  pushNames(path, pending);
  Descriptor folder;
  std::string walked;
  if (!path.empty() && path[0] == '/') {
    folder.reset(::open("/", kWalkFlags));
  } else {
    // The current directory as the system has it, links resolved.
    walked = currentDirectory();
    if (walked.empty()) {
      error = "the current directory cannot be told";
      return false;
    }
    if (walked == "/") walked.clear();
    folder.reset(::open(".", kWalkFlags));
  }
  if (folder.fd < 0) {
    error = reason();
    return false;
  }
  if (!walkToRealPath(folder, walked, pending, error)) return false;
  real = walked.empty() ? "/" : walked;
  return true;
}

bool realPathIn(const std::string& realFolder, const std::string& leaf, std::string& real,
                std::string& error) {
  const std::string joined = (realFolder == "/" ? "" : realFolder) + "/" + leaf;
  struct stat info;
  if (::lstat(joined.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) {
    real = joined;
    return true;
  }
  // A link, or a path too long for the system to take whole.
  return realPath(joined, real, error);
}

bool writeNewFile(const std::string& path, const std::function<bool(const WriteSink&)>& produce,
                  std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folderText =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  Descriptor folder;
  folder.reset(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) {
    error = reason();
    return false;
  }
  std::string failure;  // the first write that failed
  const bool done = writeNewFile(folder.fd, leaf, 0666, error, [&](int out) {
    return produce([&](const unsigned char* data, size_t size) {
      if (writeAll(out, data, size)) return true;
      if (failure.empty()) failure = reason();
      return false;
    });
  });
  if (!done && !failure.empty()) error = failure;
  return done;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

FolderTarget folderTargetAt(const std::string& path) {
  // "link/" would name what the link leads to: the link itself is asked.
  std::string own = path;
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  struct stat info;
  if (::lstat(own.c_str(), &info) != 0) {
    if (errno == ENOTDIR) return FolderTarget::kParentNotFolder;
    return errno == ENOENT ? FolderTarget::kAbsent : FolderTarget::kOther;
  }
  if (S_ISLNK(info.st_mode)) return FolderTarget::kLink;
  if (!S_ISDIR(info.st_mode)) return FolderTarget::kOther;
  const int fd = openFolderAt(AT_FDCWD, own.c_str());
  if (fd < 0) return FolderTarget::kOther;
  const bool empty = isEmptyFolder(fd);
  ::close(fd);
  return empty ? FolderTarget::kEmptyFolder : FolderTarget::kNotEmpty;
}

bool isAbsentOrEmptyFolder(const std::string& path) {
  const FolderTarget target = folderTargetAt(path);
  return target == FolderTarget::kAbsent || target == FolderTarget::kEmptyFolder;
}

std::string spelledOnDisk(const std::string& path) { return path; }

std::string currentDirectory() {
  std::string path(PATH_MAX, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return std::string();
  path.resize(std::strlen(path.c_str()));
  return path;
}

}  // namespace platform

}  // namespace depcheck
