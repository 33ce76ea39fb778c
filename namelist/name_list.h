#ifndef DEPCHECK_NAMELIST_NAME_LIST_H_
#define DEPCHECK_NAMELIST_NAME_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "namelist/hash_index.h"
#include "namelist/name_entry.h"

// An ordered list of file names, each name at most once (compared after
// folding to lower case). Slots keep the order of insertion and are never
// removed. A slot may be empty when its entry could not be allocated.
//
// Nothing here scans the list: names are found through a hash index of the
// slots (renames can leave two slots with one name; both are in it), and the
// bare names eligible for an extension through an index by string offset,
// built on the first `assignExtension`.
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

  // Adds every name of `other` with its string offset, unexamined.
  void mergeFrom(const NameList& other);

  // Appends `extension` to every name that carries `offset` and has no '.'.
  void assignExtension(int32_t offset, std::string_view extension);

  void release();

  int32_t count() const { return static_cast<int32_t>(slots_.size()); }
  // The growth threshold: 100, then 50 more whenever the list is nearly full.
  int32_t capacity() const { return capacity_; }
  // The entry in slot `index`, or null for an empty slot.
  NameEntry* at(int32_t index) const { return slots_[static_cast<size_t>(index)].entry; }

 private:
  int32_t find(std::string_view name, uint32_t hash) const;
  void addHashed(std::string_view name, int32_t offset, uint32_t hash);
  template <typename Make>
  void store(uint32_t hash, Make make);
  void indexOffset(int32_t slot);

  struct Slot {
    NameEntry* entry;
    uint32_t hash;  // foldedHash of its name
  };

  // Entries live in blocks of growing size that are never reallocated, so an
  // entry keeps its address, and an empty list allocates nothing.
  std::vector<std::vector<NameEntry>> blocks_;
  std::vector<Slot> slots_;
  HashIndex byName_;
  HashIndex bareByOffset_;  // built by the first assignExtension
  bool offsetsIndexed_ = false;
  int32_t capacity_;
  std::vector<int32_t> matched_;  // reused by assignExtension
};

#endif  // DEPCHECK_NAMELIST_NAME_LIST_H_
