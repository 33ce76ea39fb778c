/*
 * Writes a file or standard output through Windows handles, unbuffered on this side. Both ways of
 * opening a target close the earlier one first, and describeError turns failed system calls into
 * text. A handle_ of -1, the value of INVALID_HANDLE_VALUE, means nothing is open.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/output_file.h"

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

std::string describeError(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast; the buffer goes back through LocalFree once copied.
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace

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
    // WriteFile takes a 32-bit count, so a larger size goes out in pieces: 0x18000000 bytes as
    // 0x10000000 and then 0x08000000.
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
  // Standard output is not owned, so it is let go without being closed.
  const bool closed = !ownsHandle_ || CloseHandle(toHandle(handle_));
  if (!closed) error = describeError(GetLastError());
  handle_ = -1;
  return closed;
}

}  // namespace platform
