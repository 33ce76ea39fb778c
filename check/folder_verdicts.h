#ifndef DEPCHECK_CHECK_FOLDER_VERDICTS_H_
#define DEPCHECK_CHECK_FOLDER_VERDICTS_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "check/model_read.h"
#include "platform/file_system.h"

namespace depcheck {

// What opening one name found.
struct Examination {
  platform::Found found;
  std::shared_ptr<const ModelRead> model;  // when it was read as a model
  int32_t output = -1;                     // the run's output it is (CheckSettings::outputAt)
};

// Verdicts by name. The checks of a run that share a folder look up the
// same names at about the same time (roots that share their sub-models walk
// them in the same order), and the workers of one big check add a verdict
// for every name it holds: neither a look-up nor a new verdict takes a lock.
// An entry never changes or moves once made; a new one is put into its
// shard's table by one compare-and-swap on a free cell. A table at half its
// size is replaced by a larger copy (under the shard's lock, which only
// those that add to that shard meanwhile wait for), while the old one stays
// readable. Entries and their names are kept in blocks that double in size:
// no allocation for each name.
class FolderVerdicts {
 public:
  // The verdicts are kept in shards, by the top bits of the names' hashes.
  static constexpr int kShardBits = 4;
  static constexpr size_t kShards = size_t{1} << kShardBits;

  FolderVerdicts() = default;
  ~FolderVerdicts() {
    for (Shard& shard : shards_) {
      for (auto& block : shard.entryBlocks) delete[] block.load(std::memory_order_relaxed);
      for (auto& block : shard.nameBlocks) delete[] block.load(std::memory_order_relaxed);
    }
  }
  FolderVerdicts(const FolderVerdicts&) = delete;
  FolderVerdicts& operator=(const FolderVerdicts&) = delete;

  // The examination of `name` remembered, or null.
  const Examination* find(std::string_view name) const {
    const size_t hash = hashOf(name);
    const Table* table = shards_[shardIndex(hash)].table.load(std::memory_order_acquire);
    if (table == nullptr) return nullptr;
    for (size_t cell = hash & table->mask;; cell = (cell + 1) & table->mask) {
      const Entry* entry = table->cells[cell].load(std::memory_order_acquire);
      if (entry == nullptr) return nullptr;
      if (entry->hash == hash && entry->name == name) return &entry->examination;
    }
  }
  // Keeps `examination` as the verdict on `name`, unless another thread
  // kept one first; returns the one kept.
  const Examination* remember(std::string_view name, Examination&& examination) {
    const size_t hash = hashOf(name);
    Shard& shard = shards_[shardIndex(hash)];
    Entry& entry = shard.newEntry(name, hash);
    entry.examination = std::move(examination);
    return &shard.insert(entry).examination;
  }

  // Makes room for about `names` verdicts at once, for a check that is
  // known to hold that many: the tables need not grow one by one.
  void reserve(size_t names) {
    for (Shard& shard : shards_) {
      const size_t share = names / kShards + 1;
      const Table* current = shard.table.load(std::memory_order_acquire);
      if (current == nullptr || current->mask + 1 < 2 * share) shard.grow(current, share);
    }
  }

  // The names with a verdict.
  int64_t size() const {
    int64_t count = 0;
    for (const Shard& shard : shards_) count += shard.size();
    return count;
  }
  // Every name with its verdict, each once. Not while verdicts are added.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (size_t shard = 0; shard < kShards; ++shard) forEachIn(shard, visit);
  }
  // The same for the names of one shard (below kShards): threads may visit
  // shards at once.
  template <typename Visit>
  void forEachIn(size_t shard, Visit visit) const {
    const Table* table = shards_[shard].table.load(std::memory_order_acquire);
    if (table == nullptr) return;
    for (size_t cell = 0; cell <= table->mask; ++cell) {
      const Entry* entry = table->cells[cell].load(std::memory_order_relaxed);
      if (entry != nullptr) visit(entry->name, entry->examination.found);
    }
  }

 private:
  struct Entry {
    std::string_view name;  // in the shard's blocks of names, or `ownName`
    size_t hash = 0;
    Examination examination;
    std::unique_ptr<char[]> ownName;  // a long name, rare
  };
  // Open addressing with linear probing: a cell, once set, keeps its entry,
  // so a reader that misses an entry added meanwhile only takes the long way.
  struct Table {
    explicit Table(size_t size) : mask(size - 1), cells(new std::atomic<const Entry*>[size]) {
      for (size_t i = 0; i < size; ++i) cells[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t mask;
    // Set when a larger copy is being made: whoever adds to it then makes
    // sure the copy holds what it added.
    std::atomic<bool> replaced{false};
    std::unique_ptr<std::atomic<const Entry*>[]> cells;
  };

  // Block k of a shard's entries holds kFirstEntries << k of them, block k
  // of its names kFirstNameBytes << k bytes: more blocks than memory, each
  // size within a size_t.
  static constexpr size_t kBlocks = sizeof(size_t) < 8 ? 21 : 28;
  static constexpr size_t kFirstEntries = 16;
  static constexpr size_t kFirstNameBytes = 1024;
  // Longer names have an allocation of their own.
  static constexpr size_t kLongName = 256;

  // Block and place in it of item `index`, the blocks doubling from `first`.
  static std::pair<size_t, size_t> placeOf(size_t index, size_t first) {
    size_t block = 0;
    size_t start = 0;
    while (index >= start + (first << block)) {
      start += first << block;
      ++block;
    }
    return {block, index - start};
  }

  struct Shard {
    // Written for each new verdict, on a cache line apart from what every
    // look-up reads.
    std::atomic<size_t> entries{0};  // made (a few may have lost to another thread's)
    std::atomic<size_t> nameBytes{0};
    std::atomic<int64_t> kept{0};  // entries in the table
    char apart[64] = {};
    std::atomic<const Table*> table{nullptr};
    std::atomic<Entry*> entryBlocks[kBlocks] = {};
    std::atomic<char*> nameBlocks[kBlocks] = {};
    std::mutex mutex;                            // for a larger table
    std::vector<std::unique_ptr<Table>> tables;  // every table made: readers may be in any

    int64_t size() const { return kept.load(std::memory_order_relaxed); }

    // The block `block` of `blocks`, made by the first thread that needs it.
    template <typename T>
    static T* blockOf(std::atomic<T*>* blocks, size_t block, size_t size) {
      T* made = blocks[block].load(std::memory_order_acquire);
      if (made != nullptr) return made;
      T* mine = new T[size]();
      if (blocks[block].compare_exchange_strong(made, mine, std::memory_order_acq_rel)) return mine;
      delete[] mine;
      return made;
    }

    Entry& newEntry(std::string_view name, size_t hash) {
      const auto [block, at] =
          placeOf(entries.fetch_add(1, std::memory_order_relaxed), kFirstEntries);
      Entry& entry = blockOf(entryBlocks, block, kFirstEntries << block)[at];
      entry.hash = hash;
      if (name.size() > kLongName) {
        entry.ownName.reset(new char[name.size()]);
        std::memcpy(entry.ownName.get(), name.data(), name.size());
        entry.name = std::string_view(entry.ownName.get(), name.size());
        return entry;
      }
      for (;;) {
        const size_t from = nameBytes.fetch_add(name.size(), std::memory_order_relaxed);
        const auto [nameBlock, offset] = placeOf(from, kFirstNameBytes);
        // A name does not straddle two blocks: the rest of this one is left.
        if (offset + name.size() > kFirstNameBytes << nameBlock) continue;
        char* bytes = blockOf(nameBlocks, nameBlock, kFirstNameBytes << nameBlock) + offset;
        if (!name.empty()) std::memcpy(bytes, name.data(), name.size());
        entry.name = std::string_view(bytes, name.size());
        return entry;
      }
    }

    // Puts `entry` into the table, or finds the entry of its name there.
    const Entry& insert(const Entry& entry) {
      for (;;) {
        const Table* current = table.load(std::memory_order_acquire);
        if (current == nullptr || 2 * entries.load(std::memory_order_relaxed) > current->mask + 1) {
          grow(current);
          continue;
        }
        const Entry& inTable = put(*current, entry);
        // A larger copy begun meanwhile may have missed it: then it goes
        // into the copy too, once the copy is there.
        if (!current->replaced.load(std::memory_order_seq_cst)) {
          if (&inTable == &entry) kept.fetch_add(1, std::memory_order_relaxed);
          return inTable;
        }
        std::lock_guard<std::mutex> wait(mutex);
      }
    }

    // Into `into`, unless an entry of the same name is there: the one kept.
    static const Entry& put(const Table& into, const Entry& entry) {
      for (size_t cell = entry.hash & into.mask;; cell = (cell + 1) & into.mask) {
        const Entry* there = into.cells[cell].load(std::memory_order_acquire);
        if (there == nullptr &&
            into.cells[cell].compare_exchange_strong(there, &entry, std::memory_order_seq_cst)) {
          return entry;
        }
        if (there->hash == entry.hash && there->name == entry.name) return *there;
      }
    }

    // Replaces `current` with a table twice its size, unless another thread
    // has replaced it already.
    void grow(const Table* current, size_t atLeast = 0) {
      std::lock_guard<std::mutex> lock(mutex);
      if (table.load(std::memory_order_acquire) != current) return;
      size_t size = current == nullptr ? 16 : 2 * (current->mask + 1);
      while (2 * std::max(atLeast, entries.load(std::memory_order_relaxed)) > size) size *= 2;
      auto larger = std::make_unique<Table>(size);
      if (current != nullptr) {
        tables.back()->replaced.store(true, std::memory_order_seq_cst);
        for (size_t cell = 0; cell <= current->mask; ++cell) {
          const Entry* entry = current->cells[cell].load(std::memory_order_seq_cst);
          if (entry != nullptr) put(*larger, *entry);
        }
      }
      tables.push_back(std::move(larger));
      table.store(tables.back().get(), std::memory_order_release);
    }
  };

  static size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }
  // The shard by the top bits, so that a shard's table sees every value of
  // the low ones.
  static size_t shardIndex(size_t hash) { return hash >> (8 * sizeof(size_t) - kShardBits); }
  Shard shards_[kShards];
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_FOLDER_VERDICTS_H_
