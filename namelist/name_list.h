#ifndef DEPCHECK_NAMELIST_NAME_LIST_H_
#define DEPCHECK_NAMELIST_NAME_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "namelist/name_entry.h"

// An ordered list of file names, each name at most once (compared after
// folding to lower case). Slots keep the order of insertion and are never
// removed. A slot may be empty when its entry could not be allocated.
//
// Lookups go through two indexes kept in step with the slots: the number of
// slots holding each name (renames can leave two slots with one name), and the
// slots still eligible for an extension, by string offset.
class NameList {
 public:
  NameList();
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  NameList(NameList&&) = default;
  NameList& operator=(NameList&&) = default;

  static constexpr int32_t kInitialCapacity = 100;
  static constexpr int32_t kGrowth = 50;

  bool contains(std::string_view name) const;

  // Each add does nothing when the name is already present.
  void addName(std::string_view name);
  void addNameWithOffset(std::string_view name, int32_t offset);
  // Takes the entry when its name is new; otherwise leaves it with the caller.
  bool addEntry(std::unique_ptr<NameEntry>& entry);

  // Adds every name of `other` with its string offset, unexamined. When
  // `sourceSlots` is given, it receives for each slot added here the index of
  // the slot of `other` it came from.
  void mergeFrom(const NameList& other, std::vector<int32_t>* sourceSlots = nullptr);

  // Appends `extension` to every name that carries `offset` and has no '.'.
  void assignExtension(int32_t offset, std::string_view extension);

  void release();

  int32_t count() const { return static_cast<int32_t>(slots_.size()); }
  int32_t capacity() const { return capacity_; }
  // The entry in slot `index`, or null for an empty slot.
  NameEntry* at(int32_t index) const { return slots_[static_cast<size_t>(index)].get(); }

 private:
  void growIfNeeded();
  void store(std::unique_ptr<NameEntry> entry);
  void indexEntry(int32_t slot);

  std::vector<std::unique_ptr<NameEntry>> slots_;
  int32_t capacity_;
  std::unordered_map<std::string, int32_t> holders_;
  std::unordered_map<int32_t, std::vector<int32_t>> bareByOffset_;
};

#endif  // DEPCHECK_NAMELIST_NAME_LIST_H_
