#ifndef DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_
#define DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/model_damage.h"
#include "namelist/name_list.h"
#include "platform/file_system.h"

// What the walk learnt of one file besides its verdict.
struct FileFindings {
  int32_t namedBy = -1;  // slot of the first model whose references held it; -1 for the input
  int32_t depth = 0;     // 0 for the input, 1 for the names it holds, and so on
  bool readAsModel = false;
  platform::Absence absence = platform::Absence::kNone;  // why it is missing
  std::string diskPath;  // the spelling on disk, when only a case-insensitive match found it
  std::vector<std::string> clashes;  // every spelling on disk the name matched, if several
  ModelDamage damage;
};

// One finished dependency check, from the model given by the user down to
// every file it needs: `names` in report order, `findings` one per slot.
struct Check {
  std::string input;  // the model path as given
  NameList names;
  std::vector<FileFindings> findings;
  // The files read as models, the input among them when it is one.
  std::vector<platform::FileIdentity> models;
  int32_t passes = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
};

struct CheckSettings {
  bool wantSpellings = false;  // fill `diskPath` and `clashes`
  // Threads that list folders, test files and read models. However many,
  // the check is the same as with one: results are taken in slot order.
  int jobs = 1;
};

// The default number of jobs: the machine's hardware threads, at most 16.
int defaultJobs();

// How far a check has come: the pass (1 for the input), the names examined
// and the models read so far.
struct CheckProgress {
  int32_t pass = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
};
using ProgressCallback = std::function<void(const CheckProgress&)>;

// Checks the model at `modelPath` (as given; relative paths are seen from
// the directory of `files`). Every name inside a model, at any depth, is
// resolved against the directory of `modelPath`. Names join the list breadth
// first: the input, then the names it holds, then the names those hold, each
// name once.
Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress = nullptr);

bool isMissing(const NameEntry* entry);
bool anyMissing(const Check& check);

#endif  // DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_
