#include "base/thread_group.h"

#include <atomic>
#include <utility>

namespace depcheck {

namespace {

std::atomic<int64_t> asked{0};
std::atomic<int64_t> refused{0};
std::atomic<int64_t> running{0};  // threads of every group, now
std::atomic<int64_t> mostRunning{0};

// What a thread keeps until it ends.
struct Kept {
  void* object;
  void (*destroy)(void*);
};

// The list of a thread of a group, on its frame while its work runs.
class KeptHere;
thread_local KeptHere* keptHere = nullptr;

class KeptHere {
 public:
  KeptHere() { keptHere = this; }
  ~KeptHere() {
    keptHere = nullptr;
    for (auto kept = kept_.rbegin(); kept != kept_.rend(); ++kept) kept->destroy(kept->object);
  }
  KeptHere(const KeptHere&) = delete;
  KeptHere& operator=(const KeptHere&) = delete;
  void keep(const Kept& kept) { kept_.push_back(kept); }

 private:
  std::vector<Kept> kept_;
};

// What other threads keep, to the end of the process (reachable, so that a
// leak checker sees it kept on purpose).
std::mutex keptForeverMutex;
std::vector<Kept>* keptForever = nullptr;

}  // namespace

void keepUntilThreadEnds(void* object, void (*destroy)(void*)) {
  try {
    if (keptHere != nullptr) {
      keptHere->keep(Kept{object, destroy});
      return;
    }
    std::lock_guard<std::mutex> lock(keptForeverMutex);
    if (keptForever == nullptr) keptForever = new std::vector<Kept>;
    keptForever->push_back(Kept{object, destroy});
  } catch (...) {
    destroy(object);
    throw;
  }
}

ThreadGroup::~ThreadGroup() { join(); }

bool ThreadGroup::start(const std::function<void()>& work) {
  ++asked;
  try {
    // Room first, so that a thread once started is always kept and joined.
    if (threads_.size() == threads_.capacity()) threads_.reserve(2 * threads_.size() + 1);
    threads_.emplace_back([this, work] { run(work); });
    return true;
  } catch (...) {
    // std::system_error when the system refuses the thread, std::bad_alloc
    // when there is no memory for it: either way one thread fewer.
    ++refused;
    return false;
  }
}

size_t ThreadGroup::start(size_t count, const std::function<void()>& work) {
  size_t started = 0;
  while (started < count && start(work)) ++started;
  // The ones not asked for after the first refusal are refused too.
  if (started < count) {
    asked += static_cast<int64_t>(count - started - 1);
    refused += static_cast<int64_t>(count - started - 1);
  }
  return started;
}

void ThreadGroup::run(const std::function<void()>& work) {
  const int64_t now = ++running;
  int64_t most = mostRunning.load();
  while (now > most && !mostRunning.compare_exchange_weak(most, now)) {
  }
  {
    KeptHere kept;  // destroyed as the work ends
    try {
      work();
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }
  --running;
}

void ThreadGroup::join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void ThreadGroup::rethrowFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(failureMutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

ThreadGroup::Tally ThreadGroup::tally() {
  Tally tally;
  tally.asked = asked.load();
  tally.refused = refused.load();
  tally.mostAtOnce = mostRunning.load() + 1;
  return tally;
}

void ThreadGroup::resetTally() {
  asked = 0;
  refused = 0;
  mostRunning = running.load();
}

}  // namespace depcheck
