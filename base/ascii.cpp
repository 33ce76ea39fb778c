#include "base/ascii.h"

#include <chrono>
#include <cstring>
#include <random>

namespace depcheck {

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint64_t makeSeed() {
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    seed ^= static_cast<uint64_t>(device()) << 32 ^ device();
  } catch (...) {
    // No source of randomness: the clock alone still varies from run to run.
  }
  return seed * 0x9E3779B97F4A7C15u;
}

const uint64_t kSeed = makeSeed();

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes folded at once: 'A'..'Z' get their 0x20 bit set without
// touching any other byte (no byte's sum carries into the next).
uint64_t foldWord(uint64_t word) {
  const uint64_t low = word & ~kHighBits;
  const uint64_t aboveZ = low + (0x7F - 'Z') * kOnes;
  const uint64_t fromA = low + (0x80 - 'A') * kOnes;
  const uint64_t upper = (fromA ^ aboveZ) & ~word & kHighBits;
  return word | (upper >> 2);
}

}  // namespace

void foldToLowerCase(std::string& text) {
  // Without a branch per byte, so that the compiler can do it a vector at a time.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(byte | (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
  }
}

std::string foldedCopy(std::string_view text) {
  std::string copy(text);
  foldToLowerCase(copy);
  return copy;
}

int compareFolded(std::string_view a, std::string_view b) {
  return compareMapped(a, b, foldedByte);
}

// Eight bytes at a time, and most words are the same unfolded: every name
// of a list is compared with the one it may duplicate, and most names are
// spelt alike.
bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto sameWord = [&](size_t at) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + at, 8);
    std::memcpy(&y, b.data() + at, 8);
    return x == y || foldWord(x) == foldWord(y);
  };
  if (a.size() < 8) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
  }
  for (size_t i = 0; i + 8 < a.size(); i += 8) {
    if (!sameWord(i)) return false;
  }
  // The last eight bytes, some of them compared already.
  return sameWord(a.size() - 8);
}

// Eight bytes at a time, each word folded, then mixed in by a multiplication.
uint32_t foldedHash(std::string_view text) {
  uint64_t hash = kSeed ^ text.size();
  const char* next = text.data();
  size_t left = text.size();
  for (; left >= 8; left -= 8, next += 8) {
    uint64_t word;
    std::memcpy(&word, next, 8);
    hash = (hash ^ foldWord(word)) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  if (left > 0) {
    // The last bytes, as the low bytes of a word, the rest 0: from the eight
    // that end the text where it has them (one load, shifted), else copied.
    uint64_t word = 0;
    if (text.size() >= 8) {
      std::memcpy(&word, text.data() + text.size() - 8, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      word <<= 8 * (8 - left);
#else
      word >>= 8 * (8 - left);
#endif
    } else {
      std::memcpy(&word, next, left);
    }
    hash = (hash ^ foldWord(word)) * 0xFF51AFD7ED558CCDu;
  }
  hash ^= hash >> 29;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= kSeed >> 17;
  hash *= 0x9E3779B97F4A7C15u;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

uint32_t numberHash(int32_t number) {
  uint32_t value = static_cast<uint32_t>(number);
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

void appendHexBytes(std::string& out, std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  const size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* hex = &out[start];
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    *hex++ = kDigits[byte >> 4];
    *hex++ = kDigits[byte & 0xF];
  }
}

std::string hexBytes(std::string_view text) {
  std::string hex;
  appendHexBytes(hex, text);
  return hex;
}

}  // namespace depcheck
