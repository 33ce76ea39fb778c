#include "base/sha256.h"

#include "base/ascii.h"

namespace depcheck {

// What both implementations share; the hashing itself is in
// sha256_openssl.cpp and sha256_win32.cpp.

void Sha256::update(std::string_view text) {
  update(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string Sha256::hexDigest() {
  unsigned char bytes[32];
  digest(bytes);
  return hexBytes(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string sha256Hex(std::string_view text) {
  Sha256 hash;
  hash.update(text);
  return hash.hexDigest();
}

}  // namespace depcheck
