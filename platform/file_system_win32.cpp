#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/file_system.h"

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::string describeError(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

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

OutputFile::~OutputFile() {
  std::string ignored;
  close(ignored);
}

bool OutputFile::create(const std::string& path, std::string& error) {
  std::string ignored;
  close(ignored);
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = describeError(GetLastError());
    return false;
  }
  handle_ = fromHandle(handle);
  ownsHandle_ = true;
  return true;
}

void OutputFile::useStandardOutput() {
  std::string ignored;
  close(ignored);
  // Written with WriteFile, so line feeds reach the output unchanged.
  handle_ = fromHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  ownsHandle_ = false;
}

bool OutputFile::write(const char* data, size_t size, std::string& error) {
  while (size > 0) {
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

bool OutputFile::close(std::string& error) {
  if (handle_ == -1) return true;
  const bool closed = !ownsHandle_ || CloseHandle(toHandle(handle_));
  if (!closed) error = describeError(GetLastError());
  handle_ = -1;
  return closed;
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
