#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "platform/copy_file.h"
#include "platform/file_system.h"
#include "platform/system_text.h"
#include "platform/temporary_files.h"

namespace depcheck {

namespace platform {
namespace {

// Sizes the pooled buffers and caps each read and write, so that readAll stays inside its buffer
// and the cast in writeAll fits a DWORD.
constexpr DWORD kBufferSize = DWORD{1} << 20;

std::string reason(DWORD code) { return systemErrorText(code); }

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// A folder, and not a link to one (a link planted in the tree is refused).
bool isPlainFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(windowsPathForm(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Stops at the first entry other than "." and "..". A folder that cannot be listed counts as not
// empty.
bool isEmptyFolder(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(windowsPathForm(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") empty = false;
  } while (empty && FindNextFileW(search, &found));
  FindClose(search);
  return empty;
}

// A buffer to copy a file through, lent for one copy and kept for the next:
// as many are made as copies run at once. Not thread_local: the 32-bit
// compiler calls the destructors of thread_local objects with the object in
// the wrong place, which crashes a thread as it ends.
class BufferLoan {
 public:
  BufferLoan() {
    std::lock_guard<std::mutex> lock(mutex());
    if (!spare().empty()) {
      buffer_ = std::move(spare().back());
      spare().pop_back();
    }
  }
  ~BufferLoan() {
    if (!buffer_) return;
    std::lock_guard<std::mutex> lock(mutex());
    // Growing the vector may throw, and an exception leaving a destructor would end the program.
    // In that case buffer_ still owns the memory and frees it.
    try {
      spare().push_back(std::move(buffer_));
    } catch (const std::bad_alloc&) {
    }
  }
  BufferLoan(const BufferLoan&) = delete;
  BufferLoan& operator=(const BufferLoan&) = delete;
  unsigned char* get() {
    // Allocated on first use when no spare was waiting, and so outside the lock.
    if (!buffer_) buffer_.reset(new unsigned char[kBufferSize]);
    return buffer_.get();
  }

 private:
  static std::mutex& mutex() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::unique_ptr<unsigned char[]>>& spare() {
    static std::vector<std::unique_ptr<unsigned char[]>> buffers;
    return buffers;
  }
  std::unique_ptr<unsigned char[]> buffer_;
};

// Writes in pieces of at most kBufferSize: 2.5 MiB goes out as 1, 1 and 0.5 MiB. A short write
// moves on by what was written; a write of nothing counts as a failure, or the loop might not end.
// Size 0 succeeds without a call.
bool writeAll(HANDLE out, const unsigned char* data, size_t size) {
  while (size > 0) {
    const DWORD piece = size < kBufferSize ? static_cast<DWORD>(size) : kBufferSize;
    DWORD written = 0;
    if (!WriteFile(out, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Keeps the temporary file in the target's own folder, so that the final move is a plain rename on
// one volume. Only '\' is looked for, so callers pass a backslashed path. The process id tells
// processes apart, the counter the threads and calls within one.
std::string temporaryPath(const std::string& path) {
  static std::atomic<int> counter{0};
  const size_t slash = path.rfind('\\');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return folder + ".depcheck-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter);
}

// The temporary file of writeNewFile, closed and removed unless it got its
// name, on every way out (a write that failed, running out of memory);
// known to the handler of a stop (Ctrl-C, the console closing) for as long
// as it is there.
class TemporaryAt {
 public:
  explicit TemporaryAt(std::wstring path) : path_(std::move(path)) { tracked_.track(path_); }
  ~TemporaryAt() {
    close();
    if (made_ && !named_) DeleteFileW(path_.c_str());
  }
  TemporaryAt(const TemporaryAt&) = delete;
  TemporaryAt& operator=(const TemporaryAt&) = delete;
  const std::wstring& path() const { return path_; }
  // Creates it; FILE_SHARE_DELETE lets the handler of a stop remove it
  // while it is open.
  HANDLE create() {
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    made_ = handle_ != INVALID_HANDLE_VALUE;
    if (made_) tracked_.made();
    return handle_;
  }
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  // Renamed: nothing of it is left to remove.
  void named() { named_ = true; }

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool made_ = false;
  bool named_ = false;
  TrackedTemporary tracked_;  // last: forgotten once the file is gone
};

// Writes the new file `path` through a temporary one that is renamed into
// place; `fill` writes the bytes. On any failure nothing stays behind.
template <typename Fill>
bool writeNewFile(const std::string& path, std::string& error, const Fill& fill) {
  TemporaryAt temporary(windowsPathForm(temporaryPath(path)));
  const HANDLE out = temporary.create();
  if (out == INVALID_HANDLE_VALUE) {
    error = reason(GetLastError());
    return false;
  }
  bool done = fill(out);
  if (!done) error = reason(GetLastError());
  temporary.close();
  // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing file.
  if (done && !MoveFileExW(temporary.path().c_str(), windowsPathForm(path).c_str(), 0)) {
    const DWORD code = GetLastError();
    error = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                ? "a file of that name is there already"
                : reason(code);
    done = false;
  }
  if (done) temporary.named();
  return done;
}

// Hands the file to `each` piece by piece; the bytes are valid only during that call, as the
// buffer is reused. False means either a failed read or that `each` refused a piece.
template <typename Each>
bool readAll(HANDLE in, const Each& each) {
  BufferLoan loan;
  unsigned char* buffer = loan.get();
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, kBufferSize, &got, nullptr)) return false;
    if (got == 0) return true;
    if (!each(buffer, got)) return false;
  }
}

// Where the file open as `handle` really is, every link and junction on the
// way resolved: as realPath gives it.
bool finalPathOf(HANDLE handle, std::string& real, std::string& error) {
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD size = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success the size leaves out the terminating null, so it is below the buffer's size;
  // otherwise it is the size needed, and a second call follows. The check after that also catches
  // a path that grew in between.
  if (size >= buffer.size()) {
    buffer.resize(size + 1);
    size = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (size == 0 || size >= buffer.size()) {
    error = reason(GetLastError());
    return false;
  }
  buffer.resize(size);
  // The long form's prefix goes: \\?\C:\x is c:/x, \\?\UNC\host\share is //host/share.
  if (buffer.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    // The UNC prefix is tested first because it begins with the shorter one too.
    buffer = L"\\\\" + buffer.substr(8);
  } else if (buffer.compare(0, 4, L"\\\\?\\") == 0) {
    buffer = buffer.substr(4);
  }
  // The first call only measures and the second converts. The length is passed explicitly, so no
  // terminating null is counted in `real`.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, buffer.c_str(), static_cast<int>(buffer.size()),
                                        nullptr, 0, nullptr, nullptr);
  real.assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, buffer.c_str(), static_cast<int>(buffer.size()), &real[0], bytes,
                      nullptr, nullptr);
  for (char& c : real) {
    if (c == '\\') c = '/';
  }
  foldToLowerCase(real);
  return true;
}

// Opens the file at the real path `source`; the file opened must really be
// there, so that a link swapped in since the path was found is refused.
HANDLE openSource(const std::string& source, std::string& error) {
  const HANDLE in = CreateFileW(windowsPathForm(source).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    error = reason(GetLastError());
    return in;
  }
  std::string real;
  // The comparison uses the open handle, not the path again, so what was checked is what gets
  // read. `source` has to be in the form realPath gives: with backslashes it would not match.
  if (!finalPathOf(in, real, error) || !equalFolded(real, source)) {
    if (error.empty()) error = "it is reached through a link now, not where it was checked";
    CloseHandle(in);
    return INVALID_HANDLE_VALUE;
  }
  return in;
}

// FILETIME counts 100 ns ticks from 1601, so 10000000 make a second, and 11644473600 seconds lie
// between 1601 and 1970. 116444736015000000 ticks give 11644473601 whole seconds, hence 1. Earlier
// times come out negative.
int64_t unixSeconds(const FILETIME& time) {
  const uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
}

// The folder a thread entered last in a tree: files of one folder come
// together, and it need not be looked at again.
// Nothing in it needs destroying: see BufferLoan. A longer folder is not
// kept.
struct LastFolder {
  const OutputTree* tree = nullptr;
  size_t size = 0;
  // Not null-terminated: only the first `size` characters mean anything, and only while `tree` is
  // set.
  char folder[512];

  bool is(const OutputTree* of, const std::string& text) const {
    return tree == of && text.size() == size && text.compare(0, size, folder, size) == 0;
  }
  void keep(const OutputTree* of, const std::string& text) {
    // A text over 512 characters clears the entry, so the next file of that folder walks the whole
    // path again.
    tree = text.size() <= sizeof folder ? of : nullptr;
    if (tree == nullptr) return;
    size = text.size();
    text.copy(folder, size);
  }
};
thread_local LastFolder lastFolder;

}  // namespace

OutputTree::~OutputTree() {
  // The entry knows its tree by address alone. A later tree made at the same address would match
  // it and skip making its folders.
  if (lastFolder.tree == this) lastFolder.tree = nullptr;
}

bool OutputTree::open(const std::string& path, std::string& error) {
  path_ = backslashed(path);
  // Makes the last component only, so the parent must exist. An existing name is let through here
  // and judged by the next two tests, which refuse a file, a link or a folder with something in
  // it.
  if (!CreateDirectoryW(windowsPathForm(path_).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    error = reason(GetLastError());
    return false;
  }
  if (!isPlainFolder(path_)) {
    error = "not a folder";
    return false;
  }
  if (!isEmptyFolder(path_)) {
    error = "the folder is not empty";
    return false;
  }
  root_ = 0;
  return true;
}

// Splits `place` at its last '/' and makes each missing folder from the top down: for "a/b/c.txt"
// the leaf is "c.txt", and "a", then "a/b" are made and checked. A place without '/' needs no
// folder. `folder` is set to 0, and the callers here build the full path from `place` instead.
bool OutputTree::enterFolderOf(const std::string& place, std::intptr_t& folder, std::string& leaf,
                               std::string& error) {
  folder = 0;
  const size_t slash = place.rfind('/');
  const std::string folderText = slash == std::string::npos ? "" : place.substr(0, slash);
  leaf = place.substr(slash == std::string::npos ? 0 : slash + 1);
  if (folderText.empty() || lastFolder.is(this, folderText)) {
    return true;
  }
  size_t start = 0;
  while (start <= folderText.size()) {
    size_t end = folderText.find('/', start);
    if (end == std::string::npos) end = folderText.size();
    const std::string path = path_ + "\\" + backslashed(folderText.substr(0, end));
    // A folder that exists already is normal: an earlier file or another thread may have made it.
    // The same error comes back for a file of that name, which isPlainFolder then refuses.
    if (!CreateDirectoryW(windowsPathForm(path).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      error =
          "cannot make the folder '" + folderText.substr(0, end) + "': " + reason(GetLastError());
      return false;
    }
    if (!isPlainFolder(path)) {
      error = "cannot enter the folder '" + folderText.substr(0, end) + "': not a folder";
      return false;
    }
    start = end + 1;
  }
  // Kept only once every level has passed, so a failed walk is tried again.
  lastFolder.keep(this, folderText);
  return true;
}

bool OutputTree::copy(const std::string& source, const std::string& place, const ByteSink& sink,
                      CopiedFile& copied, std::string& error) {
  // Opened before any folder is made, so a source that cannot be opened leaves no folder behind.
  const HANDLE in = openSource(source, error);
  if (in == INVALID_HANDLE_VALUE) return false;
  std::intptr_t folder = 0;
  std::string leaf;
  if (!enterFolderOf(place, folder, leaf, error)) {
    CloseHandle(in);
    return false;
  }
  FILETIME created, accessed, written;
  // Read before the contents, since reading may change the access time.
  GetFileTime(in, &created, &accessed, &written);
  copied.size = 0;
  const bool done = writeNewFile(path_ + "\\" + backslashed(place), error, [&](HANDLE out) {
    const bool all = readAll(in, [&](const unsigned char* data, size_t size) {
      // The sink sees each piece before it is written, so it may have received bytes of a copy
      // that then fails.
      if (sink) sink(data, size);
      copied.size += size;
      return writeAll(out, data, size);
    });
    // The copy keeps the source's times, so that tools that compare them
    // see the same file.
    return all && SetFileTime(out, nullptr, &accessed, &written);
  });
  CloseHandle(in);
  copied.modified = unixSeconds(written);
  return done;
}

bool OutputTree::write(const std::string& place,
                       const std::function<void(const ByteSink&)>& produce, std::string& error) {
  std::intptr_t folder = 0;
  std::string leaf;
  if (!enterFolderOf(place, folder, leaf, error)) return false;
  return writeNewFile(path_ + "\\" + backslashed(place), error, [&](HANDLE out) {
    bool written = true;
    produce([&](const unsigned char* data, size_t size) {
      // `produce` is not told of a failure and may go on; after the first failed write the
      // remaining pieces are dropped, so no gap is written over.
      written = written && writeAll(out, data, size);
    });
    return written;
  });
}

bool readFile(const std::string& source, const std::function<void(const CopiedFile&)>& opened,
              const ByteSink& sink, CopiedFile& read, std::string& error) {
  const HANDLE in = openSource(source, error);
  if (in == INVALID_HANDLE_VALUE) return false;
  FILETIME created, accessed, written;
  GetFileTime(in, &created, &accessed, &written);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(in, &size)) size.QuadPart = 0;
  // Called before any byte reaches the sink. The size is what the system reports at this moment,
  // or 0 when it cannot tell; read.size below counts the bytes really read.
  opened(CopiedFile{static_cast<uint64_t>(size.QuadPart), unixSeconds(written)});
  read.size = 0;
  const bool done = readAll(in, [&](const unsigned char* data, size_t size) {
    sink(data, size);
    read.size += size;
    return true;
  });
  // The callback accepts every piece, so a false result can only come from ReadFile, and the last
  // error is read before the handle is closed.
  if (!done) error = reason(GetLastError());
  CloseHandle(in);
  read.modified = unixSeconds(written);
  return done;
}

// Opens whatever `path` leads to, following links, and asks the handle for its place. Backup
// semantics are needed to open a folder at all.
bool realPath(const std::string& path, std::string& real, std::string& error) {
  // No access asked for: a folder or a file that may not be read is found
  // all the same.
  const HANDLE handle = CreateFileW(windowsPathForm(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = reason(GetLastError());
    return false;
  }
  const bool found = finalPathOf(handle, real, error);
  CloseHandle(handle);
  return found;
}

bool realPathIn(const std::string& realFolder, const std::string& leaf, std::string& real,
                std::string& error) {
  // A drive root already ends in '/': "c:/" and "x" give "c:/x", while "c:/a" and "x" give
  // "c:/a/x".
  const bool slashed = !realFolder.empty() && realFolder.back() == '/';
  return realPath(realFolder + (slashed ? "" : "/") + leaf, real, error);
}

bool writeNewFile(const std::string& path, const std::function<bool(const WriteSink&)>& produce,
                  std::string& error) {
  std::string failure;  // the first write that failed
  const bool done = writeNewFile(backslashed(path), error, [&](HANDLE out) {
    return produce([&](const unsigned char* data, size_t size) {
      if (writeAll(out, data, size)) return true;
      // Noted at once, because whatever `produce` does afterwards may change the last error. It
      // replaces the later and less exact reason below.
      if (failure.empty()) failure = reason(GetLastError());
      return false;
    });
  });
  if (!done && !failure.empty()) error = failure;
  return done;
}

bool pathExists(const std::string& path) {
  return GetFileAttributesW(windowsPathForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FolderTarget folderTargetAt(const std::string& path) {
  std::string native = backslashed(path);
  while (native.size() > 1 && native.back() == '\\' && native[native.size() - 2] != ':') {
    native.pop_back();
  }
  const DWORD attributes = GetFileAttributesW(windowsPathForm(native).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return FolderTarget::kAbsent;
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_DIRECTORY) return FolderTarget::kOther;
    // A folder on the way is missing, or is a file: the nearest one there
    // tells which.
    for (size_t cut = native.rfind('\\'); cut != std::string::npos && cut > 0;
         cut = native.rfind('\\', cut - 1)) {
      const DWORD above = GetFileAttributesW(windowsPathForm(native.substr(0, cut)).c_str());
      if (above == INVALID_FILE_ATTRIBUTES) continue;
      return (above & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderTarget::kAbsent
                                                     : FolderTarget::kParentNotFolder;
    }
    return FolderTarget::kAbsent;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FolderTarget::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FolderTarget::kOther;
  return isEmptyFolder(native) ? FolderTarget::kEmptyFolder : FolderTarget::kNotEmpty;
}

bool isAbsentOrEmptyFolder(const std::string& path) {
  const FolderTarget target = folderTargetAt(path);
  return target == FolderTarget::kAbsent || target == FolderTarget::kEmptyFolder;
}

// Rebuilds a '/'-separated path one component at a time, since a search returns only the last
// component's name. "c:/textures/hull.mip" is looked up as "c:/textures" and then in full, and may
// give "c:/Textures/Hull.mip". A component that is not found keeps the spelling given.
std::string spelledOnDisk(const std::string& path) {
  // Files of one folder come together: its spelling is looked up once.
  static std::map<std::string, std::string> folders;
  // Only drive paths are looked up; anything else, such as "//host/share/x", comes back unchanged.
  const size_t rootEnd = path.size() >= 3 && path[1] == ':' ? 3 : 0;
  if (rootEnd == 0) return path;
  std::string spelled = path.substr(0, rootEnd);
  size_t start = rootEnd;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    const bool last = end == std::string::npos;
    if (last) end = path.size();
    const std::string folded = path.substr(0, end);
    auto known = folders.find(folded);
    std::string name = path.substr(start, end - start);
    if (known != folders.end()) {
      // The stored value is the whole path up to this folder, without a '/' at its end, so it
      // replaces what was built so far.
      spelled = known->second;
    } else {
      WIN32_FIND_DATAW found;
      const HANDLE search = FindFirstFileW(windowsPathForm(backslashed(folded)).c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        const std::wstring wide = found.cFileName;
        FindClose(search);
        const int bytes = WideCharToMultiByte(
            CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string onDisk(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &onDisk[0],
                            bytes, nullptr, nullptr);
        // A short (8.3) form or another name altogether is not a spelling.
        if (equalFolded(onDisk, name)) name = onDisk;
      }
      spelled += name;
      // The last component is not stored, so the map grows with folders and not with files.
      if (!last) folders.emplace(folded, spelled);
    }
    if (!last) spelled += '/';
    start = end + 1;
  }
  return spelled;
}

std::string currentDirectory() {
  wchar_t buffer[32768];
  const DWORD size = GetCurrentDirectoryW(32768, buffer);
  // 0 is a failure, and a size that does not fit is the length needed; both give an empty string.
  if (size == 0 || size >= 32768) return std::string();
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, buffer, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
  std::string path(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, buffer, static_cast<int>(size), &path[0], bytes, nullptr, nullptr);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  foldToLowerCase(path);
  return path;
}

}  // namespace platform

}  // namespace depcheck
