#include "namelist/name_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace depcheck {

namespace {

bool hasDot(std::string_view text) {
  return !text.empty() && std::memchr(text.data(), '.', text.size()) != nullptr;
}

// `from` folded to lower case, into `to`.
void copyFolded(char* to, std::string_view from) {
  for (size_t i = 0; i < from.size(); ++i) {
    const auto byte = static_cast<unsigned char>(from[i]);
    to[i] = static_cast<char>(byte | (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
  }
}

// Every name of a big check costs one of these: 24 bytes, or 16 on 32-bit
// systems.
static_assert(sizeof(NameEntry) <= sizeof(std::string_view) + 8, "a name's record grew");

}  // namespace

// The bytes of a list's names, end to end in chunks that never move, each
// twice the size of the one before, up to a limit.
struct NameList::Bytes {
  static constexpr size_t kFirstChunk = 256;
  static constexpr size_t kLargestChunk = size_t{1} << 20;

  // `size` bytes that stay where they are; throws std::bad_alloc.
  char* take(size_t size) {
    if (size > left) {
      const size_t chunk = std::max(size, chunks.empty() ? kFirstChunk : nextChunk);
      chunks.reserve(chunks.size() + 1);
      chunks.emplace_back(new char[chunk]);
      next = chunks.back().get();
      left = chunk;
      nextChunk = std::min(2 * chunk, kLargestChunk);
    }
    char* taken = next;
    next += size;
    left -= size;
    return taken;
  }

  std::vector<std::unique_ptr<char[]>> chunks;
  char* next = nullptr;
  size_t left = 0;
  size_t nextChunk = kFirstChunk;
};

int32_t NameList::find(std::string_view name, uint32_t hash) const {
  if (compact_) {
    for (int32_t index = 0; index < count_; ++index) {
      const NameEntry* held = slot(index);
      if (held->indexed_ && equalFolded(held->name, name)) return index;
    }
    return -1;
  }
  settle();
  const int32_t found =
      byName_.find(hash, [&](int32_t index) { return equalFolded(slot(index)->name, name); });
  if (found >= 0) return found;
  for (int32_t index = indexedTo_; index < count_; ++index) {
    const NameEntry* held = slot(index);
    if (held->indexed_ && equalFolded(held->name, name)) return index;
  }
  return -1;
}

void NameList::settle() const {
  for (const int32_t index : renamedLate_) {
    const std::string_view name = slot(index)->name;
    const std::string_view bare = name.substr(0, name.find('.'));
    byName_.erase(index, foldedHash(bare));
    byName_.insert(index, foldedHash(name));
  }
  renamedLate_.clear();
}

void NameList::indexTail() {
  if (indexedTo_ == count_) return;
  byName_.reserve(static_cast<size_t>(count_));
  // A batch at a time: the names hashed and their cells asked for, then
  // inserted.
  constexpr int32_t kAtOnce = 64;
  uint32_t hashes[kAtOnce];
  for (int32_t from = indexedTo_; from < count_; from += kAtOnce) {
    const int32_t part = std::min(kAtOnce, count_ - from);
    for (int32_t i = 0; i < part; ++i) {
      hashes[i] = foldedHash(slot(from + i)->name);
      byName_.prefetch(hashes[i]);
    }
    for (int32_t i = 0; i < part; ++i) {
      if (slot(from + i)->indexed_) byName_.insert(from + i, hashes[i]);
    }
  }
  indexedTo_ = count_;
  tailFrom_ = nullptr;
}

bool NameList::continuesTail(const NameList& other, int32_t from) const {
  if (compact_ || other.bytes_ == nullptr) return false;
  if (indexedTo_ == count_) return count_ <= kSmallList;
  return tailFrom_ == other.bytes_.get() && tailEnd_ == from && tailChanges_ == other.changes_;
}

// The names of `other` differ from each other and from those of the tail:
// each is looked for among the few indexed names only.
void NameList::mergeTail(const NameList& other, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    const NameEntry& entry = *other.slot(i);
    if (entry.empty_) continue;
    bool held = false;
    for (int32_t index = 0; index < indexedTo_ && !held; ++index) {
      const NameEntry* mine = slot(index);
      held = mine->indexed_ && equalFolded(mine->name, entry.name);
    }
    if (held) continue;
    NameEntry& made = append();
    made.name = entry.name;
    made.stringOffset = entry.stringOffset;
    made.bare_ = entry.bare_;
    made.indexed_ = true;
    mayMeet_ = mayMeet_ || !made.bare_ || anyLate_;
    indexOffset(count_ - 1);
  }
  tailFrom_ = other.bytes_.get();
  tailEnd_ = to;
  tailChanges_ = other.changes_;
}

void NameList::compact() {
  byName_ = HashIndex();
  std::vector<int32_t>().swap(renamedLate_);  // the index they wait for is gone
  chainsByOffset_ = HashIndex();
  std::vector<OffsetChain>().swap(chains_);
  std::vector<int32_t>().swap(nextInChain_);
  offsetsIndexed_ = false;
  risingTo_ = risingFound_ = 0;
  // As the chains, rebuilt from the names on the next extension.
  if (anyUnkeyed_) {
    for (int32_t index = 0; index < count_; ++index) slot(index)->unkeyed_ = false;
    anyUnkeyed_ = false;
  }
  compact_ = true;
  indexedTo_ = count_;  // every slot is found by scanning
  tailFrom_ = nullptr;
  // Every block but the last is full.
  if (!blocks_.empty()) {
    blocks_.back().shrink_to_fit();
    starts_.back() = blocks_.back().data();
  }
}

void NameList::indexAgain() {
  if (!compact_) return;
  compact_ = false;
  byName_.reserve(static_cast<size_t>(count_));
  for (int32_t index = 0; index < count_; ++index) {
    const NameEntry* entry = slot(index);
    if (entry->indexed_) byName_.insert(index, foldedHash(entry->name));
  }
}

bool NameList::contains(std::string_view name) const { return find(name, foldedHash(name)) >= 0; }

void NameList::chainByOffset(int32_t slot, int32_t offset) {
  const uint32_t hash = numberHash(offset);
  const int32_t key = findChain(offset);
  if (key < 0) {
    chainsByOffset_.insert(2 * slot + 1, hash);  // the offset's only bare name
    return;
  }
  if (nextInChain_.size() < static_cast<size_t>(count_))
    nextInChain_.resize(static_cast<size_t>(count_), -1);
  nextInChain_[static_cast<size_t>(slot)] = -1;
  if (key % 2 == 1) {
    // A second bare name: the two make a chain.
    const int32_t first = key / 2;
    const auto chain = static_cast<int32_t>(chains_.size());
    chains_.push_back(OffsetChain{offset, first, slot});
    nextInChain_[static_cast<size_t>(first)] = slot;
    chainsByOffset_.erase(key, hash);
    chainsByOffset_.insert(2 * chain, hash);
    return;
  }
  OffsetChain& names = chains_[static_cast<size_t>(key / 2)];
  if (names.first < 0) {
    names.first = slot;
  } else {
    nextInChain_[static_cast<size_t>(names.last)] = slot;
  }
  names.last = slot;
}

void NameList::indexOffset(int32_t index) {
  const NameEntry* entry = slot(index);
  if (offsetsIndexed_ && entry->indexed_ && entry->bare_) chainByOffset(index, entry->stringOffset);
}

NameEntry& NameList::append() {
  indexAgain();
  const auto at = static_cast<uint32_t>(count_) + kFirstBlock;
  const auto block = static_cast<size_t>(31 - __builtin_clz(at) - kFirstBlockBits);
  if (block == blocks_.size()) {
    std::vector<NameEntry> made;
    made.reserve(kFirstBlock << block);
    starts_.reserve(block + 1);
    blocks_.push_back(std::move(made));
    starts_.push_back(blocks_.back().data());
  } else if (blocks_[block].size() == blocks_[block].capacity()) {
    // The last block, shrunk by compact().
    blocks_[block].reserve(kFirstBlock << block);
    starts_[block] = blocks_[block].data();
  }
  blocks_[block].push_back(NameEntry());
  ++count_;
  ++changes_;
  return blocks_[block].back();
}

void NameList::indexNew(NameEntry& entry, uint32_t hash, bool findable) {
  indexedTo_ = count_;
  entry.indexed_ = findable && !entry.empty_;
  if (!entry.indexed_) return;
  byName_.insert(count_ - 1, hash);
  indexOffset(count_ - 1);
}

void NameList::keepName(NameEntry& entry, std::string_view text, uint32_t hash, bool findable) {
  entry.bare_ = !hasDot(text);
  mayMeet_ = mayMeet_ || !entry.bare_ || anyLate_;
  try {
    if (bytes_ == nullptr) bytes_ = std::make_shared<Bytes>();
    char* kept = bytes_->take(text.size() + (entry.bare_ ? kRoom : 0));
    copyFolded(kept, text);
    entry.name = std::string_view(kept, text.size());
    entry.room_ = entry.bare_;
  } catch (const std::bad_alloc&) {
    entry.empty_ = true;
  }
  indexNew(entry, hash, findable);
}

void NameList::addName(std::string_view name) {
  indexTail();
  const uint32_t hash = foldedHash(name);
  if (find(name, hash) >= 0) return;
  keepName(append(), name, hash, true);
}

void NameList::addUnfindable(std::string_view name) {
  indexTail();
  keepName(append(), name, foldedHash(name), false);
}

void NameList::addNameWithOffset(std::string_view name, int32_t offset) {
  addHashed(name, offset, foldedHash(name));
}

void NameList::addHashed(std::string_view name, int32_t offset, uint32_t hash) {
  indexTail();
  if (find(name, hash) >= 0) return;
  NameEntry& entry = append();
  entry.stringOffset = offset;
  keepName(entry, name, hash, true);
}

bool NameList::addEntry(std::unique_ptr<NameEntry>& entry) {
  indexTail();
  const uint32_t hash = foldedHash(entry->name);
  if (find(entry->name, hash) >= 0) return false;
  NameEntry& made = append();
  made.stringOffset = entry->stringOffset;
  made.processed = entry->processed;
  made.existence = entry->existence;
  keepName(made, entry->name, hash, true);
  if (made.empty_) return false;
  entry.reset();
  return true;
}

void NameList::shareBytesOf(const NameList& other) {
  const auto share = [&](const std::shared_ptr<const Bytes>& bytes) {
    if (bytes == nullptr || bytes == bytes_ || (!shared_.empty() && shared_.back() == bytes))
      return;
    shared_.push_back(bytes);
  };
  share(other.bytes_);
  for (const std::shared_ptr<const Bytes>& bytes : other.shared_) share(bytes);
}

void NameList::mergeFrom(const NameList& other) { mergeFrom(other, 0, other.count()); }

void NameList::mergeFrom(const NameList& other, int32_t from, int32_t to) {
  if (from >= to) return;
  settle();
  shareBytesOf(other);
  bool allIndexed = true;
  for (int32_t i = from; i < to; ++i) {
    const NameEntry* entry = other.slot(i);
    allIndexed = allIndexed && (entry->empty_ || entry->indexed_);
  }
  if (allIndexed && continuesTail(other, from)) {
    mergeTail(other, from, to);
    return;
  }
  indexTail();
  if (compact_ || !allIndexed) {
    // A list whose names may repeat (one left out of the index takes its
    // turn after the one in it): one name at a time.
    for (int32_t i = from; i < to; ++i) {
      const NameEntry* entry = other.at(i);
      if (entry != nullptr) mergeName(*entry, foldedHash(entry->name));
    }
    return;
  }
  // Whoever merges a part of a list merges the rest of it after.
  byName_.reserve(static_cast<size_t>(count_) + static_cast<size_t>(other.count() - from));
  // A large list's index and entries are seldom in the cache. The names of
  // `other` are looked for a batch at a time, a step at a time: the index
  // cells, then the record of the first name with the same hash, then that
  // name, so that the memory they wait for comes in together.
  for (int32_t start = from; start < to; start += kMergeBatch) {
    mergeBatch(other, start, std::min(to, start + kMergeBatch));
  }
}

void NameList::mergeBatch(const NameList& other, int32_t from, int32_t to) {
  uint32_t hashes[kMergeBatch];
  int32_t first[kMergeBatch];
  const auto size = static_cast<size_t>(to - from);
  for (size_t i = 0; i < size; ++i) {
    hashes[i] = foldedHash(other.slot(from + static_cast<int32_t>(i))->name);
    byName_.prefetch(hashes[i]);
  }
  for (size_t i = 0; i < size; ++i) {
    const NameEntry* entry = other.slot(from + static_cast<int32_t>(i));
    first[i] = entry->empty_ ? -1 : byName_.find(hashes[i], [](int32_t) { return true; });
    if (first[i] >= 0) __builtin_prefetch(slot(first[i]));
  }
  for (size_t i = 0; i < size; ++i) {
    if (first[i] >= 0) __builtin_prefetch(slot(first[i])->name.data());
  }
  for (size_t i = 0; i < size; ++i) {
    const NameEntry& entry = *other.slot(from + static_cast<int32_t>(i));
    if (entry.empty_) continue;
    // The names of `other` differ from each other, so one whose hash was
    // not there before the merge is new.
    if (first[i] < 0) {
      NameEntry& made = append();
      made.name = entry.name;
      made.stringOffset = entry.stringOffset;
      made.bare_ = entry.bare_;
      mayMeet_ = mayMeet_ || !made.bare_ || anyLate_;
      indexNew(made, hashes[i], true);
    } else if (!equalFolded(slot(first[i])->name, entry.name)) {
      mergeName(entry, hashes[i]);  // another name with that hash
    }
  }
}

void NameList::mergeName(const NameEntry& entry, uint32_t hash) {
  if (find(entry.name, hash) >= 0) return;
  NameEntry& made = append();
  made.name = entry.name;
  made.stringOffset = entry.stringOffset;
  made.bare_ = entry.bare_;
  mayMeet_ = mayMeet_ || !made.bare_ || anyLate_;
  indexNew(made, hash, true);
}

// The chains of every bare name, on the first extension: most names of a
// model are bare, and most offsets have one.
void NameList::indexOffsets() {
  if (offsetsIndexed_) return;
  offsetsIndexed_ = true;
  risingTo_ = risingFound_ = 0;
  while (risingTo_ < count_ &&
         (risingTo_ == 0 || slot(risingTo_)->stringOffset > slot(risingTo_ - 1)->stringOffset))
    ++risingTo_;
  chainsByOffset_.reserve(static_cast<size_t>(count_ - risingTo_));
  // The cell of each offset asked for a few names ahead.
  constexpr int32_t kAhead = 16;
  for (int32_t index = risingTo_; index < count_; ++index) {
    if (index + kAhead < count_)
      chainsByOffset_.prefetch(numberHash(slot(index + kAhead)->stringOffset));
    indexOffset(index);
  }
}

bool NameList::isKeyOf(int32_t key, int32_t offset) const {
  if (key % 2 == 1) {
    const NameEntry* entry = slot(key / 2);
    return entry->stringOffset == offset && entry->bare_;
  }
  return chains_[static_cast<size_t>(key / 2)].offset == offset;
}

int32_t NameList::findRising(int32_t offset) {
  if (risingTo_ == 0) return -1;
  int32_t found = -1;
  if (risingFound_ + 1 < risingTo_ && slot(risingFound_ + 1)->stringOffset == offset) {
    found = risingFound_ + 1;
  } else if (slot(risingFound_)->stringOffset == offset) {
    found = risingFound_;
  } else {
    int32_t low = 0;
    int32_t high = risingTo_;  // the first slot past `offset` lies in [low, high]
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (slot(middle)->stringOffset < offset) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low == risingTo_ || slot(low)->stringOffset != offset) return -1;
    found = low;
  }
  risingFound_ = found;
  const NameEntry* entry = slot(found);
  return entry->indexed_ && entry->bare_ && !entry->unkeyed_ ? found : -1;
}

void NameList::extendOffset(int32_t offset, std::string_view extension, int32_t first,
                            Hashes hashes) {
  const int32_t rising = findRising(offset);
  if (rising >= 0) {
    const bool stillBare = !hasDot(extension);
    if (stillBare) {
      slot(rising)->unkeyed_ = true;
      anyUnkeyed_ = true;
    }
    rename(rising, extension, stillBare, rising == first ? &hashes : nullptr);
  }
  if (chainsByOffset_.empty()) return;
  const int32_t key = findChain(offset);
  if (key >= 0) extendChain(key, extension, first, hashes);
}

int32_t NameList::findChain(int32_t offset) const {
  return chainsByOffset_.find(numberHash(offset),
                              [&](int32_t key) { return isKeyOf(key, offset); });
}

void NameList::assignExtension(int32_t offset, std::string_view extension) {
  indexTail();
  indexAgain();
  indexOffsets();
  extendOffset(offset, extension, -1, Hashes{false, 0, 0});
}

void NameList::extendChain(int32_t key, std::string_view extension, int32_t first, Hashes hashes) {
  const bool stillBare = !hasDot(extension);
  if (key % 2 == 1) {
    const int32_t index = key / 2;
    // The key goes, whatever the extension: a key left for a name that got
    // a '.' would match nothing, but the keys left under one offset would
    // pile up, and each look-up of the offset would walk them all (a model
    // of many one-name tables, each at offset 0).
    chainsByOffset_.erase(key, numberHash(slot(index)->stringOffset));
    rename(index, extension, stillBare, index == first ? &hashes : nullptr);
    return;
  }
  // Every bare name of the chain gets the extension; as it then has a '.',
  // the chain is empty afterwards.
  OffsetChain& names = chains_[static_cast<size_t>(key / 2)];
  for (int32_t index = names.first; index >= 0; index = nextInChain_[static_cast<size_t>(index)])
    rename(index, extension, stillBare, index == first ? &hashes : nullptr);
  names.first = names.last = -1;
}

void NameList::rename(int32_t index, std::string_view extension, bool stillBare,
                      const Hashes* hashes) {
  NameEntry& entry = *slot(index);
  const size_t size = entry.name.size();
  char* kept;
  if (entry.room_ && extension.size() <= kRoom) {
    // In the room kept after it: no other name views those bytes.
    kept = const_cast<char*>(entry.name.data());
    entry.room_ = false;
  } else {
    if (bytes_ == nullptr) bytes_ = std::make_shared<Bytes>();
    kept = bytes_->take(size + extension.size() + (stillBare ? kRoom : 0));
    std::memcpy(kept, entry.name.data(), size);
    entry.room_ = stillBare;
  }
  if (renamesLate(extension)) {
    // Its cell in `byName_` waits for settle(); no other slot holds the name.
    copyFolded(kept + size, extension);
    entry.name = std::string_view(kept, size + extension.size());
    entry.bare_ = false;
    ++changes_;
    renamedLate_.push_back(index);
    anyLate_ = true;
    return;
  }
  mayMeet_ = mayMeet_ || !stillBare || anyLate_;
  const bool hinted = hashes != nullptr && hashes->hashed;
  byName_.erase(index, hinted ? hashes->before : foldedHash(entry.name));
  copyFolded(kept + size, extension);
  entry.name = std::string_view(kept, size + extension.size());
  entry.bare_ = stillBare;
  ++changes_;
  const uint32_t hash = hinted ? hashes->after : foldedHash(entry.name);
  // A name already held by another slot stays indexed by that one.
  entry.indexed_ = find(entry.name, hash) < 0;
  if (entry.indexed_) byName_.insert(index, hash);
}

void NameList::addNamesWithOffsets(const std::string_view* names, const int32_t* offsets,
                                   size_t total) {
  constexpr size_t kAtOnce = 32;
  uint32_t hashes[kAtOnce];
  for (size_t from = 0; from < total; from += kAtOnce) {
    const size_t part = std::min(kAtOnce, total - from);
    for (size_t i = 0; i < part; ++i) {
      hashes[i] = foldedHash(names[from + i]);
      if (!compact_) byName_.prefetch(hashes[i]);
    }
    for (size_t i = 0; i < part; ++i) addHashed(names[from + i], offsets[from + i], hashes[i]);
  }
}

void NameList::expect(size_t more) {
  if (!compact_) byName_.reserve(static_cast<size_t>(count_) + more);
}

void NameList::assignExtensions(const Extension* extensions, size_t total) {
  if (total == 0) return;
  indexTail();
  indexAgain();
  indexOffsets();
  constexpr size_t kAtOnce = 32;
  int32_t keys[kAtOnce];
  int32_t firsts[kAtOnce];
  Hashes hashes[kAtOnce];
  for (size_t from = 0; from < total; from += kAtOnce) {
    const size_t part = std::min(kAtOnce, total - from);
    const Extension* batch = extensions + from;
    // The chains' cells, the chains (the first with the offset's hash,
    // nearly always the one), their first names' records, those names'
    // bytes, then the cells of those names and of the names they become.
    // A name below risingTo_ is found by its offset at once, without a chain.
    for (size_t i = 0; i < part; ++i) {
      firsts[i] = findRising(batch[i].offset);
      if (firsts[i] < 0) chainsByOffset_.prefetch(numberHash(batch[i].offset));
    }
    for (size_t i = 0; i < part; ++i) {
      keys[i] = -1;
      if (firsts[i] >= 0) continue;
      keys[i] = chainsByOffset_.find(numberHash(batch[i].offset), [](int32_t) { return true; });
      if (keys[i] < 0) continue;
      if (keys[i] % 2 == 1) {
        __builtin_prefetch(slot(keys[i] / 2));
      } else {
        __builtin_prefetch(&chains_[static_cast<size_t>(keys[i] / 2)]);
      }
    }
    for (size_t i = 0; i < part; ++i) {
      if (firsts[i] >= 0) continue;
      if (keys[i] >= 0 && !isKeyOf(keys[i], batch[i].offset)) keys[i] = findChain(batch[i].offset);
      firsts[i] = keys[i] < 0        ? -1
                  : keys[i] % 2 == 1 ? keys[i] / 2
                                     : chains_[static_cast<size_t>(keys[i] / 2)].first;
      if (firsts[i] >= 0) __builtin_prefetch(slot(firsts[i]));
    }
    for (size_t i = 0; i < part; ++i) {
      if (firsts[i] >= 0) __builtin_prefetch(slot(firsts[i])->name.data());
    }
    for (size_t i = 0; i < part; ++i) {
      hashes[i] = Hashes{false, 0, 0};
      const std::string_view extension(batch[i].extension);
      if (firsts[i] < 0 || renamesLate(extension)) continue;
      const std::string_view name = slot(firsts[i])->name;
      char extended[128];
      if (name.size() + extension.size() > sizeof extended) continue;
      std::memcpy(extended, name.data(), name.size());
      std::memcpy(extended + name.size(), extension.data(), extension.size());
      hashes[i] = Hashes{true, foldedHash(name),
                         foldedHash(std::string_view(extended, name.size() + extension.size()))};
      byName_.prefetch(hashes[i].before);
      byName_.prefetch(hashes[i].after);
    }
    // Found again: an offset twice in a batch finds its chain emptied, or
    // gone, the second time.
    for (size_t i = 0; i < part; ++i) {
      if (firsts[i] >= 0) extendOffset(batch[i].offset, batch[i].extension, firsts[i], hashes[i]);
    }
  }
}

NameList& NameList::operator=(NameList&& other) noexcept {
  if (this == &other) return *this;
  blocks_ = std::exchange(other.blocks_, {});
  starts_ = std::exchange(other.starts_, {});
  count_ = std::exchange(other.count_, 0);
  changes_ = std::exchange(other.changes_, 0);
  byName_ = std::exchange(other.byName_, HashIndex());
  indexedTo_ = std::exchange(other.indexedTo_, 0);
  tailFrom_ = std::exchange(other.tailFrom_, nullptr);
  tailEnd_ = std::exchange(other.tailEnd_, 0);
  tailChanges_ = std::exchange(other.tailChanges_, 0);
  bytes_ = std::exchange(other.bytes_, nullptr);
  shared_ = std::exchange(other.shared_, {});
  offsetsIndexed_ = std::exchange(other.offsetsIndexed_, false);
  risingTo_ = std::exchange(other.risingTo_, 0);
  risingFound_ = std::exchange(other.risingFound_, 0);
  anyUnkeyed_ = std::exchange(other.anyUnkeyed_, false);
  compact_ = std::exchange(other.compact_, false);
  chains_ = std::exchange(other.chains_, {});
  chainsByOffset_ = std::exchange(other.chainsByOffset_, HashIndex());
  nextInChain_ = std::exchange(other.nextInChain_, {});
  mayMeet_ = std::exchange(other.mayMeet_, false);
  anyLate_ = std::exchange(other.anyLate_, false);
  renamedLate_ = std::exchange(other.renamedLate_, {});
  return *this;
}

void NameList::release() { *this = NameList(); }

}  // namespace depcheck
