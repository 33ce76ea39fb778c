#include "namelist/name_list.h"

#include <algorithm>
#include <new>
#include <utility>

namespace depcheck {

namespace {

bool hasDot(const std::string& name) { return name.find('.') != std::string::npos; }

}  // namespace

int32_t NameList::find(std::string_view name, uint32_t hash) const {
  if (compact_) {
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      const Slot& held = slots_[slot];
      if (held.indexed && held.hash == hash && equalFolded(held.entry->name, name))
        return static_cast<int32_t>(slot);
    }
    return -1;
  }
  return byName_.find(hash, [&](int32_t slot) { return equalFolded(at(slot)->name, name); });
}

void NameList::compact() {
  byName_ = HashIndex();
  chainsByOffset_ = HashIndex();
  std::vector<OffsetChain>().swap(chains_);
  std::vector<int32_t>().swap(nextInChain_);
  std::vector<int32_t>().swap(mergeFirst_);
  offsetsIndexed_ = false;
  compact_ = true;
  for (std::vector<NameEntry>& block : blocks_) block.shrink_to_fit();
  size_t block = 0;
  size_t next = 0;
  for (Slot& slot : slots_) {
    if (slot.entry == nullptr) continue;
    while (next == blocks_[block].size()) {
      ++block;
      next = 0;
    }
    slot.entry = &blocks_[block][next++];
  }
  slots_.shrink_to_fit();
}

void NameList::indexAgain() {
  if (!compact_) return;
  compact_ = false;
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    if (slots_[slot].indexed) byName_.insert(static_cast<int32_t>(slot), slots_[slot].hash);
  }
}

bool NameList::contains(std::string_view name) const { return find(name, foldedHash(name)) >= 0; }

void NameList::chainByOffset(int32_t slot, int32_t offset) {
  const uint32_t hash = numberHash(offset);
  int32_t chain = chainsByOffset_.find(
      hash, [&](int32_t i) { return chains_[static_cast<size_t>(i)].offset == offset; });
  if (chain < 0) {
    chain = static_cast<int32_t>(chains_.size());
    chains_.push_back(OffsetChain{offset, -1, -1});
    chainsByOffset_.insert(chain, hash);
  }
  OffsetChain& names = chains_[static_cast<size_t>(chain)];
  if (nextInChain_.size() < slots_.size()) nextInChain_.resize(slots_.size(), -1);
  nextInChain_[static_cast<size_t>(slot)] = -1;
  if (names.first < 0) {
    names.first = slot;
  } else {
    nextInChain_[static_cast<size_t>(names.last)] = slot;
  }
  names.last = slot;
}

void NameList::indexOffset(int32_t slot) {
  const NameEntry* entry = at(slot);
  if (offsetsIndexed_ && slots_[static_cast<size_t>(slot)].indexed && !hasDot(entry->name)) {
    chainByOffset(slot, entry->stringOffset);
  }
}

// Stores the entry `make` builds, whose name has `hash`, in a new slot; when
// memory runs out the slot stays empty.
template <typename Make>
NameEntry* NameList::store(uint32_t hash, bool findable, Make make) {
  indexAgain();
  NameEntry* entry = nullptr;
  try {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(blocks_.size() == 1 ? 8 : 2 * blocks_[blocks_.size() - 2].capacity());
    }
    blocks_.back().push_back(make());
    entry = &blocks_.back().back();
  } catch (const std::bad_alloc&) {
  }
  slots_.push_back(Slot{entry, hash, findable && entry != nullptr});
  if (entry == nullptr) return nullptr;
  if (findable) byName_.insert(count() - 1, hash);
  if (findable) indexOffset(count() - 1);
  return entry;
}

void NameList::addName(std::string_view name) {
  const uint32_t hash = foldedHash(name);
  if (find(name, hash) >= 0) return;
  store(hash, true, [&] { return NameEntry(name); });
}

void NameList::addUnfindable(std::string_view name) {
  store(foldedHash(name), false, [&] { return NameEntry(name); });
}

void NameList::addNameWithOffset(std::string_view name, int32_t offset) {
  addHashed(name, offset, foldedHash(name));
}

void NameList::addHashed(std::string_view name, int32_t offset, uint32_t hash) {
  if (find(name, hash) >= 0) return;
  store(hash, true, [&] {
    NameEntry made(name);
    made.stringOffset = offset;
    return made;
  });
}

bool NameList::addEntry(std::unique_ptr<NameEntry>& entry) {
  const uint32_t hash = foldedHash(entry->name);
  if (find(entry->name, hash) >= 0) return false;
  if (store(hash, true, [&] { return std::move(*entry); }) == nullptr) return false;
  entry.reset();
  return true;
}

void NameList::mergeFrom(const NameList& other) { mergeFrom(other, 0, other.count()); }

void NameList::mergeFrom(const NameList& other, int32_t from, int32_t to) {
  // A large list's index and entries are seldom in the cache. Every name of
  // `other` is looked for at once, a step at a time: the index cells, then
  // the slot of the first name with the same hash, then that name, so that
  // the memory they wait for comes in together.
  const auto begin = other.slots_.begin() + from;
  const auto end = other.slots_.begin() + to;
  bool allIndexed = true;
  for (auto slot = begin; slot != end; ++slot)
    allIndexed = allIndexed && (slot->entry == nullptr || slot->indexed);
  if (compact_ || !allIndexed) {
    // A list whose names may repeat (one left out of the index takes its
    // turn after the one in it): one name at a time.
    for (int32_t i = from; i < to; ++i) {
      const NameEntry* entry = other.at(i);
      if (entry != nullptr) mergeName(*entry, other.slots_[static_cast<size_t>(i)].hash);
    }
    return;
  }
  for (auto slot = begin; slot != end; ++slot) byName_.prefetch(slot->hash);
  std::vector<int32_t>& first = mergeFirst_;
  first.assign(static_cast<size_t>(to - from), -1);
  for (size_t i = 0; i < first.size(); ++i) {
    const Slot& slot = begin[static_cast<ptrdiff_t>(i)];
    if (slot.entry == nullptr) continue;
    first[i] = byName_.find(slot.hash, [](int32_t) { return true; });
    if (first[i] >= 0) __builtin_prefetch(&slots_[static_cast<size_t>(first[i])]);
  }
  for (const int32_t slot : first) {
    if (slot >= 0) __builtin_prefetch(slots_[static_cast<size_t>(slot)].entry);
  }
  for (const int32_t slot : first) {
    if (slot >= 0) __builtin_prefetch(slots_[static_cast<size_t>(slot)].entry->name.data());
  }
  for (size_t i = 0; i < first.size(); ++i) {
    const Slot& slot = begin[static_cast<ptrdiff_t>(i)];
    const NameEntry* entry = slot.entry;
    if (entry == nullptr) continue;
    // The names of `other` differ from each other, so one whose hash was
    // not there before the merge is new.
    if (first[i] < 0) {
      store(slot.hash, true, [&] { return copyOf(*entry); });
    } else if (!equalFolded(at(first[i])->name, entry->name)) {
      mergeName(*entry, slot.hash);  // another name with that hash
    }
  }
}

void NameList::mergeName(const NameEntry& entry, uint32_t hash) {
  if (find(entry.name, hash) >= 0) return;
  store(hash, true, [&] { return copyOf(entry); });
}

NameEntry NameList::copyOf(const NameEntry& entry) {
  NameEntry made = NameEntry::folded(entry.name);
  made.stringOffset = entry.stringOffset;
  return made;
}

void NameList::assignExtension(int32_t offset, std::string_view extension) {
  indexAgain();
  if (!offsetsIndexed_) {
    offsetsIndexed_ = true;
    for (int32_t slot = 0; slot < count(); ++slot) indexOffset(slot);
  }
  const int32_t chain = chainsByOffset_.find(numberHash(offset), [&](int32_t i) {
    return chains_[static_cast<size_t>(i)].offset == offset;
  });
  if (chain < 0) return;
  OffsetChain& names = chains_[static_cast<size_t>(chain)];
  const std::string suffix = foldedCopy(extension);
  // Every bare name of the chain gets the extension; as it then has a '.',
  // the chain is empty afterwards.
  for (int32_t slot = names.first; slot >= 0; slot = nextInChain_[static_cast<size_t>(slot)]) {
    NameEntry& entry = *at(slot);
    Slot& held = slots_[static_cast<size_t>(slot)];
    byName_.erase(slot, held.hash);
    entry.name += suffix;
    held.hash = foldedHash(entry.name);
    // A name already held by another slot stays indexed by that one.
    held.indexed = find(entry.name, held.hash) < 0;
    if (held.indexed) byName_.insert(slot, held.hash);
  }
  names.first = names.last = -1;
}

void NameList::addNamesWithOffsets(const std::string* names, const int32_t* offsets, size_t total) {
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

void NameList::assignExtensions(const Extension* extensions, size_t total) {
  if (total == 0) return;
  indexAgain();
  if (!offsetsIndexed_) {
    offsetsIndexed_ = true;
    for (int32_t slot = 0; slot < count(); ++slot) indexOffset(slot);
  }
  constexpr size_t kAtOnce = 32;
  int32_t firsts[kAtOnce];
  for (size_t from = 0; from < total; from += kAtOnce) {
    const size_t part = std::min(kAtOnce, total - from);
    const Extension* batch = extensions + from;
    // The chains, then their first names and those names' index cells.
    for (size_t i = 0; i < part; ++i) chainsByOffset_.prefetch(numberHash(batch[i].offset));
    for (size_t i = 0; i < part; ++i) {
      const int32_t offset = batch[i].offset;
      const int32_t chain = chainsByOffset_.find(numberHash(offset), [&](int32_t c) {
        return chains_[static_cast<size_t>(c)].offset == offset;
      });
      firsts[i] = chain < 0 ? -1 : chains_[static_cast<size_t>(chain)].first;
      if (firsts[i] >= 0) __builtin_prefetch(&slots_[static_cast<size_t>(firsts[i])]);
    }
    for (size_t i = 0; i < part; ++i) {
      if (firsts[i] < 0) continue;
      const Slot& held = slots_[static_cast<size_t>(firsts[i])];
      __builtin_prefetch(held.entry);
      byName_.prefetch(held.hash);
    }
    for (size_t i = 0; i < part; ++i) {
      if (firsts[i] >= 0)
        __builtin_prefetch(slots_[static_cast<size_t>(firsts[i])].entry->name.data());
    }
    for (size_t i = 0; i < part; ++i) assignExtension(batch[i].offset, batch[i].extension);
  }
}

void NameList::release() { *this = NameList(); }

}  // namespace depcheck
