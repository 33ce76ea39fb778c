#ifndef DEPCHECK_BASELINE_BASELINE_WRITER_H_
#define DEPCHECK_BASELINE_BASELINE_WRITER_H_

#include <string>
#include <vector>

#include "check/check.h"
#include "platform/file_system.h"

namespace depcheck {

// The baseline of --write-baseline: the JSON report of every check's
// missing files, each check's input seen from the baseline's own folder
// where it can be (otherwise as given), so that the baseline moves with the
// tree. One check gives one report; several give a list of them.
class BaselineWriter {
 public:
  explicit BaselineWriter(std::string path) : path_(std::move(path)) {}

  // Keeps what the baseline says of `check`, the next in order.
  void take(const Check& check);
  // Writes the baseline, whole or not at all; false with the message when
  // that failed.
  bool write(platform::FileSystem& files, std::string& message) const;

 private:
  std::string path_;
  std::vector<std::string> documents_;  // one a check
};

}  // namespace depcheck

#endif  // DEPCHECK_BASELINE_BASELINE_WRITER_H_
