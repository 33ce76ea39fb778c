#ifndef DEPCHECK_NAMELIST_NAME_LIST_H_
#define DEPCHECK_NAMELIST_NAME_LIST_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/hash_index.h"
#include "namelist/name_entry.h"

namespace depcheck {

// An ordered list of file names, each name at most once (compared after
// folding to lower case). Slots keep the order of insertion and are never
// removed. A slot may be empty when its name could not be allocated.
//
// Each slot is a small record (NameEntry) in blocks that never move. The
// names' bytes are kept once: folded, end to end in chunks of the list's own,
// and a list that merges another's names views them where that list keeps
// them, sharing its chunks, instead of copying them.
//
// Nothing here scans the list. Names are found through a hash index of the
// slots (but for the names a merge into a list of a few names brought, from
// one list, which are indexed only when another operation needs them: a
// check of one big model never indexes its names); a rename can leave two slots with one name, and
// then only the first is indexed (a name with a '.' is never renamed again, so it never leaves the
// index). The bare names eligible for an extension are found through chains by string offset, built
// on the first `assignExtension`: however many names share an offset, a lookup costs one probe plus
// the names it renames.
class NameList {
 public:
  NameList() = default;
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  // A list moved from is empty.
  NameList(NameList&& other) noexcept { *this = std::move(other); }
  NameList& operator=(NameList&& other) noexcept;

  bool contains(std::string_view name) const;

  // Each add does nothing when the name is already present.
  void addName(std::string_view name);
  void addNameWithOffset(std::string_view name, int32_t offset);
  // Takes the entry (a copy of its name, folded, and its fields) when its
  // name is new; otherwise leaves it with the caller.
  bool addEntry(std::unique_ptr<NameEntry>& entry);
  // Adds an entry that no lookup finds, so that later names of the same text
  // get entries of their own: for a name that stands for another file than
  // the names that look like it.
  void addUnfindable(std::string_view name);

  // Adds every name of `other` with its string offset, unexamined. The
  // names' bytes are shared with `other`, which may go before this list.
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
  void addNamesWithOffsets(const std::string_view* names, const int32_t* offsets, size_t total);
  // Room in the index for `more` names than the list holds, for a caller
  // that knows about how many it is about to add: the index then grows
  // less often.
  void expect(size_t more);

  void release();
  // For a list that is only read from now on (a model's references, once
  // read, kept for every check that reaches the model): frees the index and
  // the room kept for more names. Entries move (and do again when a name is
  // added afterwards); slots and names stay. Finding a name afterwards scans
  // the list, and adding one indexes it again.
  void compact();

  int32_t count() const { return count_; }
  // The entry in slot `index`, or null for an empty slot.
  NameEntry* at(int32_t index) const {
    NameEntry* entry = slot(index);
    return entry->empty_ ? nullptr : entry;
  }

 private:
  struct Bytes;
  // Slot `index`'s record, empty or not. Block k holds kFirstBlock << k
  // records, from slot kFirstBlock * (2^k - 1) on.
  NameEntry* slot(int32_t index) const {
    const auto at = static_cast<uint32_t>(index) + kFirstBlock;
    const int block = 31 - __builtin_clz(at) - kFirstBlockBits;
    return starts_[static_cast<size_t>(block)] + (at - (kFirstBlock << block));
  }
  int32_t find(std::string_view name, uint32_t hash) const;
  void addHashed(std::string_view name, int32_t offset, uint32_t hash);
  // `entry` of another list, whose name has `hash`, unless this list holds it.
  void mergeName(const NameEntry& entry, uint32_t hash);
  // The fast path of mergeFrom, for at most kMergeBatch names.
  void mergeBatch(const NameList& other, int32_t from, int32_t to);
  static constexpr int32_t kMergeBatch = 256;
  // A new slot's record, unexamined; the caller gives it its name.
  NameEntry& append();
  // Gives `entry`, the last, a folded copy of `text` (whose hash is `hash`)
  // in this list's bytes, with room for an extension when it is bare, or
  // leaves its slot empty when memory runs out; then indexes it, unless
  // `findable` is false.
  void keepName(NameEntry& entry, std::string_view text, uint32_t hash, bool findable);
  // Indexes the new slot `entry`, the last one, by name and offset.
  void indexNew(NameEntry& entry, uint32_t hash, bool findable);
  // Views the bytes of `other` from now on.
  void shareBytesOf(const NameList& other);
  void indexOffsets();
  void indexOffset(int32_t slot);
  void chainByOffset(int32_t slot, int32_t offset);
  // The key of the bare names with `offset`, or -1: 2 * slot + 1 for a
  // slot, the offset's only bare name, or 2 * chain for chains_[chain].
  int32_t findChain(int32_t offset) const;
  // The slot below risingTo_ that carries `offset` and is bare, or -1.
  int32_t findRising(int32_t offset);
  bool isKeyOf(int32_t key, int32_t offset) const;
  // The hashes of a name before and after its rename, when known (`hashed`).
  struct Hashes {
    bool hashed;
    uint32_t before;
    uint32_t after;
  };
  // Gives every bare name of `key` the extension; `hashes` are those of the
  // first name's, in slot `first`.
  void extendChain(int32_t key, std::string_view extension, int32_t first, Hashes hashes);
  // The same for every bare name of `offset`: the one below risingTo_,
  // then those of its chain.
  void extendOffset(int32_t offset, std::string_view extension, int32_t first, Hashes hashes);
  void rename(int32_t index, std::string_view extension, bool stillBare, const Hashes* hashes);
  // Whether a rename by `extension` may leave `byName_` as it is for now
  // (see mayMeet_). Not for a small list, whose index costs little to keep
  // up, while the list of late renames would cost it an allocation.
  bool renamesLate(std::string_view extension) const {
    return !mayMeet_ && count_ > kSmallList && !extension.empty() && extension.front() == '.';
  }
  // Brings `byName_` up to the names renamed late: before anything finds
  // a name by it.
  void settle() const;
  void indexAgain();
  // Indexes the slots from `indexedTo_` on.
  void indexTail();
  // Whether a merge of the slots of `other` from `from` on may add them to
  // the tail that is not indexed: they differ from the names there.
  bool continuesTail(const NameList& other, int32_t from) const;
  void mergeTail(const NameList& other, int32_t from, int32_t to);
  static constexpr int32_t kSmallList = 64;

  static constexpr int kFirstBlockBits = 3;
  static constexpr uint32_t kFirstBlock = 1u << kFirstBlockBits;
  static constexpr size_t kRoom = 4;  // bytes kept after a bare name

  // The bare names that carry one string offset, in the order added, when
  // there were two or more.
  struct OffsetChain {
    int32_t offset;
    int32_t first;  // slot, or -1 when empty
    int32_t last;
  };

  // The records, in blocks of growing size that are never reallocated (but
  // by compact), so an entry keeps its address, and an empty list allocates
  // nothing; `starts_` holds where each block begins.
  std::vector<std::vector<NameEntry>> blocks_;
  std::vector<NameEntry*> starts_;
  int32_t count_ = 0;
  uint32_t changes_ = 0;      // slots added and names renamed, for continuesTail
  mutable HashIndex byName_;  // brought up to date by settle()
  // Slots from here on are in no index. Their names came from the slots of
  // one list, from `tailFrom_` (the bytes it made) up to `tailEnd_`, after
  // `tailChanges_` changes to that list.
  int32_t indexedTo_ = 0;
  const Bytes* tailFrom_ = nullptr;
  int32_t tailEnd_ = 0;
  uint32_t tailChanges_ = 0;
  std::shared_ptr<Bytes> bytes_;  // the names this list made
  // The bytes of the lists its names were merged from, which they view.
  std::vector<std::shared_ptr<const Bytes>> shared_;
  bool offsetsIndexed_ = false;  // set by the first assignExtension
  bool compact_ = false;         // `byName_` left empty by compact()
  std::vector<OffsetChain> chains_;
  HashIndex chainsByOffset_;          // keys (see findChain) by offset
  std::vector<int32_t> nextInChain_;  // per slot, for the slots in chains
  // The slots before this one, as found on the first assignExtension, carry
  // rising offsets (one string table's names, read in order): they are found
  // by offset by a search of the slots, from the one found last (a model's
  // records mostly name the names of its table in their order), and are in
  // no chain. The chains hold the bare names of the slots after.
  int32_t risingTo_ = 0;
  int32_t risingFound_ = 0;
  bool anyUnkeyed_ = false;  // some entry's unkeyed_ is set
  // Whether a rename may give a slot the name of another. While not, a bare
  // name given an extension that starts with a '.' cannot take another
  // slot's name: the bare names are distinct, and the names so made are told
  // apart by their bare part, up to the first '.'. So until some slot holds a
  // name with a '.' from elsewhere (a table, a merge, another rename), or a
  // bare name comes after such a rename (it may be the bare part of one), the
  // rename needs no look-up: it leaves its slot in `byName_` under the bare
  // name, listed in renamedLate_ until settle() moves it. A model's list is
  // compacted once read, its index dropped: most renames then cost no index
  // work at all.
  bool mayMeet_ = false;
  bool anyLate_ = false;  // some rename was late
  mutable std::vector<int32_t> renamedLate_;
};

}  // namespace depcheck

#endif  // DEPCHECK_NAMELIST_NAME_LIST_H_
