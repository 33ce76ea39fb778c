#ifndef DEPCHECK_REPORT_CHECK_DOCUMENT_H_
#define DEPCHECK_REPORT_CHECK_DOCUMENT_H_

#include <memory>
#include <string>

#include "check/check.h"
#include "report/github_report.h"
#include "report/json_report.h"
#include "report/junit_report.h"
#include "report/report_form.h"
#include "report/report_output.h"
#include "report/sarif_report.h"

namespace depcheck {

// The document of the forms that hold every check of a run in one: JSON,
// SARIF, workflow commands and JUnit. Each check is written as it is added
// (JUnit's cases wait for the counts that head them), in the order added.
class CheckDocument {
 public:
  // Whether `format` is one of these forms.
  static bool holdsEveryCheck(ReportFormat format);

  // `version`: the tool's, as SARIF names it ("1.0.0").
  CheckDocument(ReportFormat format, const ReportOptions& options, const std::string& version,
                ReportOutput& out);
  void add(const Check& check);
  void finish();

 private:
  ReportFormat format_;
  ReportOptions options_;
  std::unique_ptr<JsonReportList> json_;
  std::unique_ptr<SarifReport> sarif_;
  std::unique_ptr<GithubReport> github_;
  std::unique_ptr<JunitReport> junit_;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_CHECK_DOCUMENT_H_
