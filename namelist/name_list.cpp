#include "namelist/name_list.h"

#include <new>
#include <utility>

namespace {

bool hasDot(const std::string& name) { return name.find('.') != std::string::npos; }

// Runs `make` and hands back its entry, or null when memory ran out: the list
// then keeps an empty slot, as the report expects.
template <typename Make>
std::unique_ptr<NameEntry> tryMake(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

NameList::NameList() : capacity_(kInitialCapacity) {
  slots_.reserve(static_cast<size_t>(capacity_) + 1);
}

bool NameList::contains(std::string_view name) const {
  return holders_.count(foldedCopy(name)) != 0;
}

void NameList::growIfNeeded() {
  if (count() < capacity_ - 1) return;
  capacity_ += kGrowth;
  slots_.reserve(static_cast<size_t>(capacity_) + 1);
}

void NameList::indexEntry(int32_t slot) {
  const NameEntry* entry = at(slot);
  if (entry == nullptr) return;
  ++holders_[entry->name];
  if (!hasDot(entry->name)) bareByOffset_[entry->stringOffset].push_back(slot);
}

void NameList::store(std::unique_ptr<NameEntry> entry) {
  growIfNeeded();
  slots_.push_back(std::move(entry));
  indexEntry(count() - 1);
}

void NameList::addName(std::string_view name) {
  if (contains(name)) return;
  store(tryMake([&] { return std::make_unique<NameEntry>(name); }));
}

void NameList::addNameWithOffset(std::string_view name, int32_t offset) {
  if (contains(name)) return;
  store(tryMake([&] {
    auto entry = std::make_unique<NameEntry>(name);
    entry->stringOffset = offset;
    return entry;
  }));
}

bool NameList::addEntry(std::unique_ptr<NameEntry>& entry) {
  if (contains(entry->name)) return false;
  store(std::move(entry));
  return true;
}

void NameList::mergeFrom(const NameList& other, std::vector<int32_t>* sourceSlots) {
  for (int32_t i = 0; i < other.count(); ++i) {
    const NameEntry* entry = other.at(i);
    if (entry == nullptr) continue;
    const int32_t before = count();
    addNameWithOffset(entry->name, entry->stringOffset);
    if (sourceSlots != nullptr && count() != before) sourceSlots->push_back(i);
  }
}

void NameList::assignExtension(int32_t offset, std::string_view extension) {
  auto found = bareByOffset_.find(offset);
  if (found == bareByOffset_.end()) return;
  const std::string suffix = foldedCopy(extension);
  std::vector<int32_t> stillBare;
  for (int32_t slot : found->second) {
    NameEntry& entry = *at(slot);
    auto holder = holders_.find(entry.name);
    if (--holder->second == 0) holders_.erase(holder);
    entry.name += suffix;
    ++holders_[entry.name];
    if (!hasDot(entry.name)) stillBare.push_back(slot);
  }
  if (stillBare.empty()) {
    bareByOffset_.erase(found);
  } else {
    found->second = std::move(stillBare);
  }
}

void NameList::release() {
  slots_.clear();
  slots_.shrink_to_fit();
  holders_.clear();
  bareByOffset_.clear();
  capacity_ = 0;
}
