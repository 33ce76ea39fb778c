#ifndef DEPCHECK_CHECK_CHECKS_AHEAD_H_
#define DEPCHECK_CHECK_CHECKS_AHEAD_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result_cells.h"
#include "base/thread_group.h"
#include "check/check.h"
#include "check/check_settings.h"
#include "check/model_cache.h"
#include "platform/file_system.h"

namespace depcheck {

// Checks several models ahead of the caller, each check on a thread of its
// own, and hands them out in the order given: for the many small checks of
// a list of models or an audit's roots, where threads inside one check would
// only pass names to and fro. Each check is the one runCheck makes; they
// share the cache, so a model that many of them name is read once. At most a
// few checks a thread wait to be taken, and what the checks ahead of the
// caller hold, done or under way, stays within a budget that does not grow
// with the threads: past it, no check starts, and a check under way waits
// between two names unless it is the next to be taken.
class ChecksAhead {
 public:
  // Work on a finished check that may run on any thread (digesting it, say),
  // given the check's place in the list; runs before the check is taken.
  // Returns the bytes it keeps for the check apart from the check (a report
  // made of it, say): they count in the budget till the check is taken.
  using Finish = std::function<size_t(size_t index, Check& check)>;
  // The budget, in bytes as estimated: a check holds some kBytesPerName for
  // each name it has examined, besides what its Finish keeps: the name's
  // findings, and its entry, text and place in the index of the check's
  // list of names (some 130 bytes on a 64-bit system, in a check of
  // 440,000 names; the findings' rare part is seldom there).
  static constexpr size_t kBudget = size_t{64} << 20;
  static constexpr size_t kBytesPerName = sizeof(FileFindings) + 136;
  // `settings.jobs` threads in all, shared out among the checks.
  ChecksAhead(platform::FileSystem& files, ModelCache& models,
              const std::vector<std::string>& modelPaths, const CheckSettings& settings,
              Finish finish = nullptr, size_t budget = kBudget);
  ~ChecksAhead();
  ChecksAhead(const ChecksAhead&) = delete;
  ChecksAhead& operator=(const ChecksAhead&) = delete;

  // The check of the next model in order; what made it fail is thrown here.
  Check takeNext();

  // The most the checks ahead of the caller held at once, as estimated (for
  // tests that bound it).
  size_t mostHeld() const { return mostHeld_.load(); }

 private:
  struct Done {
    Check check;
    size_t bytes = 0;    // what it holds till it is taken
    size_t counted = 0;  // its part of `underWay_` as it ended
    std::exception_ptr failure;
  };
  Done checkAt(size_t index, bool ahead);
  void work();
  size_t readyFrom(size_t index) const;
  size_t held() const { return heldDone_.load() + underWay_.load(); }
  // Counts what a check ahead has examined so far, and waits while the
  // checks ahead hold too much, unless it is the next to be taken.
  size_t keepWithinBudget(size_t index, int32_t examined, size_t counted);
  bool callerMayGoOn() const;
  void wakePaused();
  void noteHeld();

  platform::FileSystem& files_;
  ModelCache& models_;
  const std::vector<std::string>& modelPaths_;
  CheckSettings settings_;  // of each check
  Finish finish_;
  size_t window_;
  size_t wakeEvery_;  // checks taken between two wakings of the threads
  // The checks done, by index: the caller takes one without the lock.
  std::unique_ptr<ResultCells<Done>> cells_;
  std::mutex mutex_;
  std::condition_variable workReady_;  // a check to claim, or stopping
  std::condition_variable doneReady_;  // a check done
  bool waiting_ = false;               // the caller waits for `wanted_` from `waitingFor_` on
  size_t waitingFor_ = 0;
  size_t wanted_ = 1;
  size_t sleeping_ = 0;           // threads waiting for room in the window
  size_t claimed_ = 0;            // checks handed out so far
  std::atomic<size_t> taken_{0};  // checks the caller has; only it writes this
  std::exception_ptr failure_;    // of the first check that failed
  bool stopping_ = false;
  const size_t budget_;
  std::atomic<size_t> heldDone_{0};  // by the checks done and not taken yet
  std::atomic<size_t> underWay_{0};  // by the checks under way, as far as they have come
  std::atomic<size_t> mostHeld_{0};
  // The checks under way that wait for room or their turn, by index, each
  // woken on its own.
  std::map<size_t, std::condition_variable*> pausedAt_;
  std::atomic<size_t> paused_{0};   // how many
  std::atomic<size_t> starved_{0};  // threads with a check to claim, waiting for room
  ThreadGroup threads_;
};

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_CHECKS_AHEAD_H_
