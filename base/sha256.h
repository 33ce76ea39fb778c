#ifndef DEPCHECK_BASE_SHA256_H_
#define DEPCHECK_BASE_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace depcheck {

// SHA-256 over bytes given piece by piece, so that a file is hashed while it
// is copied and never held whole. The hashing is the system's own: libcrypto
// on Linux (sha256_openssl.cpp), CNG on Windows (sha256_win32.cpp). When the
// library fails (out of memory), std::bad_alloc, or a std::runtime_error
// saying what failed, is thrown.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  // Sets the system's library up while there is memory for it: a run that
  // will hash calls this before its work begins. (libcrypto sets itself up
  // on first use, and one that runs out of memory half way through is left
  // with locks it never made, which crash it.)
  static void setUp();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const unsigned char* data, size_t size);
  void update(std::string_view text);
  // The digest's 32 bytes; the object is spent afterwards.
  void digest(unsigned char out[32]);
  // The digest as 64 lower-case hex digits; likewise.
  std::string hexDigest();

 private:
  void* context_ = nullptr;  // the library's hash object
};

// The digest of `text` at once.
std::string sha256Hex(std::string_view text);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_SHA256_H_
