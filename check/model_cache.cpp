/*
 * Lets threads share model reads: those asking `get` for one path at the same time wait for a
 * single read, which runs without the shard's lock. `known` finds a model by identity once
 * `remember` has put it in. With `keep_`, paths, models and folder verdicts last as long as the
 * cache; without it, a path is listed only during its read and models are held weakly.
 */
#include "check/model_cache.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/in_parallel.h"
#include "check/folder_verdicts.h"

namespace depcheck {

ModelCache::ModelCache(bool keep)
    : byPath_(std::make_unique<PathShard[]>(kPathShards)),
      byIdentity_(std::make_unique<IdentityShard[]>(kIdentityShards)),
      keep_(keep) {}

ModelCache::~ModelCache() = default;

FolderVerdicts* ModelCache::verdictsFor(const std::string& base, bool spellings) {
  if (!keep_) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  // The last byte keeps the two kinds of verdicts on one folder apart; `forEachVerdict` cuts it
  // off again.
  std::unique_ptr<FolderVerdicts>& verdicts = verdicts_[base + (spellings ? '\1' : '\0')];
  if (!verdicts) verdicts = std::make_unique<FolderVerdicts>();
  // Usable after the lock is gone: entries are not erased, and a rehash of the map moves no
  // FolderVerdicts.
  return verdicts.get();
}

int64_t ModelCache::verdictsKept() {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t kept = 0;
  for (const auto& [key, verdicts] : verdicts_) kept += verdicts->size();
  return kept;
}

void ModelCache::forEachVerdict(const VerdictVisit& visit, int jobs) {
  // The key is the folder and a byte for spellings or not. A folder's
  // verdicts stay where they are: the lock is only for finding them.
  std::vector<std::pair<std::string, const FolderVerdicts*>> folders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, verdicts] : verdicts_)
      folders.emplace_back(key.substr(0, key.size() - 1), verdicts.get());
  }
  constexpr size_t kShards = FolderVerdicts::kShards;
  // Each item is one shard of one folder: item kShards is shard 0 of the second folder.
  runInParallel(folders.size() * kShards, jobs, [&](size_t i) {
    const std::string& base = folders[i / kShards].first;
    folders[i / kShards].second->forEachIn(
        i % kShards,
        [&](std::string_view name, const platform::Found& found) { visit(base, name, found); });
  });
}

ModelCache::PathShard& ModelCache::shardOf(const std::string& resolved) {
  return byPath_[std::hash<std::string>()(resolved) % kPathShards];
}

std::shared_ptr<const ModelRead> ModelCache::get(const std::string& resolved, const Read& read) {
  PathShard& shard = shardOf(resolved);
  if (!keep_) return getUnkept(shard, resolved, read);
  std::unique_lock<std::mutex> lock(shard.mutex);
  // Looks again after a failed read, since another waiter may have put in its own entry by then.
  for (;;) {
    auto found = shard.byPath.find(resolved);
    if (found == shard.byPath.end()) break;
    // A copy, because a failing reader erases the map's entry while this thread still waits on it.
    const std::shared_ptr<Pending> pending = found->second;
    shard.ready.wait(lock, [&] { return pending->ready; });
    // A read that failed on another thread is no model: read it here.
    if (!pending->failed) return pending->model;
  }
  const auto pending = std::make_shared<Pending>();
  shard.byPath.emplace(resolved, pending);
  lock.unlock();
  std::shared_ptr<const ModelRead> model;
  try {
    model = read();
  } catch (...) {
    lock.lock();
    shard.byPath.erase(resolved);
    pending->failed = true;
    pending->ready = true;
    shard.ready.notify_all();
    throw;
  }
  lock.lock();
  pending->model = model;
  pending->ready = true;
  shard.ready.notify_all();
  return model;
}

std::shared_ptr<const ModelRead> ModelCache::getUnkept(PathShard& shard,
                                                       const std::string& resolved,
                                                       const Read& read) {
  std::unique_lock<std::mutex> lock(shard.mutex);
  for (;;) {
    const auto found = std::find_if(shard.reading.begin(), shard.reading.end(),
                                    [&](const Reading* at) { return *at->resolved == resolved; });
    if (found == shard.reading.end()) break;
    Reading& other = **found;
    // Counted under the lock: the reader does not leave its stack frame, where `other` lives,
    // until this is back to 0.
    ++other.waiting;
    shard.ready.wait(lock, [&] { return other.pending.ready; });
    const bool failed = other.pending.failed;
    std::shared_ptr<const ModelRead> model = other.pending.model;
    if (--other.waiting == 0) shard.ready.notify_all();
    // A read that failed on another thread is no model: read it here.
    if (!failed) return model;
  }
  Reading mine{&resolved, Pending(), 0};
  shard.reading.push_back(&mine);
  lock.unlock();
  // The read is done, or failed: those waiting for it take what it gave
  // before it goes.
  const auto done = [&](bool failed) {
    lock.lock();
    // Unlisted before the wait below, so that a name arriving later starts its own read and the
    // count can only fall.
    shard.reading.erase(std::find(shard.reading.begin(), shard.reading.end(), &mine));
    mine.pending.failed = failed;
    mine.pending.ready = true;
    shard.ready.notify_all();
    shard.ready.wait(lock, [&] { return mine.waiting == 0; });
  };
  try {
    // Written without the lock, as waiters look at the model only after `ready`, which is set
    // under it.
    mine.pending.model = read();
  } catch (...) {
    done(true);
    throw;
  }
  done(false);
  return std::move(mine.pending.model);
}

ModelCache::IdentityShard& ModelCache::shardOf(const platform::FileIdentity& identity) const {
  // File 100 on device 1 gives 3101 % 64, shard 29.
  return byIdentity_[(identity.file * 31 + identity.device) % kIdentityShards];
}

namespace {

size_t cellOf(uint64_t device, uint64_t file, size_t mask) {
  // The shard took the low bits of another mix: the high bits of this one.
  return static_cast<size_t>((file * 0x9e3779b97f4a7c15ull ^ device) >> 32) & mask;
}

}  // namespace

// Probes cell by cell, wrapping at the end, until the identity or a free cell turns up. `add`
// leaves at least a quarter of the table free, so the search ends; a cell whose model is gone
// stays taken, so it cuts no chain short.
size_t ModelCache::IdentityShard::find(uint64_t device, uint64_t file) const {
  if (cells.empty()) return 0;
  const size_t mask = cells.size() - 1;
  for (size_t cell = cellOf(device, file, mask);; cell = (cell + 1) & mask) {
    const IdentityCell& at = cells[cell];
    if (!at.taken) return cells.size();
    if (at.device == device && at.file == file) return cell;
  }
}

void ModelCache::IdentityShard::add(const std::shared_ptr<const ModelRead>& model) {
  const uint64_t device = model->identity.device;
  const uint64_t file = model->identity.file;
  if (const size_t known = find(device, file); known < cells.size()) {
    // The first read of the file, while it is held.
    if (cells[known].model.expired()) cells[known].model = model;
    return;
  }
  // With 16 cells the 13th identity gets here (52 > 48), and so does the first of all, with no
  // cells (4 > 0).
  if ((taken + 1) * 4 > cells.size() * 3) {
    // Three quarters full: the models still held move to a table of twice
    // their number at least, the others are forgotten; a quarter of it at
    // least is taken before the next move.
    std::vector<IdentityCell> old;
    old.swap(cells);
    size_t held = 0;
    for (const IdentityCell& at : old) held += at.taken && !at.model.expired() ? 1 : 0;
    // 12 held give 32 cells, 5 held give 16. A model let go after the count only leaves more room.
    size_t size = kIdentityCellsAtLeast;
    while (size < 2 * (held + 1)) size *= 2;
    cells.resize(size);
    taken = 0;
    for (IdentityCell& at : old) {
      // Placed anew, since its cell depends on the table's size.
      if (at.taken && !at.model.expired()) put(std::move(at));
    }
  }
  put(IdentityCell{device, file, model, true});
}

// The identity must not be in the table yet, as this does not look for it; without a free cell the
// loop would not end.
void ModelCache::IdentityShard::put(IdentityCell cell) {
  const size_t mask = cells.size() - 1;
  size_t at = cellOf(cell.device, cell.file, mask);
  while (cells[at].taken) at = (at + 1) & mask;
  cells[at] = std::move(cell);
  ++taken;
}

std::shared_ptr<const ModelRead> ModelCache::known(const platform::FileIdentity& identity) const {
  IdentityShard& shard = shardOf(identity);
  std::lock_guard<std::mutex> lock(shard.mutex);
  const size_t found = shard.find(identity.device, identity.file);
  return found < shard.cells.size() ? shard.cells[found].model.lock() : nullptr;
}

std::shared_ptr<const ModelRead> ModelCache::remember(std::shared_ptr<const ModelRead> model) {
  ++reads_;
  if (!model->identified) return model;
  IdentityShard& shard = shardOf(model->identity);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.add(model);
  // The table's reference is weak: this one keeps the model from expiring.
  if (keep_) shard.kept.push_back(model);
  return model;
}

int ModelCache::reads() const { return reads_.load(); }

}  // namespace depcheck
