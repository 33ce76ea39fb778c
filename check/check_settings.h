#ifndef DEPCHECK_CHECK_CHECK_SETTINGS_H_
#define DEPCHECK_CHECK_CHECK_SETTINGS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "check/look_up_pace.h"
#include "platform/file_system.h"

namespace depcheck {

struct CheckSettings {
  bool wantSpellings = false;  // fill `diskPath` and `clashes`
  // Fill `FileFindings::resolved`: an audit and a pack need to know which
  // file each name reached; a plain check does not pay for it.
  bool keepResolved = false;
  // Fill `Check::spots`: where each name stands in the model that named it
  // (a report that points into the models, SARIF); kept apart from the
  // findings, and only when asked for.
  bool keepNameSpots = false;
  // Threads that list folders, test files and read models. However many,
  // the check is the same as with one: results are taken in slot order.
  int jobs = 1;
  // More threads than `jobs` that a check may examine names on, up to this
  // many, once its look-ups turn out to wait on the file system (a network
  // share): the default number of jobs sets it, a number given keeps to
  // itself. At most `jobs`: no more.
  int jobsWhenSlow = 0;
  // A look-up that takes this long or longer waits on the file system (0
  // makes every look-up slow, for tests).
  std::chrono::nanoseconds slowLookup = LookupTimes::kSlow;
  // Called on the thread that walks a check with the missing files it
  // finds, a few at a time as it finds them (the rest at the end), and the
  // model path the check was given: to start work on them while the walk
  // goes on. The names (the input by its file name) are valid during the call.
  std::function<void(const std::string& modelPath, const std::vector<const std::string*>& names)>
      missingFound;
  // When set: asked on any thread of each file found (`Found::resolved`,
  // whether its own name is a link, and its identity when it was read as a
  // model), the number of the run's output that it is, or -1: a run never
  // writes over a file it found.
  std::function<int32_t(std::string_view resolved, bool link,
                        const platform::FileIdentity* identity)>
      outputAt;
};

// The default number of jobs: the machine's hardware threads, at most 16.
int defaultJobs();
// The most threads that a check of the default number of jobs examines
// names on, once its look-ups turn out to wait on the file system.
constexpr int kJobsWhenSlow = 64;

// How far a check has come: the pass (1 for the input), the names examined
// and the models read so far.
struct CheckProgress {
  int32_t pass = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
};
using ProgressCallback = std::function<void(const CheckProgress&)>;

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_CHECK_SETTINGS_H_
