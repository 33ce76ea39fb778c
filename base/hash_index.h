#ifndef DEPCHECK_BASE_HASH_INDEX_H_
#define DEPCHECK_BASE_HASH_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depcheck {

// A hash index of item numbers: the items (names, offsets) stay with their
// owner, which tells by a callback whether an item is the one looked for.
// Every user keeps its keys distinct (items with equal keys go into a chain of
// the owner's): with linear probing, many items under one key would make
// every insertion walk all of them. Open addressing with linear probing keeps a
// lookup to a cache miss or two and the whole index in one allocation.
class HashIndex {
 public:
  void insert(int32_t item, uint32_t hash);
  // Room for `items` in all without growing: for an owner that knows how
  // many it is about to insert.
  void reserve(size_t items);
  // `item` must have been inserted with `hash`.
  void erase(int32_t item, uint32_t hash);
  bool empty() const { return used_ == 0; }

  // Starts loading the cell where a lookup of `hash` begins, so that
  // several lookups can wait for memory at once.
  void prefetch(uint32_t hash) const {
    if (!cells_.empty()) __builtin_prefetch(&cells_[hash & (cells_.size() - 1)]);
  }

  // Calls `visit(item)` for the items inserted with `hash`, until it returns
  // true; returns that item, or -1.
  template <typename Visit>
  int32_t find(uint32_t hash, Visit visit) const {
    if (cells_.empty()) return -1;
    const size_t mask = cells_.size() - 1;
    for (size_t cell = hash & mask; cells_[cell].item >= 0; cell = (cell + 1) & mask) {
      if (cells_[cell].hash == hash && visit(cells_[cell].item)) return cells_[cell].item;
    }
    return -1;
  }

 private:
  struct Cell {
    uint32_t hash = 0;
    int32_t item = -1;  // -1: free
  };
  void grow();
  void rehash(size_t cells);

  std::vector<Cell> cells_;  // a power of two in size, at most half full
  size_t used_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASE_HASH_INDEX_H_
