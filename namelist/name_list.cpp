#include "namelist/name_list.h"

#include <new>
#include <utility>

namespace {

bool hasDot(const std::string& name) { return name.find('.') != std::string::npos; }

}  // namespace

NameList::NameList() : capacity_(kInitialCapacity) {}

int32_t NameList::find(std::string_view name, uint32_t hash) const {
  return byName_.find(hash, [&](int32_t slot) { return equalFolded(at(slot)->name, name); });
}

bool NameList::contains(std::string_view name) const { return find(name, foldedHash(name)) >= 0; }

void NameList::indexOffset(int32_t slot) {
  const NameEntry* entry = at(slot);
  if (offsetsIndexed_ && entry != nullptr && !hasDot(entry->name)) {
    bareByOffset_.insert(slot, numberHash(entry->stringOffset));
  }
}

// Stores the entry `make` builds, whose name has `hash`, in a new slot,
// growing the list as its capacity rule says; when memory runs out the slot
// stays empty.
template <typename Make>
void NameList::store(uint32_t hash, Make make) {
  if (count() >= capacity_ - 1) capacity_ += kGrowth;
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
  slots_.push_back(Slot{entry, hash});
  if (entry == nullptr) return;
  byName_.insert(count() - 1, hash);
  indexOffset(count() - 1);
}

void NameList::addName(std::string_view name) {
  const uint32_t hash = foldedHash(name);
  if (find(name, hash) >= 0) return;
  store(hash, [&] { return NameEntry(name); });
}

void NameList::addNameWithOffset(std::string_view name, int32_t offset) {
  addHashed(name, offset, foldedHash(name));
}

void NameList::addHashed(std::string_view name, int32_t offset, uint32_t hash) {
  if (find(name, hash) >= 0) return;
  store(hash, [&] {
    NameEntry entry(name);
    entry.stringOffset = offset;
    return entry;
  });
}

bool NameList::addEntry(std::unique_ptr<NameEntry>& entry) {
  const uint32_t hash = foldedHash(entry->name);
  if (find(entry->name, hash) >= 0) return false;
  store(hash, [&] { return std::move(*entry); });
  entry.reset();
  return true;
}

void NameList::mergeFrom(const NameList& other) {
  // A large list's index is seldom in the cache: ask for all the cells
  // first, then look.
  for (const Slot& slot : other.slots_) byName_.prefetch(slot.hash);
  for (int32_t i = 0; i < other.count(); ++i) {
    const NameEntry* entry = other.at(i);
    if (entry != nullptr)
      addHashed(entry->name, entry->stringOffset, other.slots_[static_cast<size_t>(i)].hash);
  }
}

void NameList::assignExtension(int32_t offset, std::string_view extension) {
  if (!offsetsIndexed_) {
    offsetsIndexed_ = true;
    for (int32_t slot = 0; slot < count(); ++slot) indexOffset(slot);
  }
  const uint32_t offsetHash = numberHash(offset);
  matched_.clear();
  bareByOffset_.find(offsetHash, [&](int32_t slot) {
    if (at(slot)->stringOffset == offset) matched_.push_back(slot);
    return false;
  });
  const std::string suffix = foldedCopy(extension);
  for (const int32_t slot : matched_) {
    NameEntry& entry = *at(slot);
    uint32_t& hash = slots_[static_cast<size_t>(slot)].hash;
    byName_.erase(slot, hash);
    bareByOffset_.erase(slot, offsetHash);
    entry.name += suffix;
    hash = foldedHash(entry.name);
    byName_.insert(slot, hash);
    if (!hasDot(entry.name)) bareByOffset_.insert(slot, offsetHash);
  }
}

void NameList::release() {
  *this = NameList();
  capacity_ = 0;
}
