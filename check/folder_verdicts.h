#ifndef DEPCHECK_CHECK_FOLDER_VERDICTS_H_
#define DEPCHECK_CHECK_FOLDER_VERDICTS_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
// them in the same order), so a look-up takes no lock: an entry never
// changes or moves once made, and each shard's table of entries is only ever
// added to, or replaced by a larger copy while the old one stays readable.
// Only a new verdict takes its shard's lock.
class FolderVerdicts {
 public:
  explicit FolderVerdicts(std::atomic<int64_t>& kept) : kept_(kept) {}

  // The examination of `name` remembered, or null.
  const Examination* find(std::string_view name) const {
    const size_t hash = hashOf(name);
    return shards_[shardIndex(hash)].find(name, hash);
  }
  // Keeps `examination` as the verdict on `name`, unless another thread
  // kept one first; returns the one kept.
  const Examination* remember(std::string_view name, Examination&& examination) {
    const size_t hash = hashOf(name);
    Shard& shard = shards_[shardIndex(hash)];
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (const Examination* known = shard.find(name, hash)) return known;
    shard.entries.push_back(
        std::make_unique<Entry>(Entry{std::string(name), hash, std::move(examination)}));
    shard.add(shard.entries.back().get());
    ++kept_;
    return &shard.entries.back()->examination;
  }

  template <typename Visit>
  void forEach(Visit visit) {
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      for (const auto& entry : shard.entries) visit(entry->name, entry->examination.found);
    }
  }

 private:
  struct Entry {
    std::string name;
    size_t hash;
    Examination examination;
  };
  // Open addressing with linear probing: a cell, once set, keeps its entry,
  // so a reader that misses an entry added meanwhile only takes the long way.
  struct Table {
    explicit Table(size_t size) : mask(size - 1), cells(new std::atomic<const Entry*>[size]) {
      for (size_t i = 0; i < size; ++i) cells[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t mask;
    std::unique_ptr<std::atomic<const Entry*>[]> cells;
  };
  struct Shard {
    std::atomic<const Table*> table{nullptr};
    std::mutex mutex;  // for adding
    std::vector<std::unique_ptr<Entry>> entries;
    // Every table made, the last the current one: a reader may still be in
    // an older one.
    std::vector<std::unique_ptr<Table>> tables;

    const Examination* find(std::string_view name, size_t hash) const {
      const Table* current = table.load(std::memory_order_acquire);
      if (current == nullptr) return nullptr;
      for (size_t cell = hash & current->mask;; cell = (cell + 1) & current->mask) {
        const Entry* entry = current->cells[cell].load(std::memory_order_acquire);
        if (entry == nullptr) return nullptr;
        if (entry->hash == hash && entry->name == name) return &entry->examination;
      }
    }
    // With the lock, `entry` the last of `entries`. Tables are at most half
    // full.
    void add(const Entry* entry) {
      if (tables.empty() || 2 * entries.size() > tables.back()->mask + 1) {
        auto larger = std::make_unique<Table>(tables.empty() ? 16 : 2 * (tables.back()->mask + 1));
        for (const auto& kept : entries) put(*larger, kept.get());
        tables.push_back(std::move(larger));
        table.store(tables.back().get(), std::memory_order_release);
        return;
      }
      put(*tables.back(), entry);
    }
    static void put(Table& into, const Entry* entry) {
      size_t cell = entry->hash & into.mask;
      while (into.cells[cell].load(std::memory_order_relaxed) != nullptr) {
        cell = (cell + 1) & into.mask;
      }
      into.cells[cell].store(entry, std::memory_order_release);
    }
  };
  static size_t hashOf(std::string_view name) { return std::hash<std::string_view>()(name); }
  // The shard by the top bits, so that a shard's table sees every value of
  // the low ones.
  static size_t shardIndex(size_t hash) { return hash >> (8 * sizeof(size_t) - kShardBits); }
  static constexpr int kShardBits = 4;
  Shard shards_[size_t{1} << kShardBits];
  std::atomic<int64_t>& kept_;  // the cache's count, over every folder
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_FOLDER_VERDICTS_H_
