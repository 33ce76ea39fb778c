#include "report/report_format.h"

#include <cstdint>
#include <cstring>

namespace depcheck {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Whether any of the eight bytes of `word` is a control byte (below 0x20, or
// 0x7F), all at once: a byte below n leaves its top bit set when n is taken
// from it, unless that bit was set to begin with.
bool anyControlByte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTops = 0x8080808080808080ull;
  const uint64_t below = (word - 0x20 * kOnes) & ~word & kTops;
  const uint64_t other = word ^ (0x7F * kOnes);
  const uint64_t deleted = (other - kOnes) & ~other & kTops;
  return (below | deleted) != 0;
}

bool isControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// `name` with something to escape, at `at`, which has room for it.
char* putEscapedBytes(char* at, std::string_view name) {
  for (const char c : name) {
    if (!isControl(c)) {
      *at++ = c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    *at++ = '\\';
    *at++ = 'x';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0xF];
  }
  return at;
}

}  // namespace

// Eight bytes at a time: the names of a report nearly always have nothing
// to escape.
bool isPlain(std::string_view name) {
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + i, sizeof word);
    if (anyControlByte(word)) return false;
  }
  for (; i < name.size(); ++i) {
    if (isControl(name[i])) return false;
  }
  return true;
}

void appendEscaped(std::string& out, std::string_view name) {
  if (isPlain(name)) {
    out.append(name.data(), name.size());
    return;
  }
  size_t size = name.size();
  for (const char c : name) {
    if (isControl(c)) size += 3;
  }
  const size_t at = out.size();
  out.resize(at + size);
  putEscapedBytes(&out[at], name);
}

std::string escapeName(std::string_view name) {
  std::string escaped;
  appendEscaped(escaped, name);
  return escaped;
}

const char* verdictWords(Existence existence) {
  return existence == Existence::kPresent ? "exists" : "DOES NOT EXIST!";
}

}  // namespace depcheck
