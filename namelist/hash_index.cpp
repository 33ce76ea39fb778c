/*
 * Hashes names without regard to ASCII case, and plain numbers, and keeps a hash table from such
 * hashes to item numbers. Cells are probed in turn from hash & mask, which needs a power of two as
 * size; a negative item marks a free cell. The table stays at most half full, so a free cell
 * always ends a probe.
 */
#include "namelist/hash_index.h"

#include <cstring>
#include <utility>

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Eight bytes at a time: 'A'..'Z' in a word get their 0x20 bit set without
// touching any other byte, then the word is mixed in by a multiplication.
uint32_t foldedHash(std::string_view name) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  const auto foldWord = [](uint64_t word) {
    const uint64_t low = word & ~kHighBits;
    const uint64_t aboveZ = low + (0x7F - 'Z') * kOnes;
    const uint64_t fromA = low + (0x80 - 'A') * kOnes;
    // 'Q' (0x51) gives 0x76 in aboveZ and 0x90 in fromA: the high bits differ, and 0x80 >> 2 is
    // the 0x20 to set. As the high bits were cleared first, no sum exceeds 0xBE, so none carries
    // into the next byte.
    const uint64_t upper = (fromA ^ aboveZ) & ~word & kHighBits;
    return word | (upper >> 2);
  };
  uint64_t hash = 0x9E3779B97F4A7C15u ^ name.size();
  const char* next = name.data();
  size_t left = name.size();
  for (; left >= 8; left -= 8, next += 8) {
    uint64_t word;
    std::memcpy(&word, next, 8);
    hash = (hash ^ foldWord(word)) * 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 32;
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, next, left);
    hash = (hash ^ foldWord(word)) * 0xFF51AFD7ED558CCDu;
  }
  hash ^= hash >> 29;
  hash *= 0xC4CEB9FE1A85EC53u;
  return static_cast<uint32_t>(hash ^ (hash >> 32));
}

bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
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

void HashIndex::grow() {
  std::vector<Cell> old = std::move(cells_);
  cells_.assign(old.empty() ? 32 : 2 * old.size(), Cell());
  used_ = 0;
  for (const Cell& cell : old) {
    if (cell.item >= 0) insert(cell.item, cell.hash);
  }
}

void HashIndex::insert(int32_t item, uint32_t hash) {
  // With 32 cells, the 17th item doubles the table.
  if (2 * (used_ + 1) > cells_.size()) grow();
  const size_t mask = cells_.size() - 1;
  size_t cell = hash & mask;
  while (cells_[cell].item >= 0) cell = (cell + 1) & mask;
  cells_[cell] = Cell{hash, item};
  ++used_;
}

// Without tombstones: the cells after the freed one whose home lies at or
// before it move back into it.
void HashIndex::erase(int32_t item, uint32_t hash) {
  // The item must be present under this hash, as the search stops only at it.
  const size_t mask = cells_.size() - 1;
  size_t hole = hash & mask;
  while (cells_[hole].item != item) hole = (hole + 1) & mask;
  for (size_t next = (hole + 1) & mask; cells_[next].item >= 0; next = (next + 1) & mask) {
    const size_t home = cells_[next].hash & mask;
    // The second form handles wrapping round the end. With 32 cells, hole 30 and next 1, homes 31,
    // 0 and 1 stay, while home 30 moves.
    const bool staysAfterHole =
        hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (!staysAfterHole) {
      cells_[hole] = cells_[next];
      hole = next;
    }
  }
  cells_[hole] = Cell();
  --used_;
}
