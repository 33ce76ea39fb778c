#include "check/checks_ahead.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "check/walk.h"
#include "platform/memory.h"

namespace depcheck {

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
  // And so are the threads that slow look-ups may take in all.
  settings_.jobsWhenSlow = settings.jobsWhenSlow / static_cast<int>(std::max<size_t>(threads, 1));
  window_ = std::max<size_t>(4 * threads, 1);
  // A thread that finds the window full sleeps till the caller has taken
  // half of it: waking one for every check taken would cost the caller a
  // switch of threads for each, and it is the one thread that takes them.
  wakeEvery_ = std::max<size_t>(window_ / 2, 1);
  cells_ = std::make_unique<ResultCells<Done>>(window_);
  // Each check is made and freed on a thread of its own: what one frees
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
    // What the check held under way becomes what it holds done, one right
    // after the other: counted in both while this thread waits for the
    // lock, it would be counted twice, and hold the others back for nothing.
    underWay_ -= counted;
    heldDone_ += bytes;
    cells_->put(index, std::move(done));
    lock.lock();
    if (failure && !failure_) failure_ = failure;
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

}  // namespace depcheck
