#ifndef DEPCHECK_BASE_SHA256_H_
#define DEPCHECK_BASE_SHA256_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace depcheck {

// SHA-256 over bytes given piece by piece, so that a file is hashed while it
// is copied and never held whole.
class Sha256 {
 public:
  Sha256();
  void update(const unsigned char* data, size_t size);
  void update(std::string_view text);
  // The digest's 32 bytes; the object is spent afterwards.
  void digest(unsigned char out[32]);
  // The digest as 64 lower-case hex digits; likewise.
  std::string hexDigest();

 private:
  void compress(const unsigned char* block);

  uint32_t state_[8];
  unsigned char block_[64];
  size_t filled_ = 0;
  uint64_t length_ = 0;  // bytes hashed so far
};

// The digest of `text` at once.
std::string sha256Hex(std::string_view text);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_SHA256_H_
