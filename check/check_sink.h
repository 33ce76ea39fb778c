#ifndef DEPCHECK_CHECK_CHECK_SINK_H_
#define DEPCHECK_CHECK_CHECK_SINK_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "check/check.h"

namespace depcheck {

// One consumer of a run's finished checks: the report writer, the baseline
// writer, the pack plan and the --verbose notes are each one. The run's loop
// takes the next check, annotates it (its hints, then what a baseline knew),
// and hands it to each consumer in turn, in the order the models were given.
struct CheckSink {
  // Optional: work on a finished check before its turn, on the thread that
  // made it (a report made ahead, say), given the check's place in the
  // order. Returns the bytes it keeps for the check till its turn. Called
  // only where checks are made ahead of the loop.
  std::function<size_t(size_t index, Check& check)> ahead;
  // The check's turn, in the order given. False stops the run: the
  // consumer failed, and has said why.
  std::function<bool(size_t index, Check& check)> take;
  // Whether `take` reads the names and findings of the check. When no
  // consumer does, a check made ahead gives them back as soon as every
  // `ahead` is done, on the thread that made them.
  bool readsWholeCheck = true;
};

using CheckSinks = std::vector<CheckSink>;

// Hands `check`, the one at `index` in the order given, to each of `sinks`
// in turn; false as soon as one fails.
inline bool handToEach(const CheckSinks& sinks, size_t index, Check& check) {
  for (const CheckSink& sink : sinks) {
    if (sink.take && !sink.take(index, check)) return false;
  }
  return true;
}

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_CHECK_SINK_H_
