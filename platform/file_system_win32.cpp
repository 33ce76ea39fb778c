#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/file_system.h"

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The spelling of an opened file's path as stored on disk, component by
// component; true (with `spelled` set) when it differs from `path`.
bool diskSpelling(const std::string& path, std::string& spelled) {
  std::string current;
  bool differs = false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string component = path.substr(start, end - start);
    const bool isDrive = start == 0 && component.size() == 2 && component[1] == ':';
    if (component.empty() || component == "." || component == ".." || isDrive) {
      current += component;
    } else {
      WIN32_FIND_DATAA found;
      const HANDLE search = FindFirstFileA((current + component).c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return false;
      FindClose(search);
      differs = differs || component != found.cFileName;
      current += found.cFileName;
    }
    if (end < path.size()) current += path[end];
    start = end + 1;
  }
  if (differs) spelled = current;
  return differs;
}

}  // namespace

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ == kClosed) return;
  CloseHandle(toHandle(handle_));
  handle_ = kClosed;
}

size_t InputFile::read(unsigned char* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(toHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return got;
}

bool InputFile::identify(FileIdentity& identity) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle_ == kClosed || !GetFileInformationByHandle(toHandle(handle_), &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool openForReading(const std::string& path, InputFile& file, std::string* diskPath) {
  file.close();
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Devices (NUL, CON, COM1) and pipes are not files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return false;
  }
  file.handle_ = fromHandle(handle);
  if (diskPath != nullptr) diskSpelling(path, *diskPath);
  return true;
}

bool isReadableFile(const std::string& path, std::string* diskPath) {
  InputFile file;
  return openForReading(path, file, diskPath);
}

// Windows itself finds a file in any case, and `ReportFile` says when the
// path is a directory.
bool spellForCreation(const std::string& path, std::string& spelled, std::string&) {
  spelled = path;
  return true;
}

bool changeDirectory(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

bool isSameFile(const std::string& first, const std::string& second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  auto identify = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
  };
  return identify(first, a) && identify(second, b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

void writeStandardError(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace platform
