#ifndef DEPCHECK_NAMELIST_NAME_LIST_H_
#define DEPCHECK_NAMELIST_NAME_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/hash_index.h"
#include "namelist/name_entry.h"

namespace depcheck {

// An ordered list of file names, each name at most once (compared after
// folding to lower case). Slots keep the order of insertion and are never
// removed. A slot may be empty when its entry could not be allocated.
//
// Nothing here scans the list. Names are found through a hash index of the
// slots; a rename can leave two slots with one name, and then only the first
// is indexed (a name with a '.' is never renamed again, so it never leaves
// the index). The bare names eligible for an extension are found through
// chains by string offset, built on the first `assignExtension`: however many
// names share an offset, a lookup costs one probe plus the names it renames.
class NameList {
 public:
  NameList() = default;
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  NameList(NameList&&) = default;
  NameList& operator=(NameList&&) = default;

  bool contains(std::string_view name) const;

  // Each add does nothing when the name is already present.
  void addName(std::string_view name);
  void addNameWithOffset(std::string_view name, int32_t offset);
  // Takes the entry when its name is new; otherwise leaves it with the caller.
  bool addEntry(std::unique_ptr<NameEntry>& entry);
  // Adds an entry that no lookup finds, so that later names of the same text
  // get entries of their own: for a name that stands for another file than
  // the names that look like it.
  void addUnfindable(std::string_view name);

  // Adds every name of `other` with its string offset, unexamined.
  void mergeFrom(const NameList& other);
  // The same for the slots of `other` from `from` up to `to`: merging the
  // slots of a list a part at a time, in order, adds what merging it whole
  // adds.
  void mergeFrom(const NameList& other, int32_t from, int32_t to);

  // Appends `extension` to every name that carries `offset` and has no '.'.
  void assignExtension(int32_t offset, std::string_view extension);
  // The same for each of `total` in order, as that many calls would: the
  // memory each reads is asked for ahead, all together.
  struct Extension {
    int32_t offset;
    const char* extension;
  };
  void assignExtensions(const Extension* extensions, size_t total);
  // The same for adding names: `names[i]` with `offsets[i]`, in order.
  void addNamesWithOffsets(const std::string* names, const int32_t* offsets, size_t total);

  void release();
  // For a list that is only read from now on (a model's references, once
  // read, kept for every check that reaches the model): frees the index and
  // the room kept for more names. Entries move; slots stay. Finding a name
  // afterwards scans the list, and adding one indexes it again.
  void compact();

  int32_t count() const { return static_cast<int32_t>(slots_.size()); }
  // The entry in slot `index`, or null for an empty slot.
  NameEntry* at(int32_t index) const { return slots_[static_cast<size_t>(index)].entry; }

 private:
  int32_t find(std::string_view name, uint32_t hash) const;
  void addHashed(std::string_view name, int32_t offset, uint32_t hash);
  // `entry` of another list, whose name has `hash`, unless this list holds it.
  void mergeName(const NameEntry& entry, uint32_t hash);
  // A copy of another list's entry, as this list keeps it.
  static NameEntry copyOf(const NameEntry& entry);
  template <typename Make>
  NameEntry* store(uint32_t hash, bool findable, Make make);
  void indexOffset(int32_t slot);
  void chainByOffset(int32_t slot, int32_t offset);

  struct Slot {
    NameEntry* entry;
    uint32_t hash;  // foldedHash of its name
    bool indexed;   // in byName_
  };
  // The bare names that carry one string offset, in the order added.
  struct OffsetChain {
    int32_t offset;
    int32_t first;  // slot, or -1 when empty
    int32_t last;
  };

  // Entries live in blocks of growing size that are never reallocated, so an
  // entry keeps its address, and an empty list allocates nothing.
  std::vector<std::vector<NameEntry>> blocks_;
  std::vector<Slot> slots_;
  HashIndex byName_;
  bool offsetsIndexed_ = false;  // set by the first assignExtension
  bool compact_ = false;         // `byName_` left empty by compact()
  void indexAgain();
  std::vector<OffsetChain> chains_;
  HashIndex chainsByOffset_;          // of `chains_`
  std::vector<int32_t> nextInChain_;  // per slot
  // For mergeFrom: the first slot of each merged name's hash, kept from
  // merge to merge so that a walk's many merges allocate it once.
  std::vector<int32_t> mergeFirst_;
};

}  // namespace depcheck

#endif  // DEPCHECK_NAMELIST_NAME_LIST_H_
