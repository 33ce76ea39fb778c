#include "check/model_cache.h"

#include <algorithm>
#include <iterator>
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
  std::unique_ptr<FolderVerdicts>& verdicts = verdicts_[base + (spellings ? '\1' : '\0')];
  if (!verdicts) verdicts = std::make_unique<FolderVerdicts>();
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
  std::unique_lock<std::mutex> lock(shard.mutex);
  for (;;) {
    auto found = shard.byPath.find(resolved);
    if (found == shard.byPath.end()) break;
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
  if (!keep_) shard.byPath.erase(resolved);
  return model;
}

ModelCache::IdentityShard& ModelCache::shardOf(const platform::FileIdentity& identity) const {
  return byIdentity_[(identity.file * 31 + identity.device) % kIdentityShards];
}

std::shared_ptr<const ModelRead> ModelCache::known(const platform::FileIdentity& identity) const {
  IdentityShard& shard = shardOf(identity);
  std::lock_guard<std::mutex> lock(shard.mutex);
  auto found = shard.byIdentity.find({identity.device, identity.file});
  return found == shard.byIdentity.end() ? nullptr : found->second.lock();
}

std::shared_ptr<const ModelRead> ModelCache::remember(std::shared_ptr<const ModelRead> model) {
  ++reads_;
  if (!model->identified) return model;
  IdentityShard& shard = shardOf(model->identity);
  std::lock_guard<std::mutex> lock(shard.mutex);
  std::weak_ptr<const ModelRead>& known =
      shard.byIdentity[std::make_pair(model->identity.device, model->identity.file)];
  if (known.expired()) known = model;  // the first read of the file, while it is held
  if (keep_) {
    shard.kept.push_back(model);
  } else if (shard.byIdentity.size() >= shard.forgetAt) {
    for (auto entry = shard.byIdentity.begin(); entry != shard.byIdentity.end();) {
      entry = entry->second.expired() ? shard.byIdentity.erase(entry) : std::next(entry);
    }
    shard.forgetAt = std::max(kForgetAtLeast, 2 * shard.byIdentity.size());
  }
  return model;
}

int ModelCache::reads() const { return reads_.load(); }

}  // namespace depcheck
