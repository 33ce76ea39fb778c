#ifndef DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_
#define DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "depcheck/progress.h"
#include "model/model_damage.h"
#include "namelist/name_list.h"
#include "platform/file_identity.h"

// What the walk learnt of one file besides its verdict.
struct FileFindings {
  int32_t namedBy = -1;  // slot of the first model whose references held it; -1 for the input
  int32_t depth = 0;     // 0 for the input, 1 for the names it holds, and so on
  bool readAsModel = false;
  // Which file was read as a model, so that a report never replaces one.
  bool identified = false;
  platform::FileIdentity identity;
  std::string diskPath;  // the spelling on disk, when only a case-insensitive match found it
  ModelDamage damage;
};

// One dependency check, from the model given by the user down to every file
// it needs. `names` is the main list in report order; `findings` has one
// element per slot of it.
struct DependencyCheck {
  NameList names;
  std::vector<FileFindings> findings;
  // How the input is opened once the current directory is the model's own.
  std::string inputOpenPath;
  int32_t firstUnexamined = 0;
  int32_t passes = 0;
  int32_t examined = 0;
  int32_t modelsRead = 0;
  bool wantDiskPaths = false;
  std::vector<unsigned char> readBuffer;
};

// Makes the model's directory the current one (names inside models resolve
// against it) and puts the model path, as given, first in the list.
void startCheck(DependencyCheck& check, const std::string& modelPath);

// Examines every name not examined yet; the names their models refer to join
// the list, in the order found, for the next pass. Returns how many names it
// examined: 0 when the walk is complete.
int32_t runPass(DependencyCheck& check, ProgressLine* progress = nullptr);

// Opens `openPath`: null when it is not there. A name containing ".vxm" is
// read as a model and its references returned; any other file refers to
// nothing. `wantDiskPath` asks for the spelling on disk in `findings`.
std::unique_ptr<NameList> examineFile(const std::string& openPath, const std::string& name,
                                      FileFindings& findings,
                                      std::vector<unsigned char>& readBuffer, bool wantDiskPath);

#endif  // DEPCHECK_DEPCHECK_DEPENDENCY_CHECK_H_
