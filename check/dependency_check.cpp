#include "check/dependency_check.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/memory.h"
#include "platform/path_text.h"

namespace {

// What opening one name found.
struct Examination {
  platform::Found found;
  std::shared_ptr<const ModelRead> model;  // when it was read as a model
  int32_t output = -1;                     // the run's output it is (CheckSettings::outputAt)
};

// An examination made for this name alone, or one that the verdicts of its
// folder hold for every check of the run: that one is read where it is,
// never copied, as most names of a run of many checks are answered by it.
struct Examined {
  const Examination* shared = nullptr;  // never changes once made
  Examination own;
  const Examination& get() const { return shared != nullptr ? *shared : own; }
};

bool isModelName(const std::string& name) { return name.find(".vxm") != std::string::npos; }

// Opens `name` seen from `base`. A name containing ".vxm" is read as a model
// for its references; any other file is only tested for being there.
Examination examine(platform::FileSystem& files, ModelCache& models, const std::string& base,
                    const std::string& name, bool model, const CheckSettings& settings) {
  Examination result;
  platform::LookupOptions options;
  options.wantSpelling = settings.wantSpellings;
  // Opening a model tells whether it can be read.
  options.openedNext = model;
  result.found = files.testFile(base, name, options);
  const auto outputAt = [&] {
    if (!settings.outputAt || !result.found.exists) return;
    const ModelRead* read = result.model.get();
    result.output =
        settings.outputAt(result.found.resolved, result.found.link,
                          read != nullptr && read->identified ? &read->identity : nullptr);
  };
  if (!model || !result.found.exists) {
    outputAt();
    return result;
  }
  result.model = models.get(result.found.resolved, [&]() -> std::shared_ptr<const ModelRead> {
    platform::InputFile file;
    const platform::Found opened = files.openFile(base, name, platform::LookupOptions(), file);
    auto read = std::make_shared<ModelRead>();
    if (!opened.exists) {
      // Unreadable, or gone since it was looked at.
      read->unreadable = opened.absence;
      return read;
    }
    read->identified = file.identity(read->identity);
    // Another path to a file already read: a link, say.
    if (read->identified) {
      if (std::shared_ptr<const ModelRead> known = models.known(read->identity)) return known;
    }
    ModelStream stream(file);
    read->references = readModelReferences(stream);
    // Kept for every name and check that reaches the file, and only read.
    read->references.compact();
    read->damage = stream.damage();
    return models.remember(std::move(read));
  });
  if (!result.model || result.model->unreadable != platform::Absence::kNone) {
    result.found.exists = false;
    result.found.absence = result.model ? result.model->unreadable : platform::Absence::kNotFound;
    // A model that could not be read still names the file it reached.
    if (!result.model) result.found.resolved.clear();
    result.found.spelling.clear();
    result.found.clashes.clear();
    result.model = nullptr;
  }
  outputAt();
  return result;
}

// The input is named by its path as given. Inside a model, names are seen
// from the input's folder, where the same text may mean another file
// (art/ship.vxm naming art/ship.vxm is art/art/ship.vxm): then it must not
// find the input's entry. Without a folder part, or with an absolute path, it
// is the same file.
bool inputIsFindable(const std::string& modelPath) {
  const std::string fromStart = platform::pathString(platform::joinPath("", modelPath));
  const std::string fromItsFolder =
      platform::pathString(platform::joinPath(platform::directoryPart(modelPath), modelPath));
  return equalFolded(fromStart, fromItsFolder);
}

// Takes in what examining `slot` found, its verdict; the model read there,
// if any, to be merged. Nothing here touches the list's order: `entry` is
// the slot's, and its findings are in place.
const ModelRead* recordVerdict(Check& check, int32_t slot, NameEntry& entry, FileFindings& findings,
                               Examined& examined, bool keepResolved) {
  const Examination& examination = examined.get();
  const platform::Found& found = examination.found;
  if (examination.output >= 0 && check.outputFoundAt < 0) {
    check.outputFoundAt = slot;
    check.outputFound = examination.output;
  }
  entry.existence = found.exists ? Existence::kPresent : Existence::kMissing;
  entry.processed = 1;
  findings.absence = found.absence;
  if (examined.shared == nullptr) {
    findings.diskPath = std::move(examined.own.found.spelling);
    findings.clashes = std::move(examined.own.found.clashes);
    if (keepResolved && found.exists) findings.resolved = std::move(examined.own.found.resolved);
  } else {
    // Most of these are empty: copied only when they are not.
    if (!found.spelling.empty()) findings.diskPath = found.spelling;
    if (!found.clashes.empty()) findings.clashes = found.clashes;
    if (keepResolved && found.exists) findings.resolved = found.resolved;
  }
  ++check.examined;
  if (!examination.model) return nullptr;
  const ModelRead& model = *examination.model;
  findings.readAsModel = true;
  findings.damage = model.damage;
  ++check.modelsRead;
  findings.identified = model.identified;
  findings.identity = model.identity;
  return &model;
}

// Takes in what examining `slot` found: its verdict, and the names of a
// model, which join the list straight away, in the order found. A pass
// examines only the slots that were there when it began, so the list reads
// as if they had waited in a list of their own.
void record(Check& check, int32_t slot, Examined& examined, bool keepResolved) {
  FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  const ModelRead* model =
      recordVerdict(check, slot, *check.names.at(slot), findings, examined, keepResolved);
  if (model == nullptr) return;
  const int32_t depth = findings.depth + 1;
  check.names.mergeFrom(model->references);
  // The names new to the check were named here first. Each is made in
  // place: a copy of a prototype would copy its strings and lists too.
  while (check.findings.size() < static_cast<size_t>(check.names.count())) {
    FileFindings& named = check.findings.emplace_back();
    named.namedBy = slot;
    named.depth = depth;
  }
}

}  // namespace

HintList::HintList(const std::vector<Hint>& hints) {
  if (hints.empty()) return;
  auto names = std::make_shared<PackedStrings>();
  size_t size = 0;
  for (const Hint& hint : hints) size += hint.path.size();
  names->reserve(hints.size(), size);
  auto block = std::make_shared<Block>();
  block->items.reserve(hints.size());
  for (const Hint& hint : hints) {
    block->items.push_back(static_cast<uint32_t>(names->size()));
    names->add(hint.path);
  }
  block->tier = hints.front().tier;
  const auto ofAnotherTier = [&](const Hint& hint) { return hint.tier != block->tier; };
  if (std::any_of(hints.begin(), hints.end(), ofAnotherTier)) {
    for (const Hint& hint : hints) block->tiers.push_back(hint.tier);
  }
  block->names = std::move(names);
  block_ = std::move(block);
}

HintList::HintList(std::shared_ptr<const PackedStrings> names, std::string_view folder,
                   const std::vector<uint32_t>& chosen, HintTier tier) {
  if (chosen.empty()) return;
  auto block = std::make_shared<Block>();
  block->names = std::move(names);
  block->folder = folder;
  block->items = chosen;
  block->tier = tier;
  block_ = std::move(block);
}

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
  const Examination* find(const std::string& name) const {
    const size_t hash = hashOf(name);
    return shards_[shardIndex(hash)].find(name, hash);
  }
  // Keeps `examination` as the verdict on `name`, unless another thread
  // kept one first; returns the one kept.
  const Examination* remember(const std::string& name, Examination&& examination) {
    const size_t hash = hashOf(name);
    Shard& shard = shards_[shardIndex(hash)];
    std::lock_guard<std::mutex> lock(shard.mutex);
    if (const Examination* known = shard.find(name, hash)) return known;
    shard.entries.push_back(std::make_unique<Entry>(Entry{name, hash, std::move(examination)}));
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

    const Examination* find(const std::string& name, size_t hash) const {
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
  static size_t hashOf(const std::string& name) { return std::hash<std::string>()(name); }
  // The shard by the top bits, so that a shard's table sees every value of
  // the low ones.
  static size_t shardIndex(size_t hash) { return hash >> (8 * sizeof(size_t) - kShardBits); }
  static constexpr int kShardBits = 4;
  Shard shards_[size_t{1} << kShardBits];
  std::atomic<int64_t>& kept_;  // the cache's count, over every folder
};

namespace {

// `examine`, through the verdicts of the folder when there are some.
Examined examineOnce(platform::FileSystem& files, ModelCache& models, FolderVerdicts* verdicts,
                     const std::string& base, const std::string& name, bool model,
                     const CheckSettings& settings) {
  Examined examined;
  if (verdicts == nullptr) {
    examined.own = examine(files, models, base, name, model, settings);
    return examined;
  }
  examined.shared = verdicts->find(name);
  if (examined.shared == nullptr) {
    examined.shared = verdicts->remember(name, examine(files, models, base, name, model, settings));
  }
  return examined;
}

}  // namespace

ModelCache::ModelCache(bool keep)
    : byPath_(std::make_unique<PathShard[]>(kPathShards)),
      byIdentity_(std::make_unique<IdentityShard[]>(kIdentityShards)),
      keep_(keep) {}

ModelCache::~ModelCache() = default;

FolderVerdicts* ModelCache::verdictsFor(const std::string& base, bool spellings) {
  if (!keep_) return nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<FolderVerdicts>& verdicts = verdicts_[base + (spellings ? '\1' : '\0')];
  if (!verdicts) verdicts = std::make_unique<FolderVerdicts>(verdictsKept_);
  return verdicts.get();
}

int64_t ModelCache::verdictsKept() const { return verdictsKept_.load(); }

void ModelCache::forEachVerdict(const VerdictVisit& visit) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [key, verdicts] : verdicts_) {
    // The key is the folder and a byte for spellings or not.
    const std::string base = key.substr(0, key.size() - 1);
    verdicts->forEach(
        [&](const std::string& name, const platform::Found& found) { visit(base, name, found); });
  }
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
  return found == shard.byIdentity.end() ? nullptr : found->second;
}

std::shared_ptr<const ModelRead> ModelCache::remember(std::shared_ptr<const ModelRead> model) {
  ++reads_;
  if (!model->identified) return model;
  IdentityShard& shard = shardOf(model->identity);
  std::lock_guard<std::mutex> lock(shard.mutex);
  shard.byIdentity.emplace(std::make_pair(model->identity.device, model->identity.file), model);
  return model;
}

int ModelCache::reads() const { return reads_.load(); }

ChecksAhead::ChecksAhead(platform::FileSystem& files, ModelCache& models,
                         const std::vector<std::string>& modelPaths, const CheckSettings& settings,
                         Finish finish, size_t budget)
    : files_(files),
      models_(models),
      modelPaths_(modelPaths),
      settings_(settings),
      finish_(std::move(finish)),
      budget_(budget) {
  const size_t jobs = static_cast<size_t>(std::max(settings.jobs, 1));
  const size_t threads = std::min(jobs, modelPaths.size());
  // Jobs left over go to the threads inside each check: two big models at
  // -j 16 take eight each.
  settings_.jobs = static_cast<int>(std::max<size_t>(1, jobs / std::max<size_t>(threads, 1)));
  window_ = std::max<size_t>(4 * threads, 1);
  // A thread that finds the window full sleeps till the caller has taken
  // half of it: waking one for every check taken would cost the caller a
  // switch of threads for each, and it is the one thread that takes them.
  wakeEvery_ = std::max<size_t>(window_ / 2, 1);
  cells_ = std::make_unique<ResultCells<Done>>(window_);
  // Each check is made and let go of on a thread of its own: what one frees
  // would stay with that thread's heap, and what the heaps hold would grow
  // with the threads.
  platform::boundHeapsOfThreads();
  // As many as the system gives: the caller checks what no thread has taken.
  threads_.start(threads, [this] { work(); });
}

ChecksAhead::~ChecksAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [index, goOn] : pausedAt_) goOn->notify_one();
  }
  threads_.join();
}

namespace {

// What a check holds, as estimated, besides what its Finish keeps.
size_t bytesOf(const Check& check) {
  return static_cast<size_t>(check.names.count()) * ChecksAhead::kBytesPerName;
}

}  // namespace

void ChecksAhead::noteHeld() {
  const size_t now = held();
  size_t most = mostHeld_.load();
  while (now > most && !mostHeld_.compare_exchange_weak(most, now)) {
  }
}

// Whether the caller, waiting for a few checks in a row, should take the
// one it waits for now: the others may be waiting for the room it frees.
// With the lock.
bool ChecksAhead::callerMayGoOn() const {
  if (!waiting_ || !cells_->ready(waitingFor_)) return false;
  return readyFrom(waitingFor_) >= wanted_ || paused_.load() > 0 || starved_.load() > 0;
}

// Wakes the waiting check whose turn it is, if any, and, with room, the
// first that waits: one, so that room freed does not wake them all to find
// it taken. With the lock.
void ChecksAhead::wakePaused() {
  if (pausedAt_.empty()) return;
  const auto turn = pausedAt_.find(taken_.load());
  if (turn != pausedAt_.end()) turn->second->notify_one();
  if (held() <= budget_) pausedAt_.begin()->second->notify_one();
}

size_t ChecksAhead::keepWithinBudget(size_t index, int32_t examined, size_t counted) {
  // A few names at a time: the walk calls for every name.
  constexpr size_t kStep = 64 * kBytesPerName;
  const size_t now = static_cast<size_t>(examined) * kBytesPerName;
  if (now < counted + kStep) return counted;
  underWay_ += now - counted;
  noteHeld();
  if (index > taken_.load() && held() > budget_) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::condition_variable goOn;
    pausedAt_.emplace(index, &goOn);
    // Counted before the turn and the room are looked at again: the caller,
    // which frees room without the lock, then either sees it and wakes it,
    // or has freed the room already.
    ++paused_;
    if (callerMayGoOn()) doneReady_.notify_one();
    goOn.wait(lock, [&] { return stopping_ || index <= taken_.load() || held() <= budget_; });
    pausedAt_.erase(index);
    --paused_;
    if (paused_.load() == 0 && starved_.load() > 0 && held() < budget_) workReady_.notify_one();
  }
  return now;
}

ChecksAhead::Done ChecksAhead::checkAt(size_t index, bool ahead) {
  Done done;
  try {
    // A check the caller makes itself is the next it takes: nothing to hold back.
    ProgressCallback progress;
    if (ahead) {
      progress = [&](const CheckProgress& reached) {
        done.counted = keepWithinBudget(index, reached.examined, done.counted);
      };
    }
    done.check = runCheck(files_, models_, modelPaths_[index], settings_, progress);
    if (finish_) done.bytes = finish_(index, done.check);
  } catch (...) {
    done.failure = std::current_exception();
  }
  done.bytes += bytesOf(done.check);
  return done;
}

void ChecksAhead::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const auto inWindow = [&] {
      return claimed_ < modelPaths_.size() && claimed_ < taken_.load() + window_;
    };
    // The check the caller takes next always starts: the budget holds back
    // only those after it, and the checks waiting for room go on first.
    const auto room = [&] {
      return claimed_ == taken_.load() || (held() < budget_ && paused_.load() == 0);
    };
    bool go = false;
    while (!stopping_ && !go) {
      if (!inWindow()) {
        ++sleeping_;
        workReady_.wait(lock);
        --sleeping_;
        continue;
      }
      // Counted before the budget is looked at: the caller, which frees
      // room without the lock, then either sees the count and wakes this
      // thread, or has freed the room already.
      ++starved_;
      go = room();
      if (!go) {
        if (callerMayGoOn()) doneReady_.notify_one();
        workReady_.wait(lock);
      }
      --starved_;
    }
    if (stopping_) return;
    const size_t index = claimed_++;
    // The caller wakes one thread; each wakes the next while there is room.
    if ((sleeping_ > 0 || starved_.load() > 0) && inWindow() && room()) workReady_.notify_one();
    // A check claimed after one failed comes after it, where the run ends:
    // it is not made, and carries that failure.
    const std::exception_ptr failed = failure_;
    lock.unlock();
    Done done;
    if (failed) {
      done.failure = failed;
    } else {
      done = checkAt(index, true);
    }
    const std::exception_ptr failure = done.failure;
    const size_t counted = done.counted;
    const size_t bytes = done.bytes;
    heldDone_ += bytes;
    cells_->put(index, std::move(done));
    lock.lock();
    if (failure && !failure_) failure_ = failure;
    underWay_ -= counted;
    noteHeld();
    // What it gave back may be room for the others.
    wakePaused();
    if (starved_.load() > 0 && paused_.load() == 0 && held() < budget_) workReady_.notify_one();
    if (callerMayGoOn()) doneReady_.notify_one();
  }
}

// How many checks in a row from `index` on are done, up to `wanted_`.
size_t ChecksAhead::readyFrom(size_t index) const {
  size_t ready = 0;
  while (ready < wanted_ && cells_->ready(index + ready)) ++ready;
  return ready;
}

Check ChecksAhead::takeNext() {
  const size_t index = taken_.load(std::memory_order_relaxed);
  Done done;
  bool here = false;
  if (!cells_->ready(index)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (index >= claimed_) {
      // No thread has got to it (or none could be started): check it here.
      claimed_ = index + 1;
      here = true;
    } else {
      // Waking for every check would cost a switch of threads for each:
      // the caller is woken once a few in a row are done (as many as there
      // are threads, all within the window), or once the one it waits for
      // is done while others wait for room, and takes them one by one.
      waitingFor_ = index;
      wanted_ = std::min(std::max<size_t>(threads_.size(), 1), modelPaths_.size() - index);
      waiting_ = true;
      doneReady_.wait(lock, [&] { return callerMayGoOn(); });
      waiting_ = false;
    }
  }
  if (here) {
    done = checkAt(index, false);
  } else {
    done = std::move(cells_->at(index));
    cells_->at(index) = Done();
    cells_->release(index);
    heldDone_ -= done.bytes;
  }
  // The cell is free for the check a window on: a thread may claim it now.
  // (In full order with the counts read next, which the threads waiting for
  // room set before they look at this.)
  taken_.store(index + 1);
  const bool roomMade = paused_.load() > 0 || starved_.load() > 0;
  if (roomMade || ((index + 1) % wakeEvery_ == 0 && index + 1 < modelPaths_.size())) {
    // Under the lock, so that a thread about to sleep sees the new count
    // or is woken.
    std::lock_guard<std::mutex> lock(mutex_);
    workReady_.notify_one();
    if (roomMade) wakePaused();
  }
  if (done.failure) std::rethrow_exception(done.failure);
  return std::move(done.check);
}

std::shared_ptr<const ModelRead> readModelAt(platform::FileSystem& files, ModelCache& models,
                                             const std::string& base, const std::string& name) {
  return examine(files, models, base, name, true, CheckSettings()).model;
}

OutputFound outputFoundIn(const Check& check) {
  OutputFound found;
  if (check.outputFoundAt < 0) return found;
  found.output = check.outputFound;
  found.name = check.names.at(check.outputFoundAt)->name;
  found.model = check.findings[static_cast<size_t>(check.outputFoundAt)].readAsModel;
  return found;
}

bool isMissing(const NameEntry* entry) {
  return entry != nullptr && entry->existence == Existence::kMissing;
}

bool anyMissing(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (isMissing(check.names.at(slot))) return true;
  }
  return false;
}

// Examines names on worker threads ahead of the walk, which takes the
// results in slot order: each name is handed out once, in the order the
// walk found it, and the walk merges what came back exactly as a walk on one
// thread would. Workers stay at most kWindow slots ahead, so waiting results
// cannot pile up.
class Examiners {
 public:
  struct Work {
    int32_t slot;
    // The name in the check's list (or the input's leaf), which stays where
    // it is while the check lasts: not copied for each name.
    const std::string* name;
    bool model;
  };

  // The threads start when there is work for them: a small check, or a
  // chain of models, runs on the walk's own thread alone. They serve one
  // check after another.
  Examiners(platform::FileSystem& files, ModelCache& models, const CheckSettings& settings)
      : files_(files), models_(models), settings_(settings) {}

  // Starts a check whose names are seen from `base`. The check before has
  // taken every result, so nothing of it is left.
  void begin(const std::string& base, FolderVerdicts* verdicts) {
    std::lock_guard<std::mutex> lock(mutex_);
    base_ = base;
    verdicts_ = verdicts;
    taken_ = 0;
    resumeAt_ = std::numeric_limits<int32_t>::max();
    listedAhead_ = -1;
    queue_.clear();
    failure_ = nullptr;
    // Left by a check that failed half way, if any.
    if (results_) results_->clear();
  }
  ~Examiners() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    threads_.join();
  }

  void add(std::vector<Work>& work) {
    if (work.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t before = queue_.size();
    for (Work& item : work) queue_.push_back(std::move(item));
    work.clear();
    // The walk takes the next name itself when no worker has: waking workers
    // for a few names (a chain of models, one at a time) would only cost
    // hand-overs.
    if (queue_.size() < kWakeAt) return;
    startWorkers();
    // A worker is woken only when none is awake, and then once each time
    // the queue grows past another few batches, not for every model read:
    // each wake-up costs the walk a system call, and a worker that finds
    // more waiting wakes the next itself.
    if (idle_ == 0 || static_cast<size_t>(idle_) < workers_) return;
    if (before >= kWakeAt && before / kWakeAt == queue_.size() / kWakeAt) return;
    workReady_.notify_one();
  }

  // The examination of `slot`, once it is done; every slot before it has
  // been taken. A result that is ready is taken without the lock, and read
  // where it is, in its cell, until `release`.
  Examined& take(int32_t slot) {
    const auto at = static_cast<size_t>(slot);
    if (!results_ || !results_->ready(at)) {
      std::unique_lock<std::mutex> lock(mutex_);
      reached(slot);
      if (!queue_.empty() && queue_.front().slot == slot) {
        // No worker has got to it: the walk does it itself rather than wait
        // for one to wake (a chain of models is one name at a time).
        Work own = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        own_ = examineOnce(files_, models_, verdicts_, base_, *own.name, own.model, settings_);
        return own_;
      }
      while (!results_->ready(at)) {
        waiting_ = true;
        resultReady_.wait(lock);
        waiting_ = false;
      }
    } else if (at % (kWindow / 4) == 0) {
      // The walk takes results as fast as they come: the workers still
      // learn how far it got, so that the window does not hold them back.
      std::lock_guard<std::mutex> lock(mutex_);
      reached(slot);
    }
    Result& result = results_->at(at);
    if (result.failure) {
      const std::exception_ptr failure = std::move(result.failure);
      result = Result();
      release(slot);
      std::rethrow_exception(failure);
    }
    return result.examination;
  }
  // Ends the check, finished or failed: no worker holds one of its names
  // from now on, so they may go.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    queue_.clear();
    finishing_ = true;
    settled_.wait(lock, [&] { return busy_ == 0 && listingAhead_ == 0; });
    finishing_ = false;
  }

  // Done with what `take` gave for `slot`: its cell may take another result.
  // What the walk did not move out of it goes when a worker fills it again.
  void release(int32_t slot) {
    if (results_) results_->release(static_cast<size_t>(slot));
  }

 private:
  static constexpr int32_t kWindow = 4096;
  // Names a worker takes at once: fewer trips through the lock.
  static constexpr size_t kBatch = 16;
  static constexpr size_t kWakeAt = 32;
  struct Result {
    Examined examination;
    std::exception_ptr failure;  // out of memory, say: the walk's to report
  };

  bool canTake() const { return !queue_.empty() && queue_.front().slot < taken_ + kWindow; }
  // With the lock: the walk has got to `slot`. Workers held back by the
  // window are woken once it has moved on by half.
  void reached(int32_t slot) {
    taken_ = slot;
    if (slot < resumeAt_) return;
    resumeAt_ = std::numeric_limits<int32_t>::max();
    if (idle_ > 0) workReady_.notify_all();
  }

  void work() {
    std::vector<Work> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      batch.reserve(kBatch);  // nothing else a worker holds grows
    } catch (const std::bad_alloc&) {
      --workers_;  // out of memory already: the walk and the others go on
      return;
    }
    for (;;) {
      while (!stopping_ && !canTake()) {
        // Held back by the window: wake again once the walk has taken half
        // of it, not at every slot.
        if (!queue_.empty()) resumeAt_ = std::min(resumeAt_, queue_.front().slot - kWindow / 2);
        if (listAhead(lock)) continue;
        ++idle_;
        workReady_.wait(lock);
        --idle_;
      }
      if (stopping_) return;
      // The folders far ahead are listed before the workers get to them,
      // by a few workers while the others examine: otherwise each folder
      // of a big pass finds every worker waiting for the one listing it.
      if (listedAhead_ < queue_.front().slot + kListAheadSpan &&
          listingAhead_ < std::max<int>(1, static_cast<int>(workers_) / 4) && listAhead(lock)) {
        continue;
      }
      // Share the work out when there is little of it.
      const size_t share = std::max<size_t>(1, queue_.size() / workers_);
      while (canTake() && batch.size() < std::min(kBatch, share)) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      if (idle_ > 0 && queue_.size() >= kWakeAt && canTake()) workReady_.notify_one();
      ++busy_;
      // Names taken after a failure come after the name that failed, where
      // the check ends: they are not examined, and carry that failure
      // (which runs out of memory again, and only adds to the exceptions
      // the check holds, the first of which is all it reports).
      std::exception_ptr failure = failure_;
      lock.unlock();
      for (Work& next : batch) {
        Result result;
        if (failure) {
          result.failure = failure;
        } else {
          try {
            result.examination =
                examineOnce(files_, models_, verdicts_, base_, *next.name, next.model, settings_);
            // Freed here rather than on the walk's thread, where freeing what
            // this thread allocated would wait for this thread's heap.
            if (!settings_.keepResolved) std::string().swap(result.examination.own.found.resolved);
          } catch (...) {
            result.failure = failure = std::current_exception();
          }
        }
        // The walk may take it at once, without the lock.
        results_->put(static_cast<size_t>(next.slot), std::move(result));
      }
      batch.clear();
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (--busy_ == 0 && finishing_ && listingAhead_ == 0) settled_.notify_all();
      if (waiting_) resultReady_.notify_one();
    }
  }

  // With the lock, held back by the window: lists the folders of the names
  // beyond it, which the walk will get to, on a few workers at a time.
  // Otherwise the first name of a big folder finds every worker waiting for
  // one thread to list it. False when there is nothing left to list, or
  // enough workers list already.
  bool listAhead(std::unique_lock<std::mutex>& lock) {
    if (listingAhead_ >= kListersAhead || finishing_ || queue_.empty() ||
        queue_.back().slot <= listedAhead_) {
      return false;
    }
    const auto from =
        std::upper_bound(queue_.begin(), queue_.end(), listedAhead_,
                         [](int32_t slot, const Work& item) { return slot < item.slot; });
    std::vector<const std::string*> names;
    std::string base;
    try {
      names.reserve(kListAheadAtOnce);
      base = base_;
    } catch (const std::bad_alloc&) {
      return false;  // then nothing is listed ahead
    }
    for (auto item = from; item != queue_.end() && names.size() < kListAheadAtOnce; ++item) {
      names.push_back(item->name);
      listedAhead_ = item->slot;
    }
    ++listingAhead_;
    lock.unlock();
    try {
      // The folders of these names (as written, by hash: two that share one
      // leave the second to its look-up): most names share one with many.
      std::unordered_set<size_t> listedFolders;
      for (const std::string* name : names) {
        const std::string_view folder(name->data(),
                                      name->size() - platform::leafPart(*name).size());
        if (listedFolders.insert(std::hash<std::string_view>()(folder)).second) {
          files_.listAhead(base, *name);
        }
      }
    } catch (...) {
      // Out of memory, say: listing ahead only saves time, and the look-ups
      // list what they need.
    }
    lock.lock();
    --listingAhead_;
    if (finishing_ && busy_ == 0 && listingAhead_ == 0) settled_.notify_all();
    return true;
  }
  static constexpr size_t kListAheadAtOnce = 256;
  // How far ahead of the names being examined folders are listed.
  static constexpr int32_t kListAheadSpan = 4 * kWindow;
  static constexpr int kListersAhead = 4;
  int listingAhead_ = 0;      // workers listing ahead
  int32_t listedAhead_ = -1;  // the last slot whose folder they took

  platform::FileSystem& files_;
  ModelCache& models_;
  std::string base_;                    // changed by `begin` only while no worker is busy
  FolderVerdicts* verdicts_ = nullptr;  // the same
  const CheckSettings settings_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable resultReady_;
  std::deque<Work> queue_;
  // The results by slot: slots that may wait for the walk at once are fewer
  // than kWindow apart. Made by the walk's thread before it starts the first
  // worker.
  std::unique_ptr<ResultCells<Result>> results_;
  Examined own_;  // what the walk examined itself, the walk's own
  int32_t taken_ = 0;
  int32_t resumeAt_ = std::numeric_limits<int32_t>::max();
  int busy_ = 0;                // workers examining names they took
  std::exception_ptr failure_;  // the first a worker met in this check
  bool finishing_ = false;
  std::condition_variable settled_;  // for `finish`: no worker holds a name
  int idle_ = 0;
  bool waiting_ = false;
  bool stopping_ = false;
  ThreadGroup threads_;  // the walk's thread alone changes it
  size_t workers_ = 0;   // threads working, under the lock

  // With the lock: up to `jobs` threads, one for each batch of waiting work.
  void startWorkers() {
    const size_t wanted = std::min(static_cast<size_t>(settings_.jobs), queue_.size() / kBatch + 1);
    if (!results_ && threads_.size() < wanted) {
      results_ = std::make_unique<ResultCells<Result>>(static_cast<size_t>(kWindow));
    }
    while (!failedToStart_ && threads_.size() < wanted) {
      // Counted first: a worker shares the queue out by the count.
      ++workers_;
      if (!threads_.start([this] { work(); })) {
        --workers_;
        failedToStart_ = true;  // no more threads to be had: those there do the work
      }
    }
  }
  bool failedToStart_ = false;
};

// The list of a check with workers grows apart from the walk: the names of
// the models read are merged into it, in slot order, by whichever thread
// holds the merge (a thread of its own when many models wait, as in a wide
// tree; the walk itself when it needs the next name and no one merges, as
// in a chain of models, which then costs no hand-over). The walk takes in
// the verdicts meanwhile, and learns of the slots made through a feed, so
// that only the merge touches the list's index and slots. Every name is
// handed to the workers before the walk learns of it.
class MergeAhead {
 public:
  // A slot as the walk needs it.
  struct Named {
    NameEntry* entry;  // null for an empty slot
    int32_t namedBy;
    int32_t depth;
  };

  MergeAhead(Check& check, Examiners& examiners) : check_(check), examiners_(examiners) {}
  ~MergeAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  MergeAhead(const MergeAhead&) = delete;
  MergeAhead& operator=(const MergeAhead&) = delete;

  // The walk: the names of `model`, read at `slot` of `depth`, are to be
  // merged after those asked for before.
  void request(int32_t slot, int32_t depth, std::shared_ptr<const ModelRead> model) {
    asked_.push_back(Request{slot, depth, std::move(model)});
    if (asked_.size() < kRequestsAtOnce) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handOverRequests();
      if (merging_ || failure_) return;
      if (thread_.size() > 0 || noThread_) {
        if (mergerIdle_) wake_.notify_one();
        return;
      }
    }
    // Made without the lock, which the thread takes first.
    if (!thread_.start([this] { work(); })) noThread_ = true;  // the walk merges it all itself
  }

  // The walk: the next slots made, in `feed`; false once every model asked
  // for is merged and the walk has had every slot.
  bool next(std::vector<Named>& feed) {
    feed.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    handOverRequests();
    while (ready_.empty()) {
      if (failure_) std::rethrow_exception(failure_);
      if (!requests_.empty() && !merging_) {
        mergeHere(lock);
        continue;
      }
      if (requests_.empty() && !merging_) return false;
      walkWaiting_ = true;
      walkReady_.wait(lock);
      walkWaiting_ = false;
    }
    feed.swap(ready_);
    return true;
  }

 private:
  struct Request {
    int32_t slot;
    int32_t depth;
    std::shared_ptr<const ModelRead> model;
  };
  // Models the walk asks for before it hands them over, and most a merge
  // takes at once: the walk gets the slots of a few at a time.
  static constexpr size_t kRequestsAtOnce = 8;
  static constexpr size_t kMergeAtOnce = 64;
  // Slots made before they are handed to the workers and the walk.
  static constexpr size_t kPublishAt = 256;

  // With the lock.
  void handOverRequests() {
    for (Request& request : asked_) requests_.push_back(std::move(request));
    asked_.clear();
  }

  // With the lock, which it lets go of while it merges: the merge is this
  // thread's until it is done.
  void mergeHere(std::unique_lock<std::mutex>& lock) {
    merging_ = true;
    std::exception_ptr failure;
    try {
      const auto end =
          requests_.begin() + static_cast<ptrdiff_t>(std::min(kMergeAtOnce, requests_.size()));
      taken_.assign(std::make_move_iterator(requests_.begin()), std::make_move_iterator(end));
      requests_.erase(requests_.begin(), end);
      lock.unlock();
      merge();
    } catch (...) {
      // Out of memory, say: the walk's to report.
      failure = std::current_exception();
    }
    if (!lock.owns_lock()) lock.lock();
    if (failure) failure_ = failure;
    merging_ = false;
    // A merge that made no slot may still be the last the walk waits for.
    if (walkWaiting_) walkReady_.notify_one();
  }

  // The requests taken: their names join the list, and the new slots go to
  // the workers, then to the walk.
  void merge() {
    for (Request& request : taken_) {
      const int32_t before = check_.names.count();
      check_.names.mergeFrom(request.model->references);
      for (int32_t slot = before; slot < check_.names.count(); ++slot) {
        NameEntry* entry = check_.names.at(slot);
        made_.push_back(Named{entry, request.slot, request.depth + 1});
        if (entry != nullptr) work_.push_back({slot, &entry->name, isModelName(entry->name)});
      }
      request.model.reset();
      if (made_.size() >= kPublishAt) publish();
    }
    taken_.clear();
    publish();
  }

  void publish() {
    if (made_.empty()) return;
    examiners_.add(work_);
    std::lock_guard<std::mutex> lock(mutex_);
    ready_.insert(ready_.end(), made_.begin(), made_.end());
    made_.clear();
    if (walkWaiting_) walkReady_.notify_one();
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      mergerIdle_ = true;
      wake_.wait(lock, [&] { return stopping_ || (!requests_.empty() && !merging_ && !failure_); });
      mergerIdle_ = false;
      if (stopping_) return;
      mergeHere(lock);
    }
  }

  Check& check_;
  Examiners& examiners_;
  std::vector<Request> asked_;  // the walk's, not handed over yet
  std::mutex mutex_;
  std::condition_variable wake_;       // for the thread: requests
  std::condition_variable walkReady_;  // for the walk: slots made, or the end
  std::deque<Request> requests_;
  std::vector<Named> ready_;  // slots made, for the walk
  bool merging_ = false;      // some thread holds the merge
  bool walkWaiting_ = false;
  bool mergerIdle_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  // The walk's alone.
  ThreadGroup thread_;     // one thread, or none
  bool noThread_ = false;  // none could be made
  // The merge's own, for whoever holds it.
  std::vector<Request> taken_;
  std::vector<Named> made_;
  std::vector<Examiners::Work> work_;
};

namespace {

// The walk of a check with workers: the verdicts are taken in here, in slot
// order, while the list grows apart (see MergeAhead). A slot's pass is its
// depth and one, as the list holds the names of each pass after those of
// the pass before.
void walkWithMergeAhead(Check& check, Examiners& examiners, const CheckSettings& settings,
                        const ProgressCallback& progress, const std::string& inputName,
                        const std::function<void(const std::string&)>& noteMissing) {
  MergeAhead merge(check, examiners);
  std::vector<MergeAhead::Named> feed{{check.names.at(0), -1, 0}};
  int32_t slot = 0;
  do {
    for (const MergeAhead::Named& named : feed) {
      const int32_t at = slot++;
      if (at > 0) {
        FileFindings& made = check.findings.emplace_back();
        made.namedBy = named.namedBy;
        made.depth = named.depth;
      }
      check.passes = std::max(check.passes, named.depth + 1);
      if (named.entry == nullptr) continue;
      Examined& examination = examiners.take(at);
      FileFindings& findings = check.findings[static_cast<size_t>(at)];
      if (recordVerdict(check, at, *named.entry, findings, examination, settings.keepResolved)) {
        merge.request(at, named.depth, examination.get().model);
      }
      examiners.release(at);
      if (named.entry->existence == Existence::kMissing) {
        noteMissing(at == 0 ? inputName : named.entry->name);
      }
      if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
    }
  } while (merge.next(feed));
}

}  // namespace

CheckWorkers::CheckWorkers(platform::FileSystem& files, ModelCache& models,
                           const CheckSettings& settings)
    : examiners_(std::make_unique<Examiners>(files, models, settings)) {}

CheckWorkers::~CheckWorkers() = default;

int defaultJobs() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hardware, 1u, 16u));
}

Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress) {
  ModelCache models;
  return runCheck(files, models, modelPath, settings, progress);
}

Check runCheck(platform::FileSystem& files, ModelCache& models, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress,
               CheckWorkers* workers) {
  Check check;
  check.input = modelPath;
  if (inputIsFindable(modelPath)) {
    check.names.addName(modelPath);
  } else {
    check.names.addUnfindable(modelPath);
  }
  check.findings.resize(static_cast<size_t>(check.names.count()));
  const std::string base = platform::directoryPart(modelPath);
  const std::string inputName(platform::leafPart(modelPath));
  const auto nameOf = [&](int32_t slot) -> const std::string& {
    return slot == 0 ? inputName : check.names.at(slot)->name;
  };

  std::unique_ptr<Examiners> own;
  Examiners* examiners = workers != nullptr ? workers->examiners_.get() : nullptr;
  if (examiners == nullptr && settings.jobs > 1) {
    own = std::make_unique<Examiners>(files, models, settings);
    examiners = own.get();
  }
  FolderVerdicts* verdicts = models.verdictsFor(base, settings.wantSpellings);
  if (examiners != nullptr) examiners->begin(base, verdicts);
  // Before the check's names go, whether it ends or fails.
  struct Finish {
    Examiners* examiners;
    ~Finish() {
      if (examiners != nullptr) examiners->finish();
    }
  } finish{examiners};
  if (examiners != nullptr && check.names.at(0) != nullptr) {
    std::vector<Examiners::Work> work{{0, &inputName, isModelName(check.names.at(0)->name)}};
    examiners->add(work);
  }

  // Missing files are told a few at a time: each call costs the walk, whose
  // thread does the work no other thread can.
  constexpr size_t kMissingAtOnce = 64;
  std::vector<const std::string*> missingSoFar;
  const auto tellMissing = [&] {
    if (missingSoFar.empty()) return;
    settings.missingFound(modelPath, missingSoFar);
    missingSoFar.clear();
  };
  const auto noteMissing = [&](const std::string& name) {
    if (!settings.missingFound) return;
    missingSoFar.push_back(&name);
    if (missingSoFar.size() == kMissingAtOnce) tellMissing();
  };

  if (examiners != nullptr) {
    walkWithMergeAhead(check, *examiners, settings, progress, inputName, noteMissing);
  } else {
    int32_t passEnd = 0;  // the slot at which the current pass ends
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      if (slot == passEnd) {
        passEnd = check.names.count();
        ++check.passes;
      }
      NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      Examined examined = examineOnce(files, models, verdicts, base, nameOf(slot),
                                      isModelName(entry->name), settings);
      record(check, slot, examined, settings.keepResolved);
      if (entry->existence == Existence::kMissing) noteMissing(nameOf(slot));
      if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
    }
  }
  tellMissing();
  return check;
}
