#ifndef DEPCHECK_CHECK_MODEL_CACHE_H_
#define DEPCHECK_CHECK_MODEL_CACHE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/model_read.h"
#include "platform/file_system.h"

namespace depcheck {

// The verdicts on the names seen from one folder, which a cache that keeps
// its models holds for every check after the first.
class FolderVerdicts;

// The models read so far, shared by every check of a run and every thread:
// a model file is read once, however many names or checks reach it (by its
// resolved path, and by its identity for links and other paths to one file).
class ModelCache {
 public:
  // A cache that does not `keep` forgets each model's path once the names
  // waiting for it have it: for a single check, whose names are each
  // examined once. It knows a model by identity only while the check holds
  // it (see IdentityShard).
  explicit ModelCache(bool keep = true);
  ~ModelCache();
  ModelCache(const ModelCache&) = delete;
  ModelCache& operator=(const ModelCache&) = delete;
  using Read = std::function<std::shared_ptr<const ModelRead>()>;
  // The model that `resolved` names, got by `read` unless some thread has
  // got it or is getting it (then this one waits for it). When `read`
  // fails on another thread (out of memory, say), this one reads it again.
  std::shared_ptr<const ModelRead> get(const std::string& resolved, const Read& read);
  // The model read before with this identity, or null.
  std::shared_ptr<const ModelRead> known(const platform::FileIdentity& identity) const;
  // Keeps a model just read; returns it.
  std::shared_ptr<const ModelRead> remember(std::shared_ptr<const ModelRead> model);
  // Whether it keeps its models for the checks after the first.
  bool keeps() const { return keep_; }
  // How many model files were read (for tests that count them).
  int reads() const;
  // What names seen from `base` were found to be, for the checks of a run
  // that share a folder (the roots of an audit, a list of models): in one
  // run the same text from the same folder reaches the same file, so each
  // is looked up once. Null for a cache that does not keep its models.
  // `spellings`: verdicts that hold the names' spellings on disk.
  FolderVerdicts* verdictsFor(const std::string& base, bool spellings);
  // The names looked up through `verdictsFor` so far, each (folder, name)
  // once: about the distinct files the checks of the run have examined.
  int64_t verdictsKept();
  // Calls `visit` with every name looked up through `verdictsFor`, once for
  // each folder it was seen from (twice if checks asked with spellings and
  // without), and what was found: every name any check of the run has
  // examined. Not while a check runs. With `jobs` above 1, on up to that
  // many threads at once.
  using VerdictVisit = std::function<void(const std::string& base, std::string_view name,
                                          const platform::Found& found)>;
  void forEachVerdict(const VerdictVisit& visit, int jobs = 1);

 private:
  struct Pending {
    bool ready = false;
    bool failed = false;  // ready, with no model: whoever waited reads it again
    std::shared_ptr<const ModelRead> model;
  };
  // A read under way in a cache that does not keep its models, on the
  // stack of the thread reading: the names that reach its file meanwhile
  // wait for it there, and it waits for them to take the model before it
  // goes.
  struct Reading {
    const std::string* resolved;
    Pending pending;
    int waiting = 0;
  };
  // Models by resolved path, in shards with a lock each: every name of a
  // model that a check examines asks here, from any thread.
  struct PathShard {
    std::mutex mutex;
    std::condition_variable ready;
    std::unordered_map<std::string, std::shared_ptr<Pending>> byPath;  // with `keep_`
    // Without `keep_`: the reads under way, a few at most, which cost no
    // allocation a model.
    std::vector<Reading*> reading;
  };
  std::shared_ptr<const ModelRead> getUnkept(PathShard& shard, const std::string& resolved,
                                             const Read& read);
  static constexpr size_t kPathShards = 64;
  PathShard& shardOf(const std::string& resolved);
  std::unique_ptr<PathShard[]> byPath_;
  // Models by identity, the same way: every model read asks here twice.
  // A cache that keeps its models holds them here too; one that does not
  // knows them only while the check holds them, which then frees each one
  // once its names are merged: a big model's names would otherwise stay
  // beside the copies the check keeps. (A name that reaches a model freed
  // already by another path reads it again; its names are in the list by
  // then, and merging them again adds nothing.)
  struct IdentityCell {
    uint64_t device = 0;
    uint64_t file = 0;
    std::weak_ptr<const ModelRead> model;
    bool taken = false;
  };
  struct IdentityShard {
    std::mutex mutex;
    // One flat table, at most three quarters full, that allocates nothing
    // a model: the models no longer held are forgotten when it fills (a
    // chain of models would otherwise fill it with one entry a model read,
    // each keeping its model's memory), and it grows only with those held.
    std::vector<IdentityCell> cells;  // a power of two of them, or none
    size_t taken = 0;
    std::vector<std::shared_ptr<const ModelRead>> kept;  // with `keep_`
    // The cell of the identity, or the number of cells when none has it.
    size_t find(uint64_t device, uint64_t file) const;
    void add(const std::shared_ptr<const ModelRead>& model);
    void put(IdentityCell cell);  // into a free cell, there being room
  };
  static constexpr size_t kIdentityCellsAtLeast = 16;
  static constexpr size_t kIdentityShards = 64;
  IdentityShard& shardOf(const platform::FileIdentity& identity) const;
  std::unique_ptr<IdentityShard[]> byIdentity_;
  std::mutex mutex_;  // for verdicts_
  std::unordered_map<std::string, std::unique_ptr<FolderVerdicts>> verdicts_;
  std::atomic<int> reads_{0};
  bool keep_;
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_MODEL_CACHE_H_
