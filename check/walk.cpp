#include "check/walk.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result_cells.h"
#include "base/thread_group.h"
#include "check/examine.h"
#include "check/folder_verdicts.h"
#include "check/look_up_pace.h"
#include "platform/path_text.h"

namespace depcheck {

namespace {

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
  // Most of these are empty: the findings' rare part is made only for
  // those that are not.
  const bool owned = examined.shared == nullptr;
  if (!found.spelling.empty()) {
    findings.rare().diskPath =
        owned ? std::move(examined.own.found.spelling) : std::string(found.spelling);
  }
  if (!found.clashes.empty()) {
    findings.rare().clashes =
        owned ? std::move(examined.own.found.clashes) : std::vector<std::string>(found.clashes);
  }
  if (keepResolved && found.exists && !found.resolved.empty()) {
    const auto at = static_cast<size_t>(slot);
    if (check.resolved.size() <= at) check.resolved.resize(at + 1);
    check.resolved[at] = check.resolvedTexts.keep(found.resolved);
  }
  ++check.examined;
  if (!examination.model) return nullptr;
  const ModelRead& model = *examination.model;
  findings.readAsModel = true;
  ++check.modelsRead;
  if (model.damage.kind != DamageKind::kNone || model.identified ||
      model.identity != platform::FileIdentity()) {
    FileFindings::Rare& rare = findings.rare();
    rare.damage = model.damage;
    rare.identified = model.identified;
    rare.identity = model.identity;
  }
  return &model;
}

// With the spots of names asked for: where each name that `model` brought
// into the check (the slots from `before` on) stands in it. The names of a
// model join the list in the order it holds them, each new one once, so the
// new slots follow the model's own slots in order.
void takeSpots(Check& check, int32_t before, const ModelRead& model) {
  check.spots.resize(static_cast<size_t>(check.names.count()));
  if (model.spots.size() != static_cast<size_t>(model.references.count())) return;
  int32_t from = 0;
  for (int32_t slot = before; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    for (int32_t at = from; at < model.references.count(); ++at) {
      const NameEntry* reference = model.references.at(at);
      if (reference == nullptr || reference->name != entry->name) continue;
      check.spots[static_cast<size_t>(slot)] = model.spots[static_cast<size_t>(at)];
      from = at + 1;
      break;
    }
  }
}

// Takes in what examining `slot` found: its verdict, and the names of a
// model, which join the list straight away, in the order found. A pass
// examines only the slots that were there when it began, so the list reads
// as if they had waited in a list of their own.
void record(Check& check, int32_t slot, Examined& examined, const CheckSettings& settings) {
  FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  const ModelRead* model =
      recordVerdict(check, slot, *check.names.at(slot), findings, examined, settings.keepResolved);
  if (model == nullptr) return;
  const int32_t depth = findings.depth + 1;
  const int32_t before = check.names.count();
  check.names.mergeFrom(model->references);
  if (settings.keepNameSpots) takeSpots(check, before, *model);
  // The names new to the check were named here first. Each is made in
  // place: a copy of a prototype would copy its strings and lists too.
  while (check.findings.size() < static_cast<size_t>(check.names.count())) {
    FileFindings& named = check.findings.emplace_back();
    named.namedBy = slot;
    named.depth = depth;
  }
}

}  // namespace

// The names waiting for the workers, in slot order: taken from the front,
// added at the back, in one block that the items taken are dropped from
// once they are half of it. Unlike a deque, it allocates nothing a name
// (each piece of a deque, made by the merge's thread and freed by a
// worker's, costs both a trip through the heap's lock), and keeps its room
// from one check to the next.
template <typename T>
class WorkQueue {
 public:
  using Iterator = typename std::vector<T>::const_iterator;
  bool empty() const { return head_ == items_.size(); }
  size_t size() const { return items_.size() - head_; }
  const T& front() const { return items_[head_]; }
  const T& back() const { return items_.back(); }
  Iterator begin() const { return items_.begin() + static_cast<ptrdiff_t>(head_); }
  Iterator end() const { return items_.end(); }
  void push_back(const T& item) {
    if (items_.size() == items_.capacity() && head_ >= items_.size() / 2) dropTaken();
    items_.push_back(item);
  }
  // Room for `count` items in all, made at once rather than by doubling.
  void reserve(size_t count) {
    if (count <= items_.capacity() - head_) return;
    dropTaken();
    items_.reserve(count);
  }
  void pop_front() {
    if (++head_ == items_.size()) clear();
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  void dropTaken() {
    items_.erase(items_.begin(), items_.begin() + static_cast<ptrdiff_t>(head_));
    head_ = 0;
  }
  std::vector<T> items_;
  size_t head_ = 0;  // the front's
};

// How many names ahead of a look-up the memory of the look-ups to come is
// asked for: their folder's index first, then, a little later, its entry.
constexpr int32_t kPrefetchCells = 16;
constexpr int32_t kPrefetchEntries = 8;

// Examines names on worker threads ahead of the walk, which takes the
// results in slot order: each name is handed out once, in the order the
// walk found it, and the walk merges what came back exactly as a walk on one
// thread would. Workers stay at most kWindow slots ahead, so waiting results
// cannot pile up.
class ExaminerThreads {
 public:
  struct Work {
    int32_t slot;
    // The name in the check's list (or the input's leaf), which stays where
    // it is while the check lasts: not copied for each name.
    const std::string_view* name;
    bool model;
  };

  // The threads start when there is work for them: a small check, or a
  // chain of models, runs on the walk's own thread alone. They serve one
  // check after another.
  ExaminerThreads(platform::FileSystem& files, ModelCache& models, const CheckSettings& settings)
      : files_(files),
        models_(models),
        settings_(settings),
        allowed_(static_cast<size_t>(std::max(settings.jobs, 1))),
        most_(std::max(allowed_, static_cast<size_t>(std::max(settings.jobsWhenSlow, 0)))) {}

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
  ~ExaminerThreads() {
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
    for (const Work& item : work) queue_.push_back(item);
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

  // The walk's merge: `count` more names are on their way (a big model's),
  // for which the queue makes room at once.
  void expect(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      queue_.reserve(queue_.size() + count);
    } catch (const std::bad_alloc&) {
      // The queue grows as they come instead.
    }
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
        Work own = queue_.front();
        queue_.pop_front();
        lock.unlock();
        own_ = examineOnce(files_, models_, verdicts_, base_, *own.name, own.model, settings_);
        if (slot == 0) listFoldersOfInput();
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
    lock.unlock();
    inputFolders_.join();
  }

  // By the walk's thread, before another thread may hand out work: the
  // cells of the results, which the walk reads without the lock.
  void prepareResults() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!results_) results_ = std::make_unique<ResultCells<Result>>(static_cast<size_t>(kWindow));
  }

  // Done with what `take` gave for `slot`: its cell may take another result.
  // What the walk did not move out of it goes when a worker fills it again.
  void release(int32_t slot) {
    if (results_) results_->release(static_cast<size_t>(slot));
  }

 private:
  static constexpr int32_t kWindow = 8192;
  // Names a worker takes at once: fewer trips through the lock. With a
  // long queue, up to kLongBatch: a big pass otherwise has every worker
  // waiting for the lock in turn.
  static constexpr size_t kBatch = 16;
  static constexpr size_t kLongBatch = 128;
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
    LookupTimes times(settings_.slowLookup);
    std::unique_lock<std::mutex> lock(mutex_);
    try {
      batch.reserve(kLongBatch);  // nothing else a worker holds grows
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
      // Share the work out when there is little of it: a worker takes a
      // quarter of its share, at least kBatch when there is that much. Many
      // workers (look-ups that wait on the file system) take smaller
      // batches, so that the window holds work for all of them.
      const size_t share = std::max<size_t>(1, queue_.size() / workers_);
      const size_t take = std::min({share, std::clamp(share / 4, kBatch, kLongBatch),
                                    std::max<size_t>(1, kWindow / (2 * workers_))});
      while (canTake() && batch.size() < take) {
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
      if (idle_ > 0 && queue_.size() >= kWakeAt && canTake()) workReady_.notify_one();
      ++busy_;
      // Names taken after a failure come after the name that failed, where
      // the check ends: they are not examined, and carry that failure
      // (which runs out of memory again, and only adds to the exceptions
      // the check holds, the first of which is all it reports).
      std::exception_ptr failure = failure_;
      // While the pool may grow, the look-ups are timed: one reading of
      // the clock a name.
      bool timing = allowed_ < most_ && !failedToStart_;
      lock.unlock();
      auto last =
          timing ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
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
        if (!timing) continue;
        const auto now = std::chrono::steady_clock::now();
        if (!next.model) times.note(now - last);
        last = now;
        if (!times.full()) continue;
        if (times.slow()) timing = grow(lock, times);
        times.clear();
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
    std::vector<const std::string_view*> names;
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
      for (const std::string_view* name : names) {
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
  // The folders that the input's names reach are those of the first passes,
  // which a check whose names the walk examines itself (a chain of models)
  // would list one after another as it meets them. In a check of its own,
  // all but the first, which the walk's next look-up lists, are listed on a
  // thread of their own meanwhile: for an input of few names (a big one has
  // its folders listed as it is read, see examine).
  void listFoldersOfInput() {
    const ModelRead* model = own_.get().model.get();
    if (model == nullptr || models_.keeps() || model->references.count() > kInputNamesAtMost) {
      return;
    }
    try {
      std::vector<std::string> folders;  // each once, in the order named
      for (int32_t slot = 0; slot < model->references.count(); ++slot) {
        const NameEntry* entry = model->references.at(slot);
        if (entry == nullptr) continue;
        const std::string_view folder =
            std::string_view(entry->name)
                .substr(0, entry->name.size() - platform::leafPart(entry->name).size());
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
          folders.emplace_back(folder);
        }
      }
      if (folders.size() < 2) return;
      folders.erase(folders.begin());
      inputFolders_.start([this, folders = std::move(folders), base = base_] {
        try {
          // Any leaf names a file in the folder.
          for (const std::string& folder : folders) files_.listAhead(base, folder + "x");
        } catch (...) {
          // Out of memory, say: the look-ups list what they need.
        }
      });
    } catch (const std::bad_alloc&) {
      // Listing ahead only saves time.
    }
  }
  static constexpr int32_t kInputNamesAtMost = 64;
  ThreadGroup inputFolders_;  // the walk's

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
  WorkQueue<Work> queue_;
  // The results by slot: slots that may wait for the walk at once are fewer
  // than kWindow apart. Made by the walk's thread before it starts the first
  // worker or the merge's thread.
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
  ThreadGroup threads_;  // changed under the lock, until `stopping_`
  size_t workers_ = 0;   // threads working, under the lock
  // The threads the pool may run, under the lock: its jobs, and more, up
  // to `most_`, once the look-ups wait on the file system.
  size_t allowed_;
  const size_t most_;

  // Without the lock, which it takes: the look-ups `times` were slow. More
  // workers start, when there is work for them; false once the pool may
  // grow no further.
  bool grow(std::unique_lock<std::mutex>& lock, const LookupTimes& times) {
    lock.lock();
    const size_t allowed = workersAllowed(allowed_, most_, times, queue_.size(), kBatch);
    if (allowed > allowed_ && !stopping_) {
      allowed_ = allowed;
      startWorkers();
    }
    const bool more = allowed_ < most_ && !failedToStart_;
    lock.unlock();
    return more;
  }

  // With the lock: up to `allowed_` threads, one for each batch of waiting
  // work.
  void startWorkers() {
    const size_t wanted = std::min(allowed_, queue_.size() / kBatch + 1);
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

  MergeAhead(Check& check, ExaminerThreads& examiners, bool keepNameSpots)
      : check_(check), examiners_(examiners), keepNameSpots_(keepNameSpots) {}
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
    // A big model is merged on the thread at once, a part at a time, while
    // the walk takes in the verdicts on the names merged before.
    const bool big = isBig(*model);
    asked_.push_back(Request{slot, depth, std::move(model)});
    if (asked_.size() < kRequestsAtOnce && !big) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handOverRequests();
      if (merging_ || failure_) return;
      if (thread_.size() > 0 || noThread_) {
        if (mergerIdle_) wake_.notify_one();
        return;
      }
    }
    // Made without the lock, which the thread takes first; the thread may
    // start the workers.
    examiners_.prepareResults();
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
      if (!requests_.empty() && !merging_ &&
          (thread_.size() == 0 || !isBig(*requests_.front().model))) {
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
  static constexpr size_t kPublishAt = 1024;
  // The names of a model merged at once.
  static constexpr int32_t kMergePart = 4096;

  static bool isBig(const ModelRead& model) { return model.references.count() >= kMergePart; }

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
      // A big model's names a part at a time: the workers start on the
      // first while the rest are merged. Where names stand in the model is
      // taken whole, in one pass over it.
      const NameList& references = request.model->references;
      if (isBig(*request.model)) examiners_.expect(static_cast<size_t>(references.count()));
      const int32_t part = keepNameSpots_ ? std::max<int32_t>(1, references.count()) : kMergePart;
      for (int32_t from = 0; from < references.count(); from += part) {
        const int32_t before = check_.names.count();
        check_.names.mergeFrom(references, from, std::min(references.count(), from + part));
        if (keepNameSpots_) takeSpots(check_, before, *request.model);
        for (int32_t slot = before; slot < check_.names.count(); ++slot) {
          NameEntry* entry = check_.names.at(slot);
          made_.push_back(Named{entry, request.slot, request.depth + 1});
          if (entry != nullptr) work_.push_back({slot, &entry->name, isModelName(entry->name)});
        }
        if (made_.size() >= kPublishAt) publish();
      }
      request.model.reset();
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
  ExaminerThreads& examiners_;
  const bool keepNameSpots_;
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
  std::vector<ExaminerThreads::Work> work_;
};

namespace {

// The walk of a check with workers: the verdicts are taken in here, in slot
// order, while the list grows apart (see MergeAhead). A slot's pass is its
// depth and one, as the list holds the names of each pass after those of
// the pass before.
void walkWithMergeAhead(Check& check, ExaminerThreads& examiners, const CheckSettings& settings,
                        const ProgressCallback& progress, std::string_view inputName,
                        const std::function<void(std::string_view)>& noteMissing) {
  MergeAhead merge(check, examiners, settings.keepNameSpots);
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
    : examiners_(std::make_unique<ExaminerThreads>(files, models, settings)) {}

CheckWorkers::~CheckWorkers() = default;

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
  const std::string_view inputName = platform::leafPart(modelPath);
  const auto nameOf = [&](int32_t slot) -> std::string_view {
    return slot == 0 ? inputName : check.names.at(slot)->name;
  };

  std::unique_ptr<ExaminerThreads> own;
  ExaminerThreads* examiners = workers != nullptr ? workers->examiners_.get() : nullptr;
  if (examiners == nullptr && settings.jobs > 1) {
    own = std::make_unique<ExaminerThreads>(files, models, settings);
    examiners = own.get();
  }
  FolderVerdicts* verdicts = models.verdictsFor(base, settings.wantSpellings);
  if (examiners != nullptr) examiners->begin(base, verdicts);
  // Before the check's names go, whether it ends or fails.
  struct Finish {
    ExaminerThreads* examiners;
    ~Finish() {
      if (examiners != nullptr) examiners->finish();
    }
  } finish{examiners};
  if (examiners != nullptr && check.names.at(0) != nullptr) {
    std::vector<ExaminerThreads::Work> work{{0, &inputName, isModelName(check.names.at(0)->name)}};
    examiners->add(work);
  }

  // Missing files are told a few at a time: each call costs the walk, whose
  // thread does the work no other thread can.
  constexpr size_t kMissingAtOnce = 64;
  std::vector<const std::string*> missingSoFar;
  std::string missingNames[kMissingAtOnce];  // the names told, as strings
  const auto tellMissing = [&] {
    if (missingSoFar.empty()) return;
    settings.missingFound(modelPath, missingSoFar);
    missingSoFar.clear();
  };
  const auto noteMissing = [&](std::string_view name) {
    if (!settings.missingFound) return;
    missingSoFar.push_back(&missingNames[missingSoFar.size()].assign(name));
    if (missingSoFar.size() == kMissingAtOnce) tellMissing();
  };

  if (examiners != nullptr) {
    walkWithMergeAhead(check, *examiners, settings, progress, inputName, noteMissing);
  } else {
    // The look-ups of the names a few slots on read their memory meanwhile.
    const auto prefetch = [&](int32_t ahead, bool entryToo) {
      if (ahead >= check.names.count()) return;
      if (const NameEntry* entry = check.names.at(ahead)) {
        files.prefetch(base, entry->name, entryToo);
      }
    };
    int32_t passEnd = 0;  // the slot at which the current pass ends
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      if (slot == passEnd) {
        passEnd = check.names.count();
        ++check.passes;
      }
      NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      prefetch(slot + kPrefetchCells, false);
      prefetch(slot + kPrefetchEntries, true);
      Examined examined = examineOnce(files, models, verdicts, base, nameOf(slot),
                                      isModelName(entry->name), settings);
      record(check, slot, examined, settings);
      if (entry->existence == Existence::kMissing) noteMissing(nameOf(slot));
      if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
    }
  }
  tellMissing();
  if (settings.keepNameSpots) check.spots.resize(static_cast<size_t>(check.names.count()));
  return check;
}

}  // namespace depcheck
