#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/report_file.h"
#include "platform/system_text.h"

namespace depcheck {

namespace platform {
namespace {

const char kIsADirectory[] = "is a directory";

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::string describeError(DWORD code) { return systemErrorText(code); }

// The path made absolute, so that it keeps its meaning when the current
// directory changes during the run.
bool absolutePath(const std::string& path, std::string& absolute) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    // On success the length leaves out the terminating null; when the buffer is too small it is
    // the size needed with the null. A full path of 300 characters thus gives 301 against the
    // first 260-byte buffer, and the second call gives 300, which is below 301.
    const DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0], nullptr);
    if (length == 0) return false;
    if (length < buffer.size()) {
      buffer.resize(length);
      absolute = buffer;
      return true;
    }
    buffer.resize(length);
  }
}

// Opens what is at `path` without following a final link, only to look at it.
HANDLE openToInspect(const std::string& path, DWORD flags) {
  // Asking for no access rights lets this work on a file that others hold open, and the backup
  // flag is what allows a directory to be opened.
  return CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool isDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The failure value has every bit set, so the directory bit alone would make a missing path look
  // like a directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A name beside the destination that no other run picks: the process id, the
// clock and a counter, and CREATE_NEW retries should one be taken all the
// same.
// The path as CreateFileW takes the one CreateFileA is given.
std::wstring widePath(const std::string& path) {
  const int length =
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), static_cast<int>(path.size()), &wide[0], length);
  }
  return wide;
}

// A name beside the destination that no other run picks: the process id, the
// clock and a counter, and CREATE_NEW retries should one be taken all the
// same.
std::string temporaryPath(const std::string& directory, const std::string& leaf, unsigned attempt) {
  static unsigned counter = 0;
  const unsigned long long stamp = GetTickCount() + attempt * 7919ull + (counter++) * 104729ull;
  // Staying in the destination's directory keeps the later move on one volume. For "C:\out\" and
  // "a.txt" in process 1234 the name starts "C:\out\.a.txt.1234-".
  return directory + "." + leaf.substr(0, 128) + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(stamp) + ".tmp";
}

}  // namespace

// Windows puts a replacing file on disk in its own time: nothing to start.
class EarlyWriteback {};

ReportFile::ReportFile() = default;

ReportFile::~ReportFile() { abandon(); }

bool ReportFile::open(const std::string& path, std::string& error) {
  abandon();
  std::string absolute;
  if (!absolutePath(path, absolute)) {
    error = describeError(GetLastError());
    return false;
  }
  const size_t separator = absolute.find_last_of("/\\");
  const std::string leaf =
      separator == std::string::npos ? absolute : absolute.substr(separator + 1);
  if (leaf.empty() || isDirectory(absolute)) {
    error = isDirectory(absolute) ? kIsADirectory : describeError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  destination_ = absolute;
  // NUL, CON and the like are written where they are: they are not files.
  const HANDLE existing = openToInspect(absolute, FILE_FLAG_OPEN_REPARSE_POINT);
  if (existing != INVALID_HANDLE_VALUE) {
    const bool device = GetFileType(existing) != FILE_TYPE_DISK;
    CloseHandle(existing);
    if (device) return openDevice(error);
  }
  return createTemporary(error);
}

bool ReportFile::openDevice(std::string& error) {
  const HANDLE handle =
      CreateFileA(destination_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = describeError(GetLastError());
    reset();
    return false;
  }
  handle_ = fromHandle(handle);
  mode_ = Mode::kDevice;
  return true;
}

bool ReportFile::createTemporary(std::string& error) {
  const size_t separator = destination_.find_last_of("/\\");
  const std::string directory = destination_.substr(0, separator + 1);
  const std::string leaf = destination_.substr(separator + 1);
  DWORD code = ERROR_FILE_EXISTS;
  for (unsigned attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
    const std::string name = temporaryPath(directory, leaf, attempt);
    // Known to the handler of a stop (Ctrl-C, the console closing) before
    // it is there; FILE_SHARE_DELETE lets it remove the file while it is
    // open. CREATE_NEW: a new file, never one that is there already.
    tracked_.track(widePath(name));
    const HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      tracked_.made();
      temporary_ = name;
      handle_ = fromHandle(handle);
      mode_ = Mode::kReplace;
      return true;
    }
    code = GetLastError();
    tracked_.forget();
  }
  error = describeError(code);
  reset();
  return false;
}

void ReportFile::useStandardOutput() {
  abandon();
  // Written with WriteFile, so line feeds reach the output unchanged.
  handle_ = fromHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  mode_ = Mode::kStandardOutput;
}

bool ReportFile::write(const char* data, size_t size, std::string& error) {
  if (mode_ == Mode::kNone) {
    error = describeError(ERROR_INVALID_HANDLE);
    return false;
  }
  while (size > 0) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 256 MiB: 600 MiB
    // becomes 256, 256 and 88 when each piece is written whole.
    const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(toHandle(handle_), data, chunk, &written, nullptr)) {
      error = describeError(GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool ReportFile::commit(std::string& error) {
  switch (mode_) {
    case Mode::kNone:
      error = describeError(ERROR_INVALID_HANDLE);
      return false;
    case Mode::kStandardOutput:
      return true;
    case Mode::kDevice:
    case Mode::kReplace:
      break;
  }
  const bool closed = CloseHandle(toHandle(handle_)) != 0;
  handle_ = -1;
  if (!closed) {
    error = describeError(GetLastError());
    abandon();
    return false;
  }
  if (mode_ == Mode::kReplace) {
    // A reader or another run may hold the old report open for a moment.
    bool moved = false;
    for (int attempt = 0; attempt < 50 && !moved; ++attempt) {
      moved = MoveFileExA(temporary_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
      const DWORD code = moved ? ERROR_SUCCESS : GetLastError();
      if (!moved && code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) {
        error = describeError(code);
        abandon();
        return false;
      }
      if (!moved) Sleep(20);
    }
    if (!moved) {
      error = describeError(ERROR_SHARING_VIOLATION);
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
  if (handle_ != -1) CloseHandle(toHandle(handle_));
  handle_ = -1;
  if (!temporary_.empty()) DeleteFileA(temporary_.c_str());
  tracked_.forget();
  temporary_.clear();
  reset();
}

// Leaves handle_ and temporary_ alone, so callers must have released or cleared them before.
void ReportFile::reset() {
  destination_.clear();
  mode_ = Mode::kNone;
}

// Looks at the destination, not the temporary file. The result is false when nothing is there yet,
// for standard output, and once the path has been cleared.
bool ReportFile::destinationIdentity(FileIdentity& identity) const {
  if (destination_.empty()) return false;
  const HANDLE handle = openToInspect(destination_, FILE_FLAG_OPEN_REPARSE_POINT);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identify(handle, identity);
  CloseHandle(handle);
  return known;
}

}  // namespace platform

}  // namespace depcheck
