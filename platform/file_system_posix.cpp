#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/ascii.h"
#include "base/hash_index.h"
#include "base/in_parallel.h"
#include "base/thread_group.h"
#include "platform/file_system.h"
#include "platform/folded_listing.h"
#include "platform/path_text.h"

namespace depcheck {

namespace platform {
namespace {

enum class Type : unsigned char { kUnknown, kFile, kDirectory, kOther, kMissing };

// An entry of a listing. Its name never changes once listed; what is learnt
// of it later is atomic, so that look-ups of what is known need no lock.
struct Entry {
  Entry(std::string entryName, Type entryType, bool isLink)
      : name(std::move(entryName)), type(entryType), link(isLink) {}
  // As a listing gives it: the name made in place.
  Entry(std::string_view entryName, Type entryType, bool isLink)
      : name(entryName), type(entryType), link(isLink) {}
  Entry(Entry&& other) noexcept
      : name(std::move(other.name)),
        access(other.access.load(std::memory_order_relaxed)),
        type(other.type.load(std::memory_order_relaxed)),
        link(other.link.load(std::memory_order_relaxed)) {}

  // The two one-byte fields after the number: an entry takes 40 bytes on a
  // 64-bit system, where with the number between them it took 48.
  std::string name;
  // Whether the file may be read, once asked: every later look-up that
  // reaches it, from any check, takes the same answer.
  std::atomic<int> access{-1};  // -1 not asked yet, 0 readable, else the error
  std::atomic<Type> type;       // kUnknown until looked at, for links and some file systems
  // A symbolic link: as listed, or, where the listing does not tell, once
  // its type is asked (before `type` is set).
  std::atomic<bool> link{false};
};
static_assert(sizeof(void*) != 8 || sizeof(std::string) != 32 || sizeof(Entry) == 40,
              "an entry takes no padding but its end's");

// An entry with what it turned out to be.
struct TypedEntry {
  Entry* entry;
  Type type;
};

// The first 16 bytes of a name as two numbers, the first byte highest and
// missing bytes 0: names that differ there compare as their keys do (a name
// holds no byte 0), and only names that share them need comparing whole.
struct ByteOrderKey {
  uint64_t high;
  uint64_t low;
  size_t index;
};

// Bytes [from, from + 8) as one number, the first highest; `byteAt(i)`
// gives byte i of the text, 0 past its end.
template <typename ByteAt>
uint64_t wordOfBytes(size_t from, ByteAt byteAt) {
  uint64_t value = 0;
  for (size_t i = from; i < from + 8; ++i) value = value << 8 | byteAt(i);
  return value;
}

ByteOrderKey byteOrderKey(std::string_view name, size_t index) {
  const auto byteAt = [&](size_t i) -> uint64_t {
    return i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
  };
  return ByteOrderKey{wordOfBytes(0, byteAt), wordOfBytes(8, byteAt), index};
}

// One directory on disk, reached from its parent by its on-disk name. Its
// listing is read once and kept; its handle is kept open while the budget of
// handles allows, closed when least recently used and reopened on demand.
struct Node {
  Node* parent = nullptr;
  std::string name;  // on disk; ".." for the parent of a directory above the start
  // From the start ("", "a/b/") or the root ("/", "/a/"): made, under the
  // cache's lock, only for a directory that something is found in or handed
  // out from (`pathMade`), never changed after. A chain of folders 40,000
  // deep would otherwise keep every folder's path, each as long as its depth.
  std::string path;
  bool pathMade = false;
  // The handle, and the threads using it right now: a thread pins it
  // without the lock (pins first, then the handle); the cache closes only a
  // handle it took away while nobody had it pinned. Written by the threads
  // that use it, on a cache line of their own: not on the one of what every
  // look-up reads.
  alignas(64) std::atomic<int> fd{-1};
  std::atomic<int> pins{0};
  std::atomic<uint64_t> lastUse{0};
  alignas(64) bool permanent = false;  // the start directory and the root stay open

  enum class Listing { kNone, kReading, kDone };
  // Once kDone (stored last, with release), the listing below never changes.
  std::atomic<Listing> listing{Listing::kNone};
  bool listable = false;
  // Every regular file listed here (not a link, which may lead elsewhere)
  // may be read by this process, whatever its mode (processReadsEveryFile):
  // none of them is asked.
  bool everyFileReadable = false;
  std::vector<Entry> entries;
  FoldedListing folded;  // the entries by their names, case folded
  std::unordered_map<std::string, Node*> children;
};

// The entries a look-up matched, without allocating for the usual one.
struct MatchedEntries {
  Node* node = nullptr;
  ListingMatches numbers;  // of `node`'s entries
  Entry* alone = nullptr;  // instead: one entry of no listing
  size_t size() const { return alone != nullptr ? 1 : numbers.size(); }
  Entry* operator[](size_t i) const {
    return alone != nullptr ? alone : &node->entries[static_cast<size_t>(numbers[i])];
  }
};

// A folder as a path writes it (its components up to it, as written once
// '.' and '..' are taken as text), with the directories on disk it matches,
// in the order they are tried. Each is kept under the folder written before
// it and its own last component, so that resolving a path costs what its
// text costs: keyed by the whole text, each of the 40,000 folders of one
// long name would keep a text as long as its depth.
struct WrittenFolder {
  std::string component;  // the last one, as written (".." for a step up from the start)
  std::vector<Node*> directories;
  bool pathsMade = false;  // every directory's `path` is made
};

// A written folder's place: the one before it and its last component,
// which points into that folder's own `component` once it is kept.
struct StepKey {
  const WrittenFolder* before;
  std::string_view component;
  bool operator==(const StepKey& other) const {
    return before == other.before && component == other.component;
  }
};

struct StepKeyHash {
  size_t operator()(const StepKey& key) const {
    return std::hash<std::string_view>()(key.component) ^
           (std::hash<const void*>()(key.before) * 0x9e3779b97f4a7c15ull);
  }
};

int errorRank(Absence absence) {
  switch (absence) {
    case Absence::kPermissionDenied:
      return 5;
    case Absence::kNotRegularFile:
      return 4;
    case Absence::kSystemLimit:
      return 3;
    case Absence::kDirectoryNotListable:
      return 2;
    case Absence::kNotFound:
      return 1;
    case Absence::kNone:
      break;
  }
  return 0;
}

void worsen(Absence& current, Absence seen) {
  if (errorRank(seen) > errorRank(current)) current = seen;
}

Absence absenceOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return Absence::kPermissionDenied;
    case ENAMETOOLONG:
    case EMFILE:
    case ENFILE:
    case ELOOP:
      return Absence::kSystemLimit;
    case ENOTDIR:
    case EISDIR:
    case ENXIO:
    case ENODEV:
      return Absence::kNotRegularFile;
    default:
      return Absence::kNotFound;
  }
}

bool outOfHandles(int error) { return error == EMFILE || error == ENFILE; }

// The handles of the cache's folders, to look up names in, and to open
// for listing: they need only the right to enter a folder, so that names
// resolve through one that may be entered but not listed.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Opens the file `name` of the folder `directoryFd` for reading; a pipe or
// device never makes the open wait.
int openEntry(int directoryFd, const std::string& name) {
  return ::openat(directoryFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Whether the file just opened as `fd` is a regular file: a pipe or device
// swapped in after the listing must not count. Closes it when not.
bool keepIfRegular(int fd, Absence& absence, FileIdentity& identity) {
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    identity.device = static_cast<uint64_t>(info.st_dev);
    identity.file = static_cast<uint64_t>(info.st_ino);
    return true;
  }
  ::close(fd);
  worsen(absence, Absence::kNotRegularFile);
  return false;
}

// The cache's lock. It is held for a microsecond or two at a time, never
// across a system call that may wait (a listing, an open, an access test), so
// a thread that finds it taken spins a little before it sleeps: with many
// threads, sleeping at once would cost a system call for nearly every
// look-up. It does sleep then, rather than yield and try again: with more
// threads than processors (the walk's and the hints' together), yielding
// threads spent a sixth of the run's processor time asking to be run.
class ShortLock {
 public:
  void lock() {
    for (int spin = 0; spin < 64; ++spin) {
      if (mutex_.try_lock()) return;
#if defined(__i386__) || defined(__x86_64__)
      __builtin_ia32_pause();  // lets the holder's processor have the line
#endif
    }
    mutex_.lock();
  }
  void unlock() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

Type typeOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return Type::kFile;
  if (S_ISDIR(info.st_mode)) return Type::kDirectory;
  return Type::kOther;
}

// Handles the cache may keep open: half of what the process may open, so
// that model files, reports and the system's own needs always fit.
size_t handleBudget() {
  rlimit limit{};
  rlim_t allowed = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    allowed = limit.rlim_cur;
  }
  const rlim_t budget = allowed / 2 > 16 ? allowed / 2 - 16 : 2;
  return static_cast<size_t>(std::min<rlim_t>(budget, 4096));
}

// Whether the access test of a regular file always passes for this process,
// whatever the file's mode: the process runs as root in the first user
// namespace, with the right to pass over read permissions both in effect and
// permitted (the test takes the real user, and with it the permitted rights),
// and no security module confines it. Then, on a file system whose
// permissions the kernel checks itself (below), the test can change no
// verdict, and asking it of every file would cost a system call a file.
bool processReadsEveryFile() {
#ifdef __linux__
  if (getuid() != 0 || geteuid() != 0) return false;
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const auto has = [&](int capability, uint32_t __user_cap_data_struct::*set) {
    return ((data[capability / 32].*set) >> (capability % 32) & 1u) != 0;
  };
  const auto passes = [&](uint32_t __user_cap_data_struct::*set) {
    return has(CAP_DAC_OVERRIDE, set) || has(CAP_DAC_READ_SEARCH, set);
  };
  if (!passes(&__user_cap_data_struct::effective) || !passes(&__user_cap_data_struct::permitted)) {
    return false;
  }
  // In a user namespace of its own, root's rights pass over the modes only
  // of files whose owners it maps.
  // The first line of a file of the system's, or `unread` when it cannot be
  // read.
  const auto firstLine = [](const char* path, const char* unread) {
    std::string bytes;
    std::string error;
    if (!readWholeFile(path, bytes, error)) return std::string(unread);
    return bytes.substr(0, bytes.find('\n'));
  };
  std::string map = firstLine("/proc/self/uid_map", "");
  map.erase(
      std::unique(map.begin(), map.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
      map.end());
  if (map.find_first_not_of(' ') == std::string::npos ||
      map.substr(map.find_first_not_of(' ')) != "0 0 4294967295") {
    return false;
  }
  // A security module may refuse what the modes allow; AppArmor's
  // unconfined processes it leaves alone. Without a module the label cannot
  // be read.
  const std::string label = firstLine("/proc/self/attr/current", "");
  return label.empty() || label == "unconfined";
#else
  return false;
#endif
}

// Whether the folder open as `fd` lies on a local file system whose
// permissions the kernel checks by the modes alone (a network or user-space
// file system may check them its own way).
bool modesDecideReads(int fd) {
#ifdef __linux__
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // F2FS
      return true;
    default:
      return false;
  }
#else
  (void)fd;
  return false;
#endif
}

// The least room an entry takes of a folder's size, as the system gives
// it (ext4: 8 bytes and the name, in steps of 4), for most names.
constexpr size_t kLeastEntryBytes = 16;
// The most entries room is made for up front.
constexpr size_t kMostReserved = size_t{1} << 22;

#ifdef __linux__
// The parts a big folder's listing is cut into, each listed by a thread.
constexpr size_t kListingParts = 8;
constexpr size_t kPartBufferBytes = size_t{64} * 1024;
// The positions in an ext4 folder's listing: the end of it, and the room
// below, where an entry's place is its name's hash.
constexpr uint64_t kListingEnd = 0x7fffffffffffffffu;

// Memory of its own for a big buffer that lives a short while, mapped
// when made and given back whole when freed: what a thread's heap keeps
// of a block it frees would otherwise stay taken for the rest of the run.
template <typename T>
struct MappedAllocator {
  using value_type = T;
  MappedAllocator() = default;
  template <typename U>
  explicit MappedAllocator(const MappedAllocator<U>&) {}
  T* allocate(size_t count) {
    void* memory = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t count) { munmap(memory, count * sizeof(T)); }
  bool operator==(const MappedAllocator&) const { return true; }
  bool operator!=(const MappedAllocator&) const { return false; }
};

// Lists, through its own handle, the entries of the folder `folder` whose
// places in the listing are from `from` up to `to`, into `entries`. False
// when the system failed.
template <typename Entries>
bool listPart(int folder, uint64_t from, uint64_t to, Entries& entries) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct Closed {
    int fd;
    ~Closed() { ::close(fd); }
  } closed{fd};
  if (from > 0 && lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) return false;
  const std::unique_ptr<char[]> buffer(new char[kPartBufferBytes]);
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer.get(), kPartBufferBytes);
    if (got < 0) return false;
    if (got == 0) return true;
    for (long at = 0; at < got;) {
      // A linux_dirent64: inode (8 bytes), the place of the next entry (8),
      // this record's length (2), type (1), the name ending in a 0 byte.
      const char* record = buffer.get() + at;
      int64_t next = 0;
      uint16_t length = 0;
      std::memcpy(&next, record + 8, sizeof next);
      std::memcpy(&length, record + 16, sizeof length);
      const auto kind = static_cast<unsigned char>(record[18]);
      const std::string_view name(record + 19);
      at += length;
      if (name != "." && name != "..") {
        Type type = Type::kOther;
        if (kind == DT_REG) type = Type::kFile;
        if (kind == DT_DIR) type = Type::kDirectory;
        if (kind == DT_LNK || kind == DT_UNKNOWN) type = Type::kUnknown;
        entries.emplace_back(name, type, kind == DT_LNK);
      }
      // The rest is the next part's.
      if (static_cast<uint64_t>(next) >= to) return true;
    }
  }
}

// Lists the folder open as `fd` (for reading) in parts on several threads
// at once, into `entries`, in the order of one listing, when it is an
// ext2/3/4 folder indexed by the hashes of its names: a place in its listing
// is then a hash, and each part lists from its own place on, through a
// handle of its own, up to where the next begins (the system reads a big
// folder's blocks one at a time, each waiting for the disk when the cache
// is cold). False when it is no such folder or a part failed: then nothing
// was listed.
bool listInParts(int fd, size_t folderBytes, int threads, std::vector<Entry>& entries) {
  struct statfs system;
  int flags = 0;
  if (fstatfs(fd, &system) != 0 || static_cast<unsigned long>(system.f_type) != 0xEF53 ||
      ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_INDEX_FL) == 0) {
    return false;
  }
  const size_t parts = std::min<size_t>(kListingParts, static_cast<size_t>(std::max(threads, 1)));
  if (parts < 2) return false;
  // The first part is listed into `entries`, with room made for the whole
  // listing from the folder's size (each entry takes at least
  // kLeastEntryBytes of it; pages not written are never taken), and the
  // others, in memory mapped for them, join it in the end, each given back
  // as soon as it has: the entries are not held twice, and no thread's heap
  // keeps what a part grew through.
  std::vector<std::vector<Entry, MappedAllocator<Entry>>> others(parts - 1);
  try {
    const size_t room = std::min(folderBytes / kLeastEntryBytes, kMostReserved);
    entries.reserve(room);
    for (auto& part : others) part.reserve(room / parts);
  } catch (const std::bad_alloc&) {
    // Then each makes room as it grows.
  }
  std::vector<char> failed(parts, 0);
  std::atomic<size_t> next{0};
  // As many threads as the system gives, down to this one alone.
  inParallel(parts, [&] {
    for (size_t part = next++; part < parts; part = next++) {
      const uint64_t from = kListingEnd / parts * part;
      const uint64_t to = part + 1 == parts ? kListingEnd : kListingEnd / parts * (part + 1);
      const bool listed =
          part == 0 ? listPart(fd, from, to, entries) : listPart(fd, from, to, others[part - 1]);
      failed[part] = listed ? 0 : 1;
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
    entries.clear();
    return false;
  }
  size_t count = entries.size();
  for (const auto& part : others) count += part.size();
  entries.reserve(count);
  for (auto& part : others) {
    for (Entry& entry : part) entries.push_back(std::move(entry));
    decltype(others)::value_type().swap(part);
  }
  return true;
}
#else
bool listInParts(int, size_t, int, std::vector<Entry>&) { return false; }
#endif

// Groups a big listing's entries on a thread of its own while the listing
// is read: the reader hands over how many are there now and then, and they
// stay where they are (room was made for them) until it stops the thread.
class GroupingAhead {
 public:
  // Entries handed over at a time.
  static constexpr size_t kStep = 4096;

  explicit GroupingAhead(FoldedListing& folded) : folded_(folded) {}
  ~GroupingAhead() { join(); }
  GroupingAhead(const GroupingAhead&) = delete;
  GroupingAhead& operator=(const GroupingAhead&) = delete;

  // Groups the entries from `entries` on, about `expected` of them, as they
  // are handed over; without a thread, they are grouped after.
  void start(const Entry* entries, size_t expected) {
    folded_.start(expected);
    if (!thread_.start([this, entries] { work(entries); })) folded_.clear();
  }
  // The first `count` entries are there.
  void publish(size_t count) {
    if (thread_.size() == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      listed_ = count;
    }
    wake_.notify_one();
  }
  // Waits for the thread to group what was handed over, and ends it; what
  // it could not do (out of memory) is thrown here.
  void stop() {
    if (thread_.size() == 0) return;
    join();
    thread_.rethrowFailure();
  }

 private:
  void join() {
    if (thread_.size() == 0) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void work(const Entry* entries) {
    const auto nameAt = [entries](int32_t i) -> std::string_view {
      return entries[static_cast<size_t>(i)].name;
    };
    for (;;) {
      size_t to = 0;
      bool last = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || listed_ > folded_.added(); });
        to = listed_;
        last = stopping_;
      }
      folded_.add(folded_.added(), to, nameAt);
      if (last) return;
    }
  }

  FoldedListing& folded_;
  std::mutex mutex_;
  std::condition_variable wake_;
  size_t listed_ = 0;
  bool stopping_ = false;
  ThreadGroup thread_;
};

}  // namespace

std::atomic<uint64_t> nextStateId{1};

struct FileSystem::State {
  const uint64_t id = nextStateId++;
  ShortLock mutex;
  std::condition_variable_any listed;
  std::deque<Node> nodes;  // never moved
  Node* start = nullptr;   // the directory the process started in
  Node* root = nullptr;
  // The folders that paths have written, as far as each reaches: past a
  // folder that matches no directory nothing is kept. A kept folder never
  // changes, and stays where it is.
  WrittenFolder startFolder;
  WrittenFolder rootFolder;
  std::unordered_map<StepKey, std::unique_ptr<WrittenFolder>, StepKeyHash> written;
  std::vector<Node*> openNodes;  // whose handles the cache may close
  size_t open = 0;
  std::atomic<uint64_t> useClock{0};
  // Whether handles are stamped with the clock as they are used: only once
  // the cache holds half its budget, before which none is closed (the
  // clock, written by every thread, would cost each use a contended write).
  std::atomic<bool> stamping{false};
  // How many threads may list one big folder (setListingThreads).
  std::atomic<int> listingThreads{1};
  size_t budget = handleBudget();
  int listingsRead = 0;
  const bool readsEveryFile = processReadsEveryFile();
  // The names whose folders listAheadLater lists (with the base each is
  // seen from), and its thread, which ends when none is left.
  std::mutex aheadMutex;
  std::deque<std::pair<std::string, std::string>> aheadWaiting;
  bool aheadBusy = false;
  bool aheadStopping = false;
  ThreadGroup aheadThread;

  using Lock = std::unique_lock<ShortLock>;

  Node* makeRoot(const char* path) {
    nodes.emplace_back();
    Node* node = &nodes.back();
    node->name = path;
    node->path = std::string(path) == "/" ? "/" : "";
    node->pathMade = true;
    node->permanent = true;
    node->fd.store(::open(path, kFolderFlags));
    return node;
  }

  // Pins the handle of `node` if it is open, without the lock; -1 if not.
  int tryPin(Node* node) {
    node->pins.fetch_add(1);
    const int fd = node->fd.load();
    if (fd < 0) {
      node->pins.fetch_sub(1);
      return -1;
    }
    if (stamping.load(std::memory_order_relaxed)) {
      node->lastUse.store(useClock.fetch_add(1, std::memory_order_relaxed),
                          std::memory_order_relaxed);
    }
    return fd;
  }

  void unpin(Node* node) { node->pins.fetch_sub(1); }

  // Closes the least recently used handles nobody has pinned, down to
  // `keep`; half the budget at a time, so that the sweep stays rare.
  void evictBeyond(size_t keep) {
    if (open <= keep) return;
    // Each handle's last use as it is now: threads that use a handle mark
    // it without the lock, and a sort whose keys change under it runs off
    // the end of what it sorts.
    std::vector<std::pair<uint64_t, Node*>> idle;
    for (Node* node : openNodes) {
      if (node->fd.load() >= 0 && node->pins.load() == 0)
        idle.emplace_back(node->lastUse.load(std::memory_order_relaxed), node);
    }
    std::sort(idle.begin(), idle.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const size_t target = keep / 2;
    for (const auto& [lastUse, node] : idle) {
      if (open <= target) break;
      const int fd = node->fd.exchange(-1);
      if (node->pins.load() != 0) {
        node->fd.store(fd);  // pinned meanwhile: it stays
        continue;
      }
      ::close(fd);
      --open;
    }
    openNodes.erase(std::remove_if(openNodes.begin(), openNodes.end(),
                                   [](const Node* node) { return node->fd.load() < 0; }),
                    openNodes.end());
  }

  // Runs `call` (a system call that opens something) again after closing
  // cached handles while the process is out of them.
  template <typename Call>
  int retryingHandles(Lock& lock, Call call) {
    for (int attempt = 0;; ++attempt) {
      const int result = call();
      if (result >= 0 || !outOfHandles(errno) || attempt == 200) return result;
      const int error = errno;
      stamping.store(true, std::memory_order_relaxed);
      evictBeyond(0);
      if (attempt > 0) {
        // Other threads hold the rest; they give them back soon.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
      }
      errno = error;
    }
  }

  // Makes sure `node` has an open handle and pins it; false when it cannot
  // be opened again. Called with the lock.
  bool acquire(Lock& lock, Node* node) {
    if (tryPin(node) >= 0) return true;
    if (node->parent == nullptr || !acquire(lock, node->parent)) return false;
    Node* parent = node->parent;
    const int fd = retryingHandles(
        lock, [&] { return ::openat(parent->fd.load(), node->name.c_str(), kFolderFlags); });
    unpin(parent);
    if (fd < 0) return false;
    node->pins.fetch_add(1);
    if (node->fd.load() >= 0) {
      ::close(fd);  // another thread reopened it meanwhile
    } else {
      node->fd.store(fd);
      openNodes.push_back(node);
      ++open;
      if (open > budget / 2) stamping.store(true, std::memory_order_relaxed);
      evictBeyond(budget);
    }
    return true;
  }

  void release(Node* node) { unpin(node); }

  // Reads the listing of `node` once; other threads that need it wait.
  // One that fails (out of memory, say) leaves the folder unlisted, and
  // the waiters, woken, try again themselves.
  void ensureListed(Lock& lock, Node* node) {
    while (node->listing == Node::Listing::kReading) listed.wait(lock);
    if (node->listing == Node::Listing::kDone) return;
    node->listing = Node::Listing::kReading;
    try {
      readListing(lock, node);
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      node->entries.clear();
      node->folded.clear();
      node->listing = Node::Listing::kNone;
      listed.notify_all();
      throw;
    }
    node->listing.store(Node::Listing::kDone, std::memory_order_release);
    listed.notify_all();
  }

  // For ensureListed: the listing read into `node`, with the lock, which
  // it lets go of meanwhile.
  void readListing(Lock& lock, Node* node) {
    ++listingsRead;
    std::vector<Entry> entries;
    bool listable = false;
    bool everyFileReadable = false;
    if (!acquire(lock, node)) return;
    const auto openIt = [&] {
      return ::openat(node->fd.load(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    lock.unlock();
    int fd = openIt();
    if (fd < 0 && outOfHandles(errno)) {
      lock.lock();
      fd = retryingHandles(lock, openIt);
      lock.unlock();
    }
    release(node);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr && fd >= 0) ::close(fd);
    if (dir != nullptr) {
      // Closed however the listing ends.
      const std::unique_ptr<DIR, int (*)(DIR*)> open(dir, closedir);
      // A big folder is listed in parts at once where it can be; otherwise
      // its entries go where room was made for them from its size, and are
      // grouped as they come in: on another thread, with threads to spare,
      // else a step at a time by this one, while their names are at hand.
      GroupingAhead grouping(node->folded);
      bool groupingHere = false;
      const int threads = listingThreads.load(std::memory_order_relaxed);
      struct stat info;
      const bool sized = fstat(fd, &info) == 0;
      if (sized && info.st_size >= kListInPartsFrom &&
          listInParts(fd, static_cast<size_t>(info.st_size), threads, entries)) {
        listable = true;
        everyFileReadable = readsEveryFile && modesDecideReads(fd);
      } else if (sized && info.st_size >= kGroupAheadFrom) {
        const auto size = static_cast<size_t>(info.st_size);
        try {
          entries.reserve(std::min(size / kLeastEntryBytes, kMostReserved));
          if (threads > 1) {
            grouping.start(entries.data(), size / kUsualEntryBytes);
          } else {
            node->folded.start(size / kUsualEntryBytes);
            groupingHere = true;
          }
        } catch (const std::bad_alloc&) {
          // Then the entries make room as they come, and are grouped after.
          node->folded.clear();
        }
      }
      const auto nameAt = [&entries](int32_t i) -> std::string_view {
        return entries[static_cast<size_t>(i)].name;
      };
      // The end of a listing and a failure half way both end it: errno
      // tells them apart, and a listing cut short is no listing.
      errno = 0;
      while (const dirent* item = listable ? nullptr : readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        Type type = Type::kOther;
        if (item->d_type == DT_REG) type = Type::kFile;
        if (item->d_type == DT_DIR) type = Type::kDirectory;
        if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) type = Type::kUnknown;
        // The grouping reads the entries where they are: they must not move.
        if (entries.size() == entries.capacity()) grouping.stop();
        entries.emplace_back(name, type, item->d_type == DT_LNK);
        if (entries.size() % GroupingAhead::kStep == 0) {
          grouping.publish(entries.size());
          if (groupingHere) node->folded.add(node->folded.added(), entries.size(), nameAt);
        }
        errno = 0;
      }
      listable = listable || errno == 0;
      grouping.stop();
      if (!listable) {
        entries.clear();
        node->folded.clear();
      }
      everyFileReadable = listable && readsEveryFile && modesDecideReads(fd);
    }
    // Nobody reads the listing before it is marked done, so it is laid
    // out without the lock, which every other look-up may be waiting for:
    // a folder of many thousand names takes milliseconds.
    node->entries = std::move(entries);
    node->listable = listable;
    node->everyFileReadable = everyFileReadable;
    groupEntries(*node);
    lock.lock();
  }

  // Folders of at least this size (in bytes, as the system gives it) are
  // grouped as they are listed; entries take at least kLeastEntryBytes of
  // it (ext4: 8 bytes and the name, in steps of 4), usually some
  // kUsualEntryBytes.
  static constexpr off_t kGroupAheadFrom = off_t{256} * 1024;
  // Folders of at least this size are listed in parts at once, where the
  // file system allows (listInParts).
  static constexpr off_t kListInPartsFrom = off_t{256} * 1024;
  static constexpr size_t kUsualEntryBytes = 24;

  // Groups the entries of `node` that are not grouped yet (all of them,
  // unless they were grouped as they came in).
  static void groupEntries(Node& node) {
    const auto nameAt = [&node](int32_t i) -> std::string_view {
      return node.entries[static_cast<size_t>(i)].name;
    };
    if (node.folded.added() == 0) {
      node.folded.group(node.entries.size(), nameAt);
      return;
    }
    node.folded.add(node.folded.added(), node.entries.size(), nameAt);
    node.folded.finish(nameAt);
  }

  // The entries of a listed `node` that `component` matches: the exact
  // spelling first, then the others in byte order.
  static void matches(Node& node, std::string_view component, MatchedEntries& found) {
    found.node = &node;
    node.folded.matches(
        component,
        [&node](int32_t i) -> std::string_view {
          return node.entries[static_cast<size_t>(i)].name;
        },
        found.numbers);
  }

  // The type of `entry` in `node`, asking the system when the listing did
  // not tell (links are followed, as opening them would). Some file systems
  // list no types at all: a link among them is told by asking for the
  // entry itself first, so that a walk never takes a link to a folder for
  // the folder (and goes round a loop for ever).
  Type typeOfEntry(Lock& lock, Node* node, Entry& entry) {
    if (entry.type != Type::kUnknown) return entry.type.load();
    if (!acquire(lock, node)) return Type::kMissing;
    const std::string name = entry.name;
    const int fd = node->fd.load();
    lock.unlock();
    struct stat info;
    Type type = Type::kMissing;
    bool link = false;
    if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      link = S_ISLNK(info.st_mode);
      // A link is what it leads to, when it leads anywhere.
      if (!link || fstatat(fd, name.c_str(), &info, 0) == 0) type = typeOf(info);
    }
    lock.lock();
    release(node);
    if (link) entry.link = true;
    entry.type = type;
    return type;
  }

  // Every entry of `node`, listed if need be, with what it is. A listed
  // folder's entries never change: the caller may sort and copy them after
  // letting go of the lock.
  std::vector<TypedEntry> typedEntries(Lock& lock, Node* node) {
    ensureListed(lock, node);
    std::vector<TypedEntry> typed;
    typed.reserve(node->entries.size());
    for (Entry& entry : node->entries) typed.push_back({&entry, typeOfEntry(lock, node, entry)});
    return typed;
  }

  // The entries of the folder `text` names (its first spelling on disk),
  // with their types, under the lock; false when there is no such folder or
  // it cannot be listed.
  bool listedEntries(PathText& text, std::vector<TypedEntry>& listed) {
    Lock lock(mutex);
    Absence ignored = Absence::kNone;
    const std::vector<Node*> directories =
        directoriesOf(lock, text, text.components.size(), ignored);
    if (directories.empty()) return false;
    listed = typedEntries(lock, directories.front());
    return directories.front()->listable;
  }

  // Lists every folder below `top` (links to folders not followed), one
  // level at a time, the folders of a level on up to `threads` threads: most
  // of a big tree's time is the system's listing of its folders, which
  // threads can share.
  void listFoldersBelow(Node* top, int threads) {
    std::vector<Node*> level{top};
    while (!level.empty()) {
      std::vector<std::vector<Node*>> below(level.size());
      std::atomic<size_t> next{0};
      // As many threads as the system gives, down to this one alone.
      inParallel(std::min(static_cast<size_t>(std::max(threads, 1)), level.size()), [&] {
        for (size_t i = next++; i < level.size(); i = next++) {
          Lock lock(mutex);
          for (const TypedEntry& item : typedEntries(lock, level[i])) {
            if (item.type == Type::kDirectory && !item.entry->link)
              below[i].push_back(child(level[i], item.entry->name));
          }
        }
      });
      level.clear();
      for (std::vector<Node*>& some : below) level.insert(level.end(), some.begin(), some.end());
    }
  }

  // The folder at the top of a tree (seen from the start directory), with
  // every folder below it listed on up to `threads` threads; null when it
  // is not a folder.
  Node* treeTop(std::string_view folder, int threads) {
    const PathText text = joinPath("", folder);
    std::vector<Node*> directories;
    {
      Lock lock(mutex);
      Absence ignored = Absence::kNone;
      directories = directoriesOf(lock, text, text.components.size(), ignored);
    }
    if (directories.empty()) return nullptr;
    if (threads > 1) listFoldersBelow(directories.front(), threads);
    return directories.front();
  }

  Node* child(Node* parent, const std::string& name) {
    auto found = parent->children.find(name);
    if (found != parent->children.end()) return found->second;
    nodes.emplace_back();
    Node* node = &nodes.back();
    node->parent = parent;
    node->name = name;
    parent->children.emplace(name, node);
    return node;
  }

  // The path of `node` (see Node::path), made if need be. With the lock.
  static const std::string& pathOf(Node* node) {
    if (node->pathMade) return node->path;
    std::vector<Node*> above;
    Node* from = node;
    for (; !from->pathMade; from = from->parent) above.push_back(from);
    std::string path = from->path;
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
      path += (*it)->name;
      path += '/';
    }
    node->path = std::move(path);
    node->pathMade = true;
    return node->path;
  }

  // The directories of `parents` that `component` names.
  std::vector<Node*> step(Lock& lock, const std::vector<Node*>& parents, std::string_view component,
                          Absence& absence) {
    std::vector<Node*> found;
    for (Node* parent : parents) {
      ensureListed(lock, parent);
      if (!parent->listable) {
        // Searchable but not listable: only the exact spelling can be tried.
        worsen(absence, Absence::kDirectoryNotListable);
        Entry exact(std::string(component), Type::kUnknown, false);
        if (typeOfEntry(lock, parent, exact) == Type::kDirectory) {
          found.push_back(child(parent, exact.name));
        }
        continue;
      }
      MatchedEntries matched;
      matches(*parent, component, matched);
      for (size_t m = 0; m < matched.size(); ++m) {
        Entry* entry = matched[m];
        const std::string name = entry->name;  // the entry stays; copy for clarity
        if (typeOfEntry(lock, parent, *entry) == Type::kDirectory) {
          found.push_back(child(parent, name));
        }
      }
    }
    return found;
  }

  // The key of the folder made of the first `count` components of `path`.
  static std::string folderKey(const PathText& path, size_t count) {
    std::string key = path.absolute ? "/" : "";
    for (int i = 0; i < path.parents; ++i) key += "../";
    for (size_t i = 0; i < count; ++i) key += path.components[i] + '/';
    return key;
  }

  // The folder written `component` below `before`, kept once resolved.
  WrittenFolder* stepTo(Lock& lock, const WrittenFolder* before, std::string_view component,
                        Absence& absence) {
    const StepKey key{before, component};
    if (auto found = written.find(key); found != written.end()) return found->second.get();
    std::vector<Node*> directories;
    if (component == "..") {
      // A step up from the start, or from a step up (a path's components
      // hold no "..": the ones above the start come first).
      directories.push_back(child(before->directories.front(), ".."));
    } else {
      directories = step(lock, before->directories, component, absence);
    }
    // `step` lets go of the lock: another thread may have kept it meanwhile.
    if (auto found = written.find(key); found != written.end()) return found->second.get();
    auto folder = std::make_unique<WrittenFolder>();
    folder->component = std::string(component);
    folder->directories = std::move(directories);
    const StepKey kept{before, folder->component};
    return written.emplace(kept, std::move(folder)).first->second.get();
  }

  // The folder of the first `count` components of `path`, with every
  // directory on disk it names, in the order they are tried. It stops at
  // the first folder that names none: the rest of a long name costs nothing.
  WrittenFolder* writtenFolder(Lock& lock, const PathText& path, size_t count, Absence& absence) {
    WrittenFolder* at = path.absolute ? &rootFolder : &startFolder;
    if (!path.absolute) {
      for (int i = 0; i < path.parents; ++i) at = stepTo(lock, at, "..", absence);
    }
    for (size_t i = 0; i < count && !at->directories.empty(); ++i) {
      at = stepTo(lock, at, path.components[i], absence);
    }
    return at;
  }

  // The same, for a folder that look-ups are made in: its directories'
  // paths made, so that they may be read without the lock. Its value never
  // changes once there.
  const std::vector<Node*>* folderOf(Lock& lock, const PathText& path, size_t count,
                                     Absence& absence) {
    WrittenFolder* folder = writtenFolder(lock, path, count, absence);
    if (!folder->pathsMade) {
      for (Node* directory : folder->directories) pathOf(directory);
      folder->pathsMade = true;
    }
    return &folder->directories;
  }

  std::vector<Node*> directoriesOf(Lock& lock, const PathText& path, size_t count,
                                   Absence& absence) {
    return writtenFolder(lock, path, count, absence)->directories;
  }

  static const std::string& resolvedPath(Node* node) { return pathOf(node); }

  // The on-disk spelling of the last `count` components of a path that ends
  // in `leaf` inside `directory`.
  static std::string spellingOf(const Node* directory, const std::string& leaf, size_t count,
                                int parents, bool absolute) {
    std::vector<const std::string*> names{&leaf};
    for (const Node* node = directory; names.size() < count && node->parent != nullptr;
         node = node->parent) {
      names.push_back(&node->name);
    }
    std::string spelling = absolute ? "/" : "";
    for (int i = 0; i < parents; ++i) spelling += "../";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      spelling += **it;
      if (it + 1 != names.rend()) spelling += '/';
    }
    return spelling;
  }
};

FileSystem::FileSystem() : state_(std::make_unique<State>()) {
  state_->start = state_->makeRoot(".");
  state_->root = state_->makeRoot("/");
  state_->startFolder.directories = {state_->start};
  state_->rootFolder.directories = {state_->root};
}

FileSystem::~FileSystem() {
  stopListingAhead();
  for (Node& node : state_->nodes) {
    if (node.fd.load() >= 0) ::close(node.fd.load());
  }
}

namespace {

// What one look-up is after: a test of a file, or opening it.
struct Want {
  bool open;
  int* fd;                 // receives the open file
  FileIdentity* identity;  // and its identity, which telling it a file tells
};

}  // namespace

namespace {

// Whether `text` holds a '/' or a '\\', eight bytes at a time.
bool hasSeparator(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = 0x8080808080808080u;
  const auto anyOf = [](uint64_t word) {
    const uint64_t slash = word ^ ('/' * kOnes);
    const uint64_t backslash = word ^ ('\\' * kOnes);
    // A byte 0 in either: the exact test of a zero byte, not the quick one.
    const auto zero = [](uint64_t x) { return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh; };
    return (zero(slash) | zero(backslash)) != 0;
  };
  const char* at = text.data();
  size_t left = text.size();
  if (left < 8) {
    for (; left > 0; --left, ++at) {
      if (*at == '/' || *at == '\\') return true;
    }
    return false;
  }
  uint64_t word;
  for (; left > 8; left -= 8, at += 8) {
    std::memcpy(&word, at, 8);
    if (anyOf(word)) return true;
  }
  // The last eight bytes, some of them seen already.
  std::memcpy(&word, text.data() + text.size() - 8, 8);
  return anyOf(word);
}

// The folders a thread has resolved before, by key: their lists of
// directories never change once made, so a thread may keep pointers to them.
struct FolderMemo {
  uint64_t owner = 0;
  std::unordered_map<std::string, const std::vector<Node*>*> folders;
  // The folders of the last look-ups, by the text each was written as:
  // the base, and the name up to its leaf. The next name written in the
  // same folder, with a plain leaf, is in the same folder: most names of a
  // check come a folder at a time, and those of a chain of models from two
  // folders in turn (the models', and the textures' they name).
  struct Recent {
    std::string base;
    std::string written;
    const std::vector<Node*>* folder = nullptr;
  };
  static constexpr size_t kRecent = 2;
  Recent recent[kRecent];
  size_t newest = 0;  // the one of the last look-up
  // The folder whose handle the thread keeps pinned between look-ups, and
  // that handle: a thread that asks about the files of one folder pins it
  // once, not for every file (a write to a line every thread shares). It is
  // let go when the thread needs another folder's handle.
  Node* pinned = nullptr;
  int pinnedFd = -1;

  // The handle of `directory`, pinned for this thread; -1 when it is not
  // open (the long way opens it).
  int handleOf(FileSystem::State& state, Node* directory) {
    if (pinned == directory) return pinnedFd;
    const int fd = state.tryPin(directory);
    if (fd < 0) return -1;
    if (pinned != nullptr) state.unpin(pinned);
    pinned = directory;
    pinnedFd = fd;
    return fd;
  }

  void remember(std::string_view base, std::string_view written,
                const std::vector<Node*>* directories) {
    for (size_t k = 0; k < kRecent; ++k) {
      if (recent[k].folder != nullptr && recent[k].written == written && recent[k].base == base) {
        newest = k;
        recent[k].folder = directories;
        return;
      }
    }
    // In place of the one used least lately.
    newest = (newest + 1) % kRecent;
    Recent& into = recent[newest];
    into.base.assign(base);
    into.written.assign(written);
    into.folder = directories;
  }
  // The leaf of `name` seen from `base` when it is a plain one in recent
  // folder `k` (what leafPart gives, and the rest written as there); empty
  // when not. Most names of a check come a folder at a time: the text up
  // to the leaf is compared, and the leaf only searched for a separator.
  std::string_view leafIn(size_t k, std::string_view base, std::string_view name) const {
    const Recent& at = recent[k];
    if (at.folder == nullptr || name.size() <= at.written.size() ||
        name.compare(0, at.written.size(), at.written) != 0 || base != at.base) {
      return std::string_view();
    }
    const std::string_view leaf = name.substr(at.written.size());
    if (hasSeparator(leaf) || leaf == "." || leaf == "..") return std::string_view();
    return leaf;
  }
  // The same in any recent folder, the newest first; `k` tells which.
  std::string_view leafInRecent(std::string_view base, std::string_view name, size_t& k) const {
    for (size_t step = 0; step < kRecent; ++step) {
      k = (newest + kRecent - step) % kRecent;
      if (const std::string_view leaf = leafIn(k, base, name); !leaf.empty()) return leaf;
    }
    return std::string_view();
  }
  void forgetFolders() {
    for (Recent& at : recent) at.folder = nullptr;
  }

  // The directories of `folder`, the key of `path` less its leaf: resolved
  // under `lock` and kept.
  const std::vector<Node*>& resolve(FileSystem::State& state, FileSystem::State::Lock& lock,
                                    const PathText& path, const std::string& folder,
                                    Absence& absence) {
    const std::vector<Node*>* listed =
        state.folderOf(lock, path, path.components.size() - 1, absence);
    folders.emplace(folder, listed);
    return *listed;
  }
};

FolderMemo& folderMemo(const FileSystem::State& state) {
  // Through a plain pointer: see keepUntilThreadEnds.
  thread_local FolderMemo* memo = nullptr;
  if (memo == nullptr) memo = keepUntilThreadEnds(std::make_unique<FolderMemo>());
  if (memo->owner != state.id) {
    memo->owner = state.id;
    memo->folders.clear();
    memo->forgetFolders();
    // Pinned in a file system this thread used before, which may be gone.
    memo->pinned = nullptr;
  }
  return *memo;
}

// `unreadable`: the first regular file the name reached that could not be
// read, if any: a missing file still names the file it reached.
void finishLookUp(Found& found, Absence absence,
                  const std::vector<std::pair<Node*, std::string>>& matched, const PathText& own,
                  std::string&& unreadable) {
  if (!found.exists) {
    found.absence = absence;
    found.resolved = std::move(unreadable);
    return;
  }
  found.absence = Absence::kNone;
  if (matched.size() > 1) {
    for (const auto& [directory, entryName] : matched) {
      found.clashes.push_back(FileSystem::State::spellingOf(
          directory, entryName, own.components.size(), own.parents, own.absolute));
    }
  }
}

// A test of a file answered from what is known already, without the lock
// and without a system call: folders listed, types and access known. False
// when something is not known yet, and the look-up must take the long way.
bool answerFromCache(FileSystem::State& state, FolderMemo& memo,
                     const std::vector<Node*>& directories, std::string_view leaf,
                     const PathText& own, const LookupOptions& options, Want want, Found& answer) {
  // Made in place: `answer` is as made, and made so again when the long
  // way answers.
  Found& found = answer;
  Absence absence = Absence::kNotFound;
  std::vector<std::pair<Node*, std::string>> matched;
  std::string unreadable;  // the first file reached that could not be read
  int opened = -1;
  // Something is not known yet: the long way answers, from the start.
  const auto notKnown = [&] {
    if (opened >= 0) ::close(opened);
    found = Found();
    return false;
  };
  for (Node* directory : directories) {
    if (directory->listing.load(std::memory_order_acquire) != Node::Listing::kDone ||
        !directory->listable) {
      return notKnown();
    }
    MatchedEntries entries;
    FileSystem::State::matches(*directory, leaf, entries);
    // Only a name that can mean one file alone is left to the open: with
    // several, the first that may be read is the one.
    const bool trustListing = options.openedNext && directories.size() == 1 && entries.size() == 1;
    for (size_t m = 0; m < entries.size(); ++m) {
      Entry* entry = entries[m];
      const Type type = entry->type.load();
      if (type == Type::kUnknown) return notKnown();
      if (type != Type::kFile) {
        if (type != Type::kMissing) worsen(absence, Absence::kNotRegularFile);
        continue;
      }
      if (found.exists) {
        if (options.wantSpelling) matched.emplace_back(directory, entry->name);
        continue;
      }
      if (want.open) {
        // Through the folder's handle if it is open; a process out of
        // handles takes the long way, which makes room.
        const int directoryFd = memo.handleOf(state, directory);
        if (directoryFd < 0) return notKnown();
        const int fd = openEntry(directoryFd, entry->name);
        const int error = errno;
        if (fd < 0) {
          if (outOfHandles(error)) return notKnown();
          worsen(absence, absenceOf(error));
          if (unreadable.empty()) unreadable = directory->path + entry->name;
          continue;
        }
        if (!keepIfRegular(fd, absence, *want.identity)) continue;
        opened = fd;
      } else {
        // A link may lead to another file system.
        const bool readable = trustListing || (directory->everyFileReadable && !entry->link.load());
        int access = readable ? 0 : entry->access.load();
        if (access < 0) {
          // Not asked yet: ask, through the folder's handle if it is open.
          const int directoryFd = memo.handleOf(state, directory);
          if (directoryFd < 0) return notKnown();
          access = faccessat(directoryFd, entry->name.c_str(), R_OK, 0) == 0 ? 0 : errno;
          entry->access.store(access);
        }
        if (access != 0) {
          worsen(absence, absenceOf(access));
          if (unreadable.empty()) unreadable = directory->path + entry->name;
          continue;
        }
      }
      found.exists = true;
      found.resolved.reserve(directory->path.size() + entry->name.size());
      found.resolved.append(directory->path).append(entry->name);
      found.link = entry->link.load();
      if (options.wantSpelling) {
        matched.emplace_back(directory, entry->name);
        const std::string spelling = FileSystem::State::spellingOf(
            directory, entry->name, own.components.size(), own.parents, own.absolute);
        if (spelling != pathString(own)) found.spelling = spelling;
      }
    }
  }
  finishLookUp(found, absence, matched, own, std::move(unreadable));
  if (opened >= 0) *want.fd = opened;
  return true;
}

}  // namespace

// What trying one entry of a listing gave.
struct Attempt {
  bool entered = true;  // false: the folder could not be opened again
  int result = -1;      // the handle opened, 0 when the file may be read, or -1
  int error = 0;        // with -1
};

// Opens `entry` of `directory` (`want.open`), or asks whether it may be
// read, answered without a system call where that is known already. With
// the lock, which it lets go of during a system call.
static Attempt tryEntry(FileSystem::State& state, FileSystem::State::Lock& lock, Node* directory,
                        Entry& entry, const std::string& entryName, bool listed, bool trustListing,
                        Want want) {
  Attempt attempt;
  const bool readable = trustListing || (directory->everyFileReadable && !entry.link.load());
  const bool known = !want.open && listed && (readable || entry.access.load() >= 0);
  if (!known && !state.acquire(lock, directory)) {
    attempt.entered = false;
    return attempt;
  }
  const int directoryFd = directory->fd.load();
  int result;
  if (known) {
    const int access = readable ? 0 : entry.access.load();
    result = access == 0 ? 0 : -1;
    errno = access;
  } else if (want.open) {
    const auto openIt = [&] { return openEntry(directoryFd, entryName); };
    lock.unlock();
    result = openIt();
    const int error = errno;
    lock.lock();
    errno = error;
    if (result < 0 && outOfHandles(error)) result = state.retryingHandles(lock, openIt);
  } else {
    lock.unlock();
    result = faccessat(directoryFd, entryName.c_str(), R_OK, 0) == 0 ? 0 : -1;
    const int asked = result == 0 ? 0 : errno;
    lock.lock();
    entry.access = asked;
    errno = asked;
  }
  attempt.error = errno;
  if (!known) state.release(directory);
  attempt.result = result;
  return attempt;
}

static Found lookUp(FileSystem::State& state, std::string_view base, std::string_view name,
                    const LookupOptions& options, Want want) {
  Found found;
  // The name's own components, for its spelling on disk: parsed only when
  // that is asked for, as most look-ups need no spelling.
  const PathText own = options.wantSpelling ? joinPath("", name) : PathText();
  FolderMemo& memo = folderMemo(state);
  // A plain leaf (not "." or "..") in the folder of a recent look-up, as
  // written: the folder is known without taking the path apart.
  size_t recent = 0;
  if (const std::string_view leaf = memo.leafInRecent(base, name, recent); !leaf.empty()) {
    memo.newest = recent;
    if (answerFromCache(state, memo, *memo.recent[recent].folder, leaf, own, options, want,
                        found)) {
      return found;
    }
  }
  const std::string_view plainLeaf = leafPart(name);
  const std::string_view written = name.substr(0, name.size() - plainLeaf.size());
  const bool plain = !plainLeaf.empty() && plainLeaf != "." && plainLeaf != "..";

  const PathText path = joinPath(base, name);
  if (path.components.empty() || path.trailingSeparator) return found;
  const std::string& leaf = path.components.back();
  const std::string folder = FileSystem::State::folderKey(path, path.components.size() - 1);
  if (auto known = memo.folders.find(folder); known != memo.folders.end()) {
    if (plain) memo.remember(base, written, known->second);
    if (answerFromCache(state, memo, *known->second, leaf, own, options, want, found)) return found;
  }

  FileSystem::State::Lock lock(state.mutex);
  Absence absence = Absence::kNotFound;
  const std::vector<Node*>& directories = memo.resolve(state, lock, path, folder, absence);
  if (plain) memo.remember(base, written, &directories);
  std::vector<std::pair<Node*, std::string>> matched;  // for clashes
  std::string unreadable;  // the first file reached that could not be read
  for (Node* directory : directories) {
    state.ensureListed(lock, directory);
    MatchedEntries entries;
    Entry exact(leaf, Type::kUnknown, false);
    if (directory->listable) {
      state.matches(*directory, leaf, entries);
    } else {
      worsen(absence, Absence::kDirectoryNotListable);
      entries.alone = &exact;
    }
    const bool trustListing = options.openedNext && directories.size() == 1 && entries.size() == 1;
    for (size_t m = 0; m < entries.size(); ++m) {
      Entry* entry = entries[m];
      const std::string entryName = entry->name;
      const Type type = state.typeOfEntry(lock, directory, *entry);
      if (type != Type::kFile) {
        if (type != Type::kMissing) worsen(absence, Absence::kNotRegularFile);
        continue;
      }
      if (found.exists) {
        if (options.wantSpelling) matched.emplace_back(directory, entryName);
        continue;
      }
      const Attempt attempt =
          tryEntry(state, lock, directory, *entry, entryName, entry != &exact, trustListing, want);
      if (!attempt.entered) {
        worsen(absence, Absence::kSystemLimit);
        continue;
      }
      if (attempt.result < 0) {
        worsen(absence, absenceOf(attempt.error));
        if (unreadable.empty()) unreadable = state.resolvedPath(directory) + entryName;
        continue;
      }
      if (want.open) {
        if (!keepIfRegular(attempt.result, absence, *want.identity)) continue;
        *want.fd = attempt.result;
      }
      found.exists = true;
      found.resolved = state.resolvedPath(directory) + entryName;
      found.link = entry->link.load();
      if (options.wantSpelling) {
        matched.emplace_back(directory, entryName);
        const std::string spelling = FileSystem::State::spellingOf(
            directory, entryName, own.components.size(), own.parents, own.absolute);
        if (spelling != pathString(own)) found.spelling = spelling;
      }
    }
  }
  finishLookUp(found, absence, matched, own, std::move(unreadable));
  return found;
}

Found FileSystem::testFile(std::string_view base, std::string_view name,
                           const LookupOptions& options) {
  return lookUp(*state_, base, name, options, Want{false, nullptr, nullptr});
}

void FileSystem::setListingThreads(int threads) {
  if (state_->listingThreads.load(std::memory_order_relaxed) != threads) {
    state_->listingThreads.store(threads, std::memory_order_relaxed);
  }
}

void FileSystem::prefetch(std::string_view base, std::string_view name, bool entryToo) {
  const FolderMemo& memo = folderMemo(*state_);
  // The leaf where a name of a recent folder has it, the newest first,
  // told by the folder's text alone (a chain of models names two folders
  // in turn), not by the base or the leaf: readying the memory of the
  // wrong name (one of another folder) costs a little time and changes
  // nothing.
  const auto fits = [&](const FolderMemo::Recent& at) {
    return at.folder != nullptr && at.folder->size() == 1 && base.size() == at.base.size() &&
           name.size() > at.written.size() && name.compare(0, at.written.size(), at.written) == 0;
  };
  const FolderMemo::Recent* recent = &memo.recent[memo.newest];
  if (!fits(*recent)) {
    recent = &memo.recent[(memo.newest + 1) % FolderMemo::kRecent];
    if (!fits(*recent)) return;
  }
  const std::string_view leaf = name.substr(recent->written.size());
  const Node& directory = *recent->folder->front();
  if (directory.listing.load(std::memory_order_acquire) != Node::Listing::kDone ||
      !directory.listable) {
    return;
  }
  directory.folded.prefetch(leaf, entryToo, [&directory](int32_t i) {
    return &directory.entries[static_cast<size_t>(i)];
  });
}

void FileSystem::listAhead(std::string_view base, std::string_view name) {
  State& state = *state_;
  const PathText path = joinPath(base, name);
  if (path.components.empty() || path.trailingSeparator) return;
  const std::string folder = State::folderKey(path, path.components.size() - 1);
  FolderMemo& memo = folderMemo(state);
  const auto started = [](const std::vector<Node*>& directories) {
    for (const Node* directory : directories) {
      if (directory->listing.load(std::memory_order_acquire) == Node::Listing::kNone) return false;
    }
    return true;
  };
  if (auto known = memo.folders.find(folder);
      known != memo.folders.end() && started(*known->second)) {
    return;
  }
  State::Lock lock(state.mutex);
  Absence ignored = Absence::kNotFound;
  // A folder another thread is listing is left to it.
  for (Node* directory : memo.resolve(state, lock, path, folder, ignored)) {
    if (directory->listing == Node::Listing::kNone) state.ensureListed(lock, directory);
  }
}

void FileSystem::listAheadLater(std::string_view base, std::vector<std::string> names) {
  State& state = *state_;
  std::lock_guard<std::mutex> lock(state.aheadMutex);
  if (state.aheadStopping || names.empty()) return;
  for (std::string& name : names) state.aheadWaiting.emplace_back(base, std::move(name));
  if (state.aheadBusy) return;
  // The thread before found nothing left and is ending, or has ended.
  state.aheadThread.join();
  state.aheadBusy = true;
  const bool started = state.aheadThread.start([this, &state] {
    for (;;) {
      std::pair<std::string, std::string> next;
      {
        std::lock_guard<std::mutex> lock(state.aheadMutex);
        if (state.aheadWaiting.empty() || state.aheadStopping) {
          state.aheadBusy = false;
          return;
        }
        next = std::move(state.aheadWaiting.front());
        state.aheadWaiting.pop_front();
      }
      try {
        listAhead(next.first, next.second);
      } catch (...) {
        // Out of memory, say: listing ahead only saves time, and the
        // look-ups list what they need.
      }
    }
  });
  if (!started) {
    // Then the look-ups list them.
    state.aheadBusy = false;
    state.aheadWaiting.clear();
  }
}

void FileSystem::stopListingAhead() {
  {
    std::lock_guard<std::mutex> lock(state_->aheadMutex);
    state_->aheadStopping = true;
    state_->aheadWaiting.clear();
  }
  state_->aheadThread.join();
}

Found FileSystem::openFile(std::string_view base, std::string_view name,
                           const LookupOptions& options, InputFile& file) {
  file.close();
  int fd = -1;
  FileIdentity identity;
  Found found = lookUp(*state_, base, name, options, Want{true, &fd, &identity});
  if (fd >= 0) {
    file.handle_ = fd;
    file.identity_ = identity;
    file.identityKnown_ = true;
  }
  return found;
}

bool FileSystem::resolveForCreation(std::string_view path, std::string& resolved) {
  // "out/" names the folder itself, which the creation then refuses.
  const PathText text = joinPath("", path);
  if (text.components.empty()) {
    // ".", "..", "/": a folder, which the creation refuses by name.
    resolved = pathString(text);
    return !path.empty();
  }
  State::Lock lock(state_->mutex);
  Absence ignored = Absence::kNone;
  const std::vector<Node*> directories =
      state_->directoriesOf(lock, text, text.components.size() - 1, ignored);
  if (directories.empty()) return false;
  Node* directory = directories.front();
  const std::string& leaf = text.components.back();
  std::string name = leaf;
  state_->ensureListed(lock, directory);
  if (directory->listable) {
    MatchedEntries entries;
    state_->matches(*directory, leaf, entries);
    for (size_t m = 0; m < entries.size(); ++m) {
      Entry* entry = entries[m];
      const Type type = state_->typeOfEntry(lock, directory, *entry);
      if (type == Type::kFile || (text.trailingSeparator && type == Type::kDirectory)) {
        name = entry->name;
        break;
      }
    }
  }
  resolved = state_->resolvedPath(directory) + name;
  if (text.trailingSeparator) resolved += '/';
  return true;
}

bool FileSystem::listFolder(std::string_view base, std::string_view folder,
                            std::vector<FolderEntry>& entries) {
  entries.clear();
  PathText text = joinPath(base, folder);
  // The lock only to learn what is there; sorted and copied without it.
  std::vector<TypedEntry> listed;
  if (!state_->listedEntries(text, listed)) return false;
  // In byte order of the names, sorted by their first 16 bytes held beside
  // them (a comparison then reads no name but for two that share those).
  std::vector<ByteOrderKey> order;
  order.reserve(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].type == Type::kFile || listed[i].type == Type::kDirectory) {
      order.push_back(byteOrderKey(listed[i].entry->name, i));
    }
  }
  std::sort(order.begin(), order.end(), [&](const ByteOrderKey& a, const ByteOrderKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return listed[a.index].entry->name < listed[b.index].entry->name;
  });
  entries.reserve(order.size());
  for (const ByteOrderKey& key : order) {
    const TypedEntry& item = listed[key.index];
    entries.push_back(FolderEntry{item.entry->name, item.type == Type::kDirectory});
  }
  return true;
}

bool FileSystem::listFolderUnsorted(std::string_view base, std::string_view folder,
                                    std::vector<FolderEntry>& entries) {
  entries.clear();
  PathText text = joinPath(base, folder);
  std::vector<TypedEntry> listed;
  if (!state_->listedEntries(text, listed)) return false;
  // Copied without the lock, in the order of the cached listing.
  entries.reserve(listed.size());
  for (const TypedEntry& item : listed) {
    if (item.type == Type::kFile || item.type == Type::kDirectory)
      entries.push_back(FolderEntry{item.entry->name, item.type == Type::kDirectory});
  }
  return true;
}

namespace {

// Whether `a` sorts before `b` as the paths they begin, byte by byte: a
// folder's name as if '/' followed it, so that a folder's files come where
// its path puts them ("a.mip" < "a/x.mip" < "a0.mip").
bool beforeInPathOrder(std::string_view a, bool aFolder, std::string_view b, bool bFolder) {
  const size_t shared = std::min(a.size(), b.size());
  const int order = a.substr(0, shared).compare(b.substr(0, shared));
  if (order != 0) return order < 0;
  if (a.size() == b.size()) return !aFolder && bFolder;
  if (a.size() < b.size()) return !aFolder || '/' < static_cast<unsigned char>(b[shared]);
  return bFolder && static_cast<unsigned char>(a[shared]) < '/';
}

// An entry's place in path order by the first 16 bytes of its name as a
// path begins with it (a folder's followed by '/'), as two numbers, the
// first byte highest and missing bytes 0: entries that differ there
// compare as their keys do, and only those that share them are compared
// whole.
struct PathOrderKey {
  uint64_t high;
  uint64_t low;
  const TypedEntry* item;
};

PathOrderKey pathOrderKey(const TypedEntry& item) {
  const std::string& name = item.entry->name;
  const bool folder = item.type == Type::kDirectory;
  const auto byteAt = [&](size_t i) -> uint64_t {
    if (i < name.size()) return static_cast<unsigned char>(name[i]);
    return folder && i == name.size() ? uint64_t{'/'} : 0;
  };
  return PathOrderKey{wordOfBytes(0, byteAt), wordOfBytes(8, byteAt), &item};
}

bool beforeByKey(const PathOrderKey& a, const PathOrderKey& b) {
  if (a.high != b.high) return a.high < b.high;
  if (a.low != b.low) return a.low < b.low;
  return beforeInPathOrder(a.item->entry->name, a.item->type == Type::kDirectory,
                           b.item->entry->name, b.item->type == Type::kDirectory);
}

// Folders of at least this many entries are sorted in parts on several
// threads, then merged.
constexpr size_t kSortInPartsFrom = 16384;

// Sorts a folder's entries into path order: by their keys, and a big
// folder in parts on up to `threads` threads, merged two by two.
void sortInPathOrder(std::vector<TypedEntry>& items, int threads) {
  const size_t count = items.size();
  const size_t parts =
      count < kSortInPartsFrom ? 1 : std::min<size_t>(8, static_cast<size_t>(threads));
  if (parts <= 1) {
    std::vector<PathOrderKey> keys;
    keys.reserve(count);
    for (const TypedEntry& item : items) keys.push_back(pathOrderKey(item));
    std::sort(keys.begin(), keys.end(), beforeByKey);
    std::vector<TypedEntry> sorted;
    sorted.reserve(count);
    for (const PathOrderKey& key : keys) sorted.push_back(*key.item);
    items = std::move(sorted);
    return;
  }
  // Part i holds [bounds[i], bounds[i + 1]): its keys made and sorted on a
  // thread, in memory first written there.
  std::vector<size_t> bounds;
  for (size_t part = 0; part <= parts; ++part) bounds.push_back(count * part / parts);
  std::unique_ptr<PathOrderKey[]> keys(new PathOrderKey[count]);
  runInParallel(parts, threads, [&](size_t part) {
    for (size_t i = bounds[part]; i < bounds[part + 1]; ++i) keys[i] = pathOrderKey(items[i]);
    std::sort(keys.get() + bounds[part], keys.get() + bounds[part + 1], beforeByKey);
  });
  // Neighbouring runs merged two by two, each pair on a thread (the last
  // of an odd number only copied), until one is left.
  std::unique_ptr<PathOrderKey[]> merged(new PathOrderKey[count]);
  const std::vector<size_t> partBounds = bounds;
  while (bounds.size() > 2) {
    const size_t runs = bounds.size() - 1;
    const auto at = [&](size_t run) { return keys.get() + bounds[std::min(run, runs)]; };
    runInParallel((runs + 1) / 2, threads, [&](size_t pair) {
      const size_t first = 2 * pair;
      std::merge(at(first), at(first + 1), at(first + 1), at(first + 2),
                 merged.get() + bounds[first], beforeByKey);
    });
    std::vector<size_t> joined;
    for (size_t run = 0; run < runs; run += 2) joined.push_back(bounds[run]);
    joined.push_back(count);
    bounds = std::move(joined);
    keys.swap(merged);
  }
  std::vector<TypedEntry> sorted(count);
  runInParallel(parts, threads, [&](size_t part) {
    for (size_t i = partBounds[part]; i < partBounds[part + 1]; ++i) sorted[i] = *keys[i].item;
  });
  items = std::move(sorted);
}

}  // namespace

bool FileSystem::listTree(std::string_view folder, std::vector<TreeFile>& files, int threads,
                          std::vector<std::string>* unlisted) {
  files.clear();
  files.reserve(1024);
  return listTree(
      folder, [&](TreeFile& file) { files.push_back(std::move(file)); }, threads, unlisted);
}

bool FileSystem::listTree(std::string_view folder, const std::function<void(TreeFile&)>& visit,
                          int threads, std::vector<std::string>* unlisted) {
  // The walk starts at once, each folder listed as it needs it unless the
  // folders of a level are listed ahead on up to `threads` threads: the
  // first files (the models of the top folder, say) come out before a big
  // folder below them is listed.
  Node* const top = state_->treeTop(folder, 1);
  if (top == nullptr) return false;
  ThreadGroup listingAhead;
  if (threads > 1 && !listingAhead.start([&] { state_->listFoldersBelow(top, threads); })) {
    state_->listFoldersBelow(top, threads);
  }
  // A folder's files and folders in path order, with what each is, and
  // whether it could be listed. The lock is held only to learn that: a big
  // tree takes a while, and other threads look files up meanwhile. A listed
  // folder's entries never change.
  bool listable = true;
  const auto itemsOf = [&](Node* node) {
    std::vector<TypedEntry> items;
    {
      State::Lock lock(state_->mutex);
      items = state_->typedEntries(lock, node);
      listable = node->listable;
      // The folder's path, for its files only: a deep chain of folders
      // with nothing in them would make one for each.
      for (const TypedEntry& item : items) {
        if (item.type == Type::kFile) {
          State::pathOf(node);
          break;
        }
      }
    }
    sortInPathOrder(items, threads);
    return items;
  };
  const auto childOf = [&](Node* node, const std::string& name) {
    State::Lock lock(state_->mutex);
    return state_->child(node, name);
  };
  // Depth first, each folder where its path puts it: the files come out in
  // path order, without recursion. The folders on the way share one path
  // below the tree, each knowing how much of it is its own.
  struct Pending {
    Node* node;
    size_t relativeSize;  // of `relative`: "" or "sub/dir/"
    std::vector<TypedEntry> items;
    size_t next = 0;
  };
  std::string relative;
  std::vector<Pending> pending;
  pending.push_back(Pending{top, 0, itemsOf(top)});
  if (!listable) return false;
  // One file's paths, filled anew for each file: a big tree's files cost
  // no allocation each, unless the visitor takes the paths away.
  TreeFile file;
  while (!pending.empty()) {
    Pending& at = pending.back();
    if (at.next == at.items.size()) {
      pending.pop_back();
      continue;
    }
    relative.resize(at.relativeSize);
    const TypedEntry item = at.items[at.next++];
    const std::string& name = item.entry->name;
    if (item.type == Type::kFile) {
      file.resolved.assign(at.node->path).append(name);
      file.relative.assign(relative).append(name);
      file.link = item.entry->link;
      visit(file);
    } else if (item.type == Type::kDirectory && !item.entry->link) {
      // A link to a folder may lead out of the tree, or round in a circle.
      Node* below = childOf(at.node, name);
      relative.append(name).append("/");
      std::vector<TypedEntry> items = itemsOf(below);
      if (!listable && unlisted != nullptr)
        unlisted->push_back(relative.substr(0, relative.size() - 1));
      pending.push_back(Pending{below, relative.size(), std::move(items)});
    }
  }
  listingAhead.join();
  listingAhead.rethrowFailure();
  return true;
}

bool FileSystem::listTreeFolders(std::string_view folder,
                                 const std::function<void(const TreeFolder&)>& visit, int threads) {
  Node* const top = state_->treeTop(folder, threads);
  if (top == nullptr) return false;
  std::vector<std::pair<Node*, std::string>> pending{{top, ""}};
  TreeFolder at;
  while (!pending.empty()) {
    const auto [node, relative] = std::move(pending.back());
    pending.pop_back();
    at.files.clear();
    {
      State::Lock lock(state_->mutex);
      for (const TypedEntry& item : state_->typedEntries(lock, node)) {
        // A listed folder's entries never change: their names stay.
        const std::string& name = item.entry->name;
        if (item.type == Type::kFile) {
          at.files.push_back(name);
        } else if (item.type == Type::kDirectory && !item.entry->link) {
          pending.emplace_back(state_->child(node, name), relative + name + "/");
        }
      }
      State::pathOf(node);
    }
    at.resolved = node->path;
    at.relative = relative;
    visit(at);
  }
  return true;
}

bool FileSystem::resolveFolder(std::string_view path, std::string& resolved) {
  const PathText text = joinPath("", path);
  State::Lock lock(state_->mutex);
  Absence ignored = Absence::kNone;
  const std::vector<Node*> directories =
      state_->directoriesOf(lock, text, text.components.size(), ignored);
  if (directories.empty()) return false;
  resolved = state_->resolvedPath(directories.front());
  return true;
}

int FileSystem::listingsRead() const {
  std::lock_guard<ShortLock> lock(state_->mutex);
  return state_->listingsRead;
}

InputFile::~InputFile() { close(); }

void InputFile::close() {
  identityKnown_ = false;
  if (handle_ == kClosed) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

size_t InputFile::read(unsigned char* buffer, size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) {
      readFailed_ = true;
      return 0;
    }
  }
}

bool InputFile::identity(FileIdentity& identity) const {
  if (handle_ != kClosed && identityKnown_) {
    identity = identity_;
    return true;
  }
  struct stat info;
  if (handle_ == kClosed || fstat(static_cast<int>(handle_), &info) != 0) return false;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) error = std::strerror(errno);
      if (fd != STDIN_FILENO) ::close(fd);
      return got == 0;
    }
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

namespace {

// `path`, too long for the system to take whole, asked for a folder at a
// time: each opened from the one before, the file asked for from the last
// (with `flags`: AT_SYMLINK_NOFOLLOW, say).
bool statByParts(const std::string& path, struct stat& info, int statFlags = 0) {
#ifdef O_PATH
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no right to read a folder needed
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const bool absolute = !path.empty() && path[0] == '/';
  int folder = ::open(absolute ? "/" : ".", flags);
  size_t start = absolute ? 1 : 0;
  while (folder >= 0) {
    const size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      const bool found = fstatat(folder, path.c_str() + start, &info, statFlags) == 0;
      ::close(folder);
      return found;
    }
    if (slash > start) {
      const int next = ::openat(folder, path.substr(start, slash - start).c_str(), flags);
      ::close(folder);
      folder = next;
    }
    start = slash + 1;
  }
  return false;
}

// What `path` names (following links), whatever its length.
bool statAnyLength(const std::string& path, struct stat& info) {
  return stat(path.c_str(), &info) == 0 || (errno == ENAMETOOLONG && statByParts(path, info));
}

}  // namespace

bool identifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info;
  if (!statAnyLength(path, info)) return false;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool mayHaveOtherNames(const std::string& path) {
  struct stat info;
  return !statAnyLength(path, info) || info.st_nlink > 1;
}

bool identifyEntry(const std::string& path, EntryIdentity& entry) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 &&
      (errno != ENAMETOOLONG || !statByParts(path, info, AT_SYMLINK_NOFOLLOW))) {
    return false;
  }
  entry.identity.device = static_cast<uint64_t>(info.st_dev);
  entry.identity.file = static_cast<uint64_t>(info.st_ino);
  entry.link = S_ISLNK(info.st_mode);
  entry.regularFile = S_ISREG(info.st_mode);
  entry.otherNames = entry.regularFile && info.st_nlink > 1;
  return true;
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

bool standardErrorTakesColour() { return true; }

EntryKind entryKindAt(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return EntryKind::kNothing;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kFolder;
  if (S_ISCHR(info.st_mode)) return EntryKind::kCharacterDevice;
  if (S_ISBLK(info.st_mode)) return EntryKind::kBlockDevice;
  if (S_ISFIFO(info.st_mode)) return EntryKind::kPipe;
  if (S_ISSOCK(info.st_mode)) return EntryKind::kSocket;
  return EntryKind::kOther;
}

}  // namespace platform

}  // namespace depcheck
