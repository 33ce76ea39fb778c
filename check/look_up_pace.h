#ifndef DEPCHECK_CHECK_LOOK_UP_PACE_H_
#define DEPCHECK_CHECK_LOOK_UP_PACE_H_

#include <chrono>
#include <cstddef>

namespace depcheck {

// Whether a check's look-ups wait on the file system rather than on the
// processor: on a network share (or a disk that is not in the cache) a
// look-up takes a millisecond that no core spends, and more look-ups in
// flight than there are cores make the check faster. A look-up from the
// cache takes a few microseconds.

// What a worker timed of the names it examined lately (models left out:
// reading one is work for the processor, however long it takes).
class LookupTimes {
 public:
  // A look-up this long or longer is a wait on the file system.
  static constexpr std::chrono::microseconds kSlow{100};
  // The look-ups timed for one verdict.
  static constexpr int kAtOnce = 16;

  // `slow`: what counts as a wait instead of kSlow (0 for every look-up).
  explicit LookupTimes(std::chrono::nanoseconds slow = kSlow) : slowAt_(slow) {}

  void note(std::chrono::steady_clock::duration took) {
    ++timed_;
    if (took >= slowAt_) ++slow_;
  }
  // Whether kAtOnce look-ups have been timed since the last `clear`.
  bool full() const { return timed_ >= kAtOnce; }
  // Full, and at least half of them slow. Half, not the average: the first
  // names of a big folder wait for its listing, however fast the rest are.
  bool slow() const { return full() && 2 * slow_ >= timed_; }
  void clear() { timed_ = slow_ = 0; }

 private:
  std::chrono::nanoseconds slowAt_;
  int timed_ = 0;
  int slow_ = 0;
};

// How many workers a check's pool may run, `allowed` so far (at first its
// jobs), given what a worker timed and the names `waiting` to be examined:
// twice as many, up to `most`, when the look-ups are slow and more names
// wait than the workers allowed take a `batch` each of; otherwise as many
// as before (never fewer).
size_t workersAllowed(size_t allowed, size_t most, const LookupTimes& times, size_t waiting,
                      size_t batch);

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_LOOK_UP_PACE_H_
