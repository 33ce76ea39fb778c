/*
 * Gathers the checks into one in-memory JSON list, one take call each, then write closes the list
 * and puts its text on disk, so write comes after the last take.
 */
#include "baseline/baseline_writer.h"

#include <utility>

#include "baseline/baseline.h"
#include "platform/path_text.h"
#include "platform/report_file.h"
#include "report/messages.h"

namespace depcheck {

void BaselineWriter::take(const Check& check) {
  ReportOptions reportOptions;
  reportOptions.missingOnly = true;
  // Relative to the baseline's folder where it can be; otherwise as given.
  reportOptions.asBaseline =
      relativeTo(platform::directoryPart(path_), check.input, reportOptions.baselineInput);
  list_->add(check, reportOptions);
}

bool BaselineWriter::write(platform::FileSystem& files, std::string& message) {
  list_->finish();
  const std::string& text = document_.text();
  platform::ReportFile output;
  std::string spelled;
  std::string error = "No such file or directory";
  // The chain stops at the first failure, so commit runs only after a complete write.
  // resolveForCreation is not given error, so its failure is reported with the preset text.
  if (!files.resolveForCreation(path_, spelled) || !output.open(spelled, error) ||
      !output.write(text.data(), text.size(), error) || !output.commit(error)) {
    message = "cannot write the baseline " + quoted(path_) + ": " + error;
    return false;
  }
  return true;
}

}  // namespace depcheck
