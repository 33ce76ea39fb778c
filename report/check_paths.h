#ifndef DEPCHECK_REPORT_CHECK_PATHS_H_
#define DEPCHECK_REPORT_CHECK_PATHS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/check.h"
#include "platform/path_text.h"

namespace depcheck {

// Where the files of a check are, as paths from the start directory: the
// input's folder joined with each name, spelt as on disk where the walk
// found the file under another spelling, with `separator` between folders.
// The input is its path as given (`input`: a baseline gives it another).
class CheckPaths {
 public:
  CheckPaths(const Check& check, std::string_view input, char separator);
  // The path of the file in `slot`, appended to `out`.
  void append(std::string& out, int32_t slot) const;
  std::string of(int32_t slot) const {
    std::string path;
    append(path, slot);
    return path;
  }
  // The path of the model in `slot`, kept from one call to the next: the
  // files one model names come one after another.
  const std::string& ofModel(int32_t slot);

 private:
  const Check& check_;
  std::string input_;
  platform::PathJoiner joiner_;
  int32_t modelSlot_ = -1;
  std::string modelPath_;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_CHECK_PATHS_H_
