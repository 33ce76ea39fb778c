#include "baseline/baseline_writer.h"

#include <utility>

#include "baseline/baseline.h"
#include "platform/path_text.h"
#include "platform/report_file.h"
#include "report/json_report.h"
#include "report/messages.h"

namespace depcheck {

void BaselineWriter::take(const Check& check) {
  ReportOptions reportOptions;
  reportOptions.missingOnly = true;
  // Relative to the baseline's folder where it can be; otherwise as given.
  reportOptions.asBaseline =
      relativeTo(platform::directoryPart(path_), check.input, reportOptions.baselineInput);
  ReportOutput out;
  renderJsonReport(check, reportOptions, out);
  documents_.push_back(std::move(out.text()));
}

bool BaselineWriter::write(platform::FileSystem& files, std::string& message) const {
  std::string text;
  if (documents_.size() == 1) {
    text = documents_.front();
  } else {
    text = "[\n";
    for (size_t i = 0; i < documents_.size(); ++i) {
      std::string document = documents_[i];
      if (!document.empty() && document.back() == '\n') document.pop_back();
      text += document + (i + 1 < documents_.size() ? ",\n" : "\n");
    }
    text += "]\n";
  }
  platform::ReportFile output;
  std::string spelled;
  std::string error = "No such file or directory";
  if (!files.resolveForCreation(path_, spelled) || !output.open(spelled, error) ||
      !output.write(text.data(), text.size(), error) || !output.commit(error)) {
    message = "cannot write the baseline " + quoted(path_) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace depcheck
