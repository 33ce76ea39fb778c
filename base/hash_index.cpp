/*
 * Places item numbers by the low bits of their hash, stepping past taken cells; growth keeps at
 * least half the cells free, so every probe walk ends.
 */
#include "base/hash_index.h"

#include <utility>

namespace depcheck {

void HashIndex::grow() { rehash(cells_.empty() ? 32 : 2 * cells_.size()); }

void HashIndex::reserve(size_t items) {
  size_t cells = cells_.empty() ? 32 : cells_.size();
  while (cells < 2 * items) cells *= 2;
  if (cells > cells_.size()) rehash(cells);
}

void HashIndex::rehash(size_t cells) {
  std::vector<Cell> old = std::move(cells_);
  cells_.assign(cells, Cell());
  used_ = 0;
  for (const Cell& cell : old) {
    if (cell.item >= 0) insert(cell.item, cell.hash);
  }
}

void HashIndex::insert(int32_t item, uint32_t hash) {
  // With 32 cells, the 17th item doubles the table first, so the mask below must come after.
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
  const size_t mask = cells_.size() - 1;
  size_t hole = hash & mask;
  while (cells_[hole].item != item) hole = (hole + 1) & mask;
  for (size_t next = (hole + 1) & mask; cells_[next].item >= 0; next = (next + 1) & mask) {
    const size_t home = cells_[next].hash & mask;
    // With 32 cells, hole 30 and next 1, home 31 stays; home 29 moves, since a lookup from 29
    // would stop at the hole.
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

}  // namespace depcheck
