#ifndef DEPCHECK_BASE_ASCII_H_
#define DEPCHECK_BASE_ASCII_H_

#include <cstdint>
#include <string>
#include <string_view>

// Names compare the way Windows compares them in the asset tools' code page:
// 'A'..'Z' equal 'a'..'z', and every other byte stands for itself.

namespace depcheck {

// Folds 'A'..'Z' to 'a'..'z' in place.
void foldToLowerCase(std::string& text);
std::string foldedCopy(std::string_view text);
// True when the texts are equal once folded.
bool equalFolded(std::string_view a, std::string_view b);
// A byte folded, as an unsigned byte.
inline unsigned char foldedByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}
// The order of two texts with each byte mapped by `byteOf` (to an unsigned
// byte), byte by byte, a prefix first: negative, 0 or positive.
template <typename ByteOf>
int compareMapped(std::string_view a, std::string_view b, ByteOf byteOf) {
  const size_t shared = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < shared; ++i) {
    const unsigned char x = byteOf(a[i]);
    const unsigned char y = byteOf(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
// The order of two texts once folded, byte by byte and unsigned, a prefix
// first: negative, 0 or positive.
int compareFolded(std::string_view a, std::string_view b);

// The hash of a text under folding, so that a name need not be folded first.
// It is seeded once per run: names cannot be chosen in advance to collide.
uint32_t foldedHash(std::string_view text);

// A fixed, well-spread hash of a number.
uint32_t numberHash(int32_t number);

// The bytes of `text` as lower-case hex, two digits a byte.
std::string hexBytes(std::string_view text);
void appendHexBytes(std::string& out, std::string_view text);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_ASCII_H_
