#ifndef DEPCHECK_DEPCHECK_PROGRESS_H_
#define DEPCHECK_DEPCHECK_PROGRESS_H_

#include <chrono>
#include <cstddef>

#include "depcheck/dependency_check.h"

// A one-line progress display on standard error for long runs: it appears
// once a run has taken about a second, is redrawn a few times a second, and
// is erased at the end. Disabled, it prints nothing at all.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled);
  void update(const DependencyCheck& check);
  void finish();

  // A PassObserver for runPass; `context` is the ProgressLine.
  static void observe(const DependencyCheck& check, void* context);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  size_t width_ = 0;
};

#endif  // DEPCHECK_DEPCHECK_PROGRESS_H_
