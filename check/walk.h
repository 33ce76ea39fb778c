#ifndef DEPCHECK_CHECK_WALK_H_
#define DEPCHECK_CHECK_WALK_H_

#include <memory>
#include <string>

#include "check/check.h"
#include "check/check_settings.h"
#include "check/model_cache.h"
#include "platform/file_system.h"

namespace depcheck {

// Checks the model at `modelPath` (as given; relative paths are seen from
// the directory of `files`). Every name inside a model, at any depth, is
// resolved against the directory of `modelPath`. Names join the list breadth
// first: the input, then the names it holds, then the names those hold, each
// name once.
class ExaminerThreads;

// Threads that examine names for one check after another, so that a run of
// many small checks starts them once. Its settings are those of the checks.
class CheckWorkers {
 public:
  CheckWorkers(platform::FileSystem& files, ModelCache& models, const CheckSettings& settings);
  ~CheckWorkers();
  CheckWorkers(const CheckWorkers&) = delete;
  CheckWorkers& operator=(const CheckWorkers&) = delete;

 private:
  friend Check runCheck(platform::FileSystem&, ModelCache&, const std::string&,
                        const CheckSettings&, const ProgressCallback&, CheckWorkers*);
  std::unique_ptr<ExaminerThreads> examiners_;
};

Check runCheck(platform::FileSystem& files, ModelCache& models, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress = nullptr,
               CheckWorkers* workers = nullptr);
// The same with a cache of its own.
Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress = nullptr);

}  // namespace depcheck

#endif  // DEPCHECK_CHECK_WALK_H_
