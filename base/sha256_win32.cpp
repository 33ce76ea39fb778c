// SHA-256 from Windows' own CNG (bcrypt.dll, part of every Windows), which
// uses the processor's SHA instructions where it has them.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "base/sha256.h"

namespace depcheck {

namespace {

constexpr NTSTATUS kNoMemory = static_cast<NTSTATUS>(0xC0000017);  // STATUS_NO_MEMORY

// Throws for the call `what` that returned `status`: std::bad_alloc when
// the system ran out of memory, otherwise the call and its status.
[[noreturn]] void failed(const char* what, NTSTATUS status) {
  if (status == kNoMemory) throw std::bad_alloc();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
  throw std::runtime_error(std::string("SHA-256: CNG's ") + what + " failed with status " + code);
}

// The algorithm's provider, opened once for the process and kept (opening it
// is the costly part); one that failed to open is tried again by the next
// digest. Several threads may make hashes from it at once.
BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE opened = nullptr;
    const NTSTATUS status =
        BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status)) failed("BCryptOpenAlgorithmProvider", status);
    return opened;
  }();
  return provider;
}

}  // namespace

void Sha256::setUp() { sha256Provider(); }

Sha256::Sha256() {
  BCRYPT_HASH_HANDLE made = nullptr;
  // The hash object's memory is left to the system to allocate.
  const NTSTATUS status = BCryptCreateHash(sha256Provider(), &made, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) failed("BCryptCreateHash", status);
  context_ = made;
}

Sha256::~Sha256() { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(context_)); }

void Sha256::update(const unsigned char* data, size_t size) {
  while (size > 0) {
    const ULONG piece = size < std::numeric_limits<ULONG>::max()
                            ? static_cast<ULONG>(size)
                            : std::numeric_limits<ULONG>::max();
    const NTSTATUS status = BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context_),
                                           const_cast<unsigned char*>(data), piece, 0);
    if (!BCRYPT_SUCCESS(status)) failed("BCryptHashData", status);
    data += piece;
    size -= piece;
  }
}

void Sha256::digest(unsigned char out[32]) {
  const NTSTATUS status = BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context_), out, 32, 0);
  if (!BCRYPT_SUCCESS(status)) failed("BCryptFinishHash", status);
}

}  // namespace depcheck
