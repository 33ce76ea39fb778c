#include "base/sha256.h"

namespace depcheck {

// What both implementations share; the hashing itself is in
// sha256_openssl.cpp and sha256_win32.cpp.

void Sha256::update(std::string_view text) {
  update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string Sha256::hexDigest() {
  unsigned char bytes[32];
  digest(bytes);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

std::string sha256Hex(std::string_view text) {
  Sha256 hash;
  hash.update(text);
  return hash.hexDigest();
}

}  // namespace depcheck
