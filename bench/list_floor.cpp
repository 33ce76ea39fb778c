// The floor of a check that lists each folder once and answers its names
// from that listing: the work a check cannot avoid, and nothing more.
//   depcheck_list_floor [-j THREADS] [DIR]
// Linux only. Starting at DIR (default: the current folder), it lists every
// folder below DIR once and reads every model there whole:
// - Each folder is listed whole by one thread: open(O_RDONLY | O_DIRECTORY)
//   relative to its parent's descriptor, getdents64 into that thread's
//   1 MiB buffer until it returns 0, close. Each entry's name is looked at
//   once, for its type and its extension, and not kept.
// - A sub-folder found (type DT_DIR) is listed in turn; a model (a regular
//   file whose name ends in ".vxm", in any case) is read whole: openat
//   relative to its folder's descriptor, read into that thread's 1 MiB
//   buffer until the end, close. Other entries cost nothing beyond their
//   place in the listing. An entry of type DT_UNKNOWN costs one fstatat to
//   learn its type (ext4 and tmpfs always give the type); symbolic links are
//   not followed.
// - THREADS threads (default 1) take the work from one queue: folders
//   before models, and what a listing finds goes on the queue after each
//   getdents64 call, so that other threads read a folder's models while its
//   listing goes on. A folder's descriptor stays open until its listing and
//   the opening of its models and sub-folders are done.
// Nothing else is done: no stat of a file the listing typed, no name kept or
// indexed, no report written. On the bench trees every folder below DIR is
// one a model names (the generator's manifest.txt and any report the tool
// wrote there are files and are not read), so this is what a check of the
// tree's root model must at least do. It prints what it listed and read, and
// exits 1 when a folder or model could not be opened or read.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 1 << 20;

// An open folder, closed once no task needs it.
struct Folder {
  int fd = -1;
  ~Folder() {
    if (fd >= 0) ::close(fd);
  }
};

// A folder to list or a model to read: `name` relative to `parent` (the
// current folder when null).
struct Task {
  std::shared_ptr<Folder> parent;
  std::string name;
};

struct Totals {
  std::atomic<long long> folders{0}, entries{0}, models{0}, bytes{0}, failed{0};
};

class Queue {
 public:
  void push(std::vector<Task>& folders, std::vector<Task>& models) {
    if (folders.empty() && models.empty()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_ += folders.size() + models.size();
      for (Task& task : folders) folders_.push_back(std::move(task));
      for (Task& task : models) models_.push_back(std::move(task));
    }
    folders.clear();
    models.clear();
    ready_.notify_all();
  }

  // Takes the next task; false when every task is done.
  bool take(Task& task, bool& isFolder) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !folders_.empty() || !models_.empty() || pending_ == 0; });
    if (pending_ == 0) return false;
    isFolder = !folders_.empty();
    std::deque<Task>& from = isFolder ? folders_ : models_;
    task = std::move(from.front());
    from.pop_front();
    return true;
  }

  void done() {
    bool last = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --pending_ == 0;
    }
    if (last) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> folders_, models_;
  size_t pending_ = 0;
};

bool isModelName(const char* name) {
  const size_t size = std::strlen(name);
  return size > 4 && name[size - 4] == '.' && (name[size - 3] | 0x20) == 'v' &&
         (name[size - 2] | 0x20) == 'x' && (name[size - 1] | 0x20) == 'm';
}

int parentFd(const Task& task) { return task.parent ? task.parent->fd : AT_FDCWD; }

void readModel(const Task& task, char* buffer, Totals& totals) {
  const int fd = ::openat(parentFd(task), task.name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(task.name.c_str());
    ++totals.failed;
    return;
  }
  long long total = 0;
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, kBufferBytes)) > 0) total += got;
  if (got < 0) {
    std::perror(task.name.c_str());
    ++totals.failed;
  }
  ::close(fd);
  ++totals.models;
  totals.bytes += total;
}

void listFolder(Task& task, char* buffer, Queue& queue, Totals& totals) {
  auto folder = std::make_shared<Folder>();
  folder->fd = ::openat(parentFd(task), task.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder->fd < 0) {
    std::perror(task.name.c_str());
    ++totals.failed;
    return;
  }
  task.parent.reset();
  ++totals.folders;
  std::vector<Task> folders, models;
  long long entries = 0;
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folder->fd, buffer, kBufferBytes);
    if (got < 0) {
      std::perror(task.name.c_str());
      ++totals.failed;
      break;
    }
    if (got == 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      unsigned char type = static_cast<unsigned char>(buffer[at + 18]);
      const char* name = buffer + at + 19;
      at += length;
      ++entries;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (type == DT_UNKNOWN) {
        struct stat info;
        if (::fstatat(folder->fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        folders.push_back(Task{folder, name});
      } else if (type == DT_REG && isModelName(name)) {
        models.push_back(Task{folder, name});
      }
    }
    queue.push(folders, models);
  }
  totals.entries += entries;
}

void work(Queue& queue, Totals& totals) {
  std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  Task task;
  bool isFolder = false;
  while (queue.take(task, isFolder)) {
    if (isFolder) {
      listFolder(task, buffer.get(), queue, totals);
    } else {
      readModel(task, buffer.get(), totals);
    }
    task = Task{};
    queue.done();
  }
}

int usage() {
  std::fputs("usage: depcheck_list_floor [-j THREADS] [DIR]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  const char* root = ".";
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-j") == 0) {
    char* end = nullptr;
    threads = static_cast<int>(std::strtol(argv[i + 1], &end, 10));
    if (*end != '\0' || threads < 1 || threads > 1024) return usage();
    i += 2;
  }
  if (i < argc) root = argv[i++];
  if (i != argc) return usage();

  // Each queued folder keeps its parent open until it is opened itself.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }

  Queue queue;
  Totals totals;
  std::vector<Task> folders{Task{nullptr, root}}, models;
  queue.push(folders, models);
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(queue), std::ref(totals));
  work(queue, totals);
  for (std::thread& thread : pool) thread.join();
  std::printf("listed %lld folders (%lld entries), read %lld models (%lld bytes) on %d threads\n",
              totals.folders.load(), totals.entries.load(), totals.models.load(),
              totals.bytes.load(), threads);
  return totals.failed == 0 ? 0 : 1;
}
