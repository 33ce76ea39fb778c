#ifndef DEPCHECK_BASELINE_BASELINE_WRITER_H_
#define DEPCHECK_BASELINE_BASELINE_WRITER_H_

#include <memory>
#include <string>

#include "check/check.h"
#include "platform/file_system.h"
#include "report/json_report.h"
#include "report/report_output.h"

namespace depcheck {

// The baseline of --write-baseline: the JSON report of every check's
// missing files, each check's input seen from the baseline's own folder
// where it can be (otherwise as given), so that the baseline moves with the
// tree (and so are the paths of its files). One document holds every check.
class BaselineWriter {
 public:
  explicit BaselineWriter(std::string path)
      : path_(std::move(path)), list_(std::make_unique<JsonReportList>(document_)) {}

  // Keeps what the baseline says of `check`, the next in order.
  void take(const Check& check);
  // Writes the baseline, whole or not at all; false with the message when
  // that failed.
  bool write(platform::FileSystem& files, std::string& message);

 private:
  std::string path_;
  ReportOutput document_;  // in memory
  std::unique_ptr<JsonReportList> list_;
};

}  // namespace depcheck

#endif  // DEPCHECK_BASELINE_BASELINE_WRITER_H_
