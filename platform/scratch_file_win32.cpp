/*
 * Keeps scratch data in one hidden file that Windows deletes on close. open() makes the file,
 * append() writes at the end as counted in size_ and hands back where the data starts, and read()
 * takes such an offset to fetch it again. Both pass an explicit offset with each call, so neither
 * relies on where the other left the file pointer.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/scratch_file.h"
#include "platform/system_text.h"

namespace depcheck {

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string describeError(DWORD code) { return systemErrorText(code); }

// OVERLAPPED takes the offset as two 32-bit halves: 5 GiB (0x140000000) gives OffsetHigh 1 and
// Offset 0x40000000.
OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

ScratchFile::~ScratchFile() {
  if (handle_ != -1) CloseHandle(toHandle(handle_));
}

bool ScratchFile::open(const std::string& folder, std::string& error) {
  static unsigned counter = 0;
  const std::string base = folder.empty() ? "." : folder;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string path = base + "\\.depcheck-scratch-" + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(counter++);
    // Deleted when the handle closes, which the system does however the
    // process ends.
    const HANDLE handle = CreateFileW(
        windowsPathForm(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
        nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return true;
    }
    // Only a name already taken is worth another try, with the next counter value; any other error
    // would meet the next name too.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error = describeError(GetLastError());
  return false;
}

bool ScratchFile::append(const char* data, size_t size, uint64_t& offset, std::string& error) {
  offset = size_;
  while (size > 0) {
    // WriteFile counts in a DWORD, so a larger size goes in pieces of at most 1 GiB: 2.5 GiB takes
    // at least three calls.
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED where = at(size_);
    DWORD written = 0;
    if (!WriteFile(toHandle(handle_), data, piece, &written, &where) || written == 0) {
      error = describeError(GetLastError());
      return false;
    }
    data += written;
    size -= written;
    // Moves on with each piece, so after a failure halfway the next append starts behind the bytes
    // already written.
    size_ += written;
  }
  return true;
}

bool ScratchFile::read(uint64_t offset, char* data, size_t size, std::string& error) const {
  while (size > 0) {
    const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (!ReadFile(toHandle(handle_), data, piece, &got, &where) || got == 0) {
      // Given an offset at or past the end, ReadFile fails with ERROR_HANDLE_EOF, so a range
      // reaching beyond the file ends here.
      error = got == 0 && GetLastError() == ERROR_HANDLE_EOF ? "the scratch file is cut short"
                                                             : describeError(GetLastError());
      return false;
    }
    data += got;
    size -= got;
    offset += got;
  }
  return true;
}

void ScratchFile::release(uint64_t, uint64_t) {}

}  // namespace platform

}  // namespace depcheck
