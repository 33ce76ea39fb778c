#include "depcheck/report_format.h"

#include <cstdint>
#include <cstring>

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

// Whether `name` has nothing to escape, eight bytes at a time: the names of
// a report nearly always have not.
bool isPlain(std::string_view name) {
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + i, sizeof word);
    if (anyControlByte(word)) return false;
  }
  for (; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace

void appendEscaped(std::string& out, std::string_view name) {
  if (isPlain(name)) {
    out.append(name.data(), name.size());
    return;
  }
  // Runs of plain bytes go in whole.
  size_t plainFrom = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    out.append(name.data() + plainFrom, i - plainFrom);
    const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(escape, sizeof escape);
    plainFrom = i + 1;
  }
  out.append(name.data() + plainFrom, name.size() - plainFrom);
}

size_t escapedSize(std::string_view name) {
  if (isPlain(name)) return name.size();
  size_t size = name.size();
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) size += 3;
  }
  return size;
}

char* putEscaped(char* at, std::string_view name) {
  if (isPlain(name)) {
    std::memcpy(at, name.data(), name.size());
    return at + name.size();
  }
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      *at++ = c;
      continue;
    }
    *at++ = '\\';
    *at++ = 'x';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0xF];
  }
  return at;
}

std::string escapeName(std::string_view name) {
  std::string escaped;
  appendEscaped(escaped, name);
  return escaped;
}

const char* verdictWords(Existence existence) {
  return existence == Existence::kPresent ? "exists" : "DOES NOT EXIST!";
}
