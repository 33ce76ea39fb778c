#ifndef DEPCHECK_PLATFORM_FOLDED_LISTING_H_
#define DEPCHECK_PLATFORM_FOLDED_LISTING_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/ascii.h"

namespace depcheck {

namespace platform {

// The numbers of the names a look-up matched: a few of them in place, more
// on the heap, so that a look-up allocates nothing unless a name matches
// several spellings.
class ListingMatches {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  int32_t operator[](size_t i) const { return i < kInPlace ? inPlace_[i] : more_[i - kInPlace]; }
  void push_back(int32_t number) {
    if (count_ < kInPlace) {
      inPlace_[count_] = number;
    } else {
      more_.push_back(number);
    }
    ++count_;
  }
  // Puts `number`, which is among them, first, the others keeping their
  // order.
  void moveToFront(size_t at) {
    const int32_t number = (*this)[at];
    for (size_t i = at; i > 0; --i) set(i, (*this)[i - 1]);
    set(0, number);
  }
  std::vector<int32_t> toVector() const {
    std::vector<int32_t> all;
    for (size_t i = 0; i < count_; ++i) all.push_back((*this)[i]);
    return all;
  }

 private:
  static constexpr size_t kInPlace = 4;
  void set(size_t i, int32_t number) {
    if (i < kInPlace) {
      inPlace_[i] = number;
    } else {
      more_[i - kInPlace] = number;
    }
  }
  int32_t inPlace_[kInPlace] = {};
  std::vector<int32_t> more_;
  size_t count_ = 0;
};

// The names of one folder's listing, grouped by their spelling with ASCII
// case folded: on a file system that tells case apart, a name then finds
// every file it matches in one look, the exact spelling first, then the
// others in byte order. The names stay with their owner, which hands them
// over by number (`nameAt(i)` for the i-th of the listing) to `group` and
// to `matches`. Grouped once, then only read, by any thread.
//
// One flat table, sized up front: a cell holds a group's folded hash and
// its first name in byte order, so that a look-up of a name that has one
// spelling on disk (nearly all) reads one cell and that name. The other
// names of a group, rare, follow in `next_`.
class FoldedListing {
 public:
  // Groups the `count` names of a listing.
  template <typename NameAt>
  void group(size_t count, NameAt nameAt) {
    start(count);
    add(0, count, nameAt);
    finish(nameAt);
  }

  // The same in steps, as a listing is read: `start` with about as many
  // names as are expected (more only cost a regrouping), `add` the names
  // numbered `from` to `to` as they come, in order, and `finish` once they
  // are all there; only then may `matches` be asked.
  void start(size_t expected);
  template <typename NameAt>
  void add(size_t from, size_t to, NameAt nameAt);
  template <typename NameAt>
  void finish(NameAt nameAt);
  // The names added so far.
  size_t added() const { return count_; }

  // The numbers of the names that `name` matches under folding: the exact
  // spelling first, then the others in byte order. None when none does.
  template <typename NameAt>
  void matches(std::string_view name, NameAt nameAt, ListingMatches& found) const;
  template <typename NameAt>
  std::vector<int32_t> matches(std::string_view name, NameAt nameAt) const {
    ListingMatches found;
    matches(name, nameAt, found);
    return found.toVector();
  }

  // Asks for the memory a look-up of `name` reads, without waiting for
  // it: its cell, and with `entryToo` (the cell asked for before) what
  // `addressOf(i)` gives for its first name, the owner's record of it. A
  // few look-ups ahead, the reads of several overlap.
  template <typename AddressOf>
  void prefetch(std::string_view name, bool entryToo, AddressOf addressOf) const {
    if (mask_ == 0) return;
    const uint32_t hash = foldedHash(name);
    const Cell* cell = &cells_[hash & mask_];
    if (!entryToo) {
      __builtin_prefetch(cell);
      return;
    }
    const Cell at = *cell;
    if (at.first != kFree && at.hash == hash) __builtin_prefetch(addressOf(at.first & kNumber));
  }

  // Forgets the listing.
  void clear() {
    cells_.reset();
    mask_ = 0;
    count_ = 0;
    groups_ = 0;
    next_.clear();
    several_.clear();
  }

 private:
  struct Cell {
    uint32_t hash;
    // The group's first name in byte order, or kFree; kMore is set when
    // the group has other names (in `next_`).
    int32_t first;
  };
  static constexpr int32_t kFree = -1;
  static constexpr int32_t kMore = int32_t{1} << 30;
  static constexpr int32_t kNumber = kMore - 1;

  // Cells for `names` names, at most three quarters full.
  static size_t cellsFor(size_t names) {
    size_t size = 16;
    while (size / 4 * 3 < names) size *= 2;
    return size;
  }
  void makeCells(size_t size) {
    cells_.reset(new Cell[size]);
    mask_ = size - 1;
    for (size_t i = 0; i < size; ++i) cells_[i] = Cell{0, kFree};
  }
  // Twice the cells, the groups and their order kept.
  void grow();

  std::unique_ptr<Cell[]> cells_;  // a power of two of them, at most three quarters full
  size_t mask_ = 0;                // cells less one; 0 when there are none
  size_t count_ = 0;               // names added
  size_t groups_ = 0;              // cells taken
  // For the names of groups of several: the next name of the group, in byte
  // order, or -1. Empty when every group has one name; else as long as the
  // names added.
  std::vector<int32_t> next_;
  std::vector<size_t> several_;  // while adding: the cells of groups of several
};

inline void FoldedListing::start(size_t expected) {
  clear();
  makeCells(cellsFor(expected));
}

inline void FoldedListing::grow() {
  const std::unique_ptr<Cell[]> old = std::move(cells_);
  const size_t oldSize = mask_ + 1;
  makeCells(oldSize * 2);
  // While adding, every group of several is in `several_`: their cells move.
  several_.clear();
  for (size_t i = 0; i < oldSize; ++i) {
    const Cell at = old[i];
    if (at.first == kFree) continue;
    size_t cell = at.hash & mask_;
    while (cells_[cell].first != kFree) cell = (cell + 1) & mask_;
    cells_[cell] = at;
    if ((at.first & kMore) != 0) several_.push_back(cell);
  }
}

template <typename NameAt>
void FoldedListing::add(size_t from, size_t to, NameAt nameAt) {
  if (!next_.empty() && next_.size() < to) next_.resize(to, -1);
  // A few names at a time: their hashes first, and their cells asked for,
  // so that the reads of the cells overlap.
  constexpr size_t kAtOnce = 16;
  uint32_t hashes[kAtOnce];
  for (size_t block = from; block < to; block += kAtOnce) {
    const size_t end = std::min(to, block + kAtOnce);
    // Room for the block first: the cells asked for are those it goes in.
    while (groups_ + (end - block) > (mask_ + 1) / 4 * 3) grow();
    for (size_t i = block; i < end; ++i) {
      hashes[i - block] = foldedHash(nameAt(static_cast<int32_t>(i)));
      __builtin_prefetch(&cells_[hashes[i - block] & mask_], 1);
    }
    for (size_t i = block; i < end; ++i) {
      const auto number = static_cast<int32_t>(i);
      const uint32_t hash = hashes[i - block];
      size_t cell = hash & mask_;
      for (;; cell = (cell + 1) & mask_) {
        Cell& at = cells_[cell];
        if (at.first == kFree) {
          at = Cell{hash, number};
          ++groups_;
          break;
        }
        if (at.hash != hash || !equalFolded(nameAt(at.first & kNumber), nameAt(number))) continue;
        // Another spelling of a group: chained after its first name for now.
        if (next_.empty()) next_.assign(to, -1);
        const int32_t first = at.first & kNumber;
        next_[i] = next_[static_cast<size_t>(first)];
        next_[static_cast<size_t>(first)] = number;
        if ((at.first & kMore) == 0) several_.push_back(cell);
        at.first |= kMore;
        break;
      }
    }
  }
  count_ = to;
}

template <typename NameAt>
void FoldedListing::finish(NameAt nameAt) {
  // Each group of several in byte order.
  std::vector<int32_t> members;
  for (const size_t cell : several_) {
    members.clear();
    for (int32_t member = cells_[cell].first & kNumber; member >= 0;
         member = next_[static_cast<size_t>(member)]) {
      members.push_back(member);
    }
    std::sort(members.begin(), members.end(),
              [&](int32_t a, int32_t b) { return nameAt(a) < nameAt(b); });
    cells_[cell].first = members.front() | kMore;
    for (size_t m = 0; m < members.size(); ++m) {
      next_[static_cast<size_t>(members[m])] = m + 1 < members.size() ? members[m + 1] : -1;
    }
  }
  several_.clear();
  several_.shrink_to_fit();
  if (count_ == 0) clear();
}

template <typename NameAt>
void FoldedListing::matches(std::string_view name, NameAt nameAt, ListingMatches& found) const {
  if (mask_ == 0) return;
  const uint32_t hash = foldedHash(name);
  for (size_t cell = hash & mask_;; cell = (cell + 1) & mask_) {
    const Cell at = cells_[cell];
    if (at.first == kFree) return;
    if (at.hash != hash) continue;
    const int32_t first = at.first & kNumber;
    if (!equalFolded(nameAt(first), name)) continue;
    if ((at.first & kMore) == 0) {
      found.push_back(first);
      return;
    }
    size_t exact = 0;
    bool haveExact = false;
    for (int32_t member = first; member >= 0; member = next_[static_cast<size_t>(member)]) {
      if (!haveExact && nameAt(member) == name) {
        exact = found.size();
        haveExact = true;
      }
      found.push_back(member);
    }
    if (haveExact) found.moveToFront(exact);
    return;
  }
}

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_FOLDED_LISTING_H_
