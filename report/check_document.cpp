/*
 * Passes the checks of a run to the one report writer that fits the format. The constructor makes
 * that writer, add() feeds it each check and finish() closes it, all three choosing through
 * renderAs with the same format_.
 */
#include "report/check_document.h"

namespace depcheck {

bool CheckDocument::holdsEveryCheck(ReportFormat format) {
  // Nothing is written here: the action renderAs runs for the format only sets the flag.
  bool holds = false;
  ReportForms forms;
  forms.text = [] {};
  forms.json = forms.sarif = forms.github = forms.junit = [&holds] { holds = true; };
  renderAs(format, forms);
  return holds;
}

CheckDocument::CheckDocument(ReportFormat format, const ReportOptions& options,
                             const std::string& version, ReportOutput& out)
    : format_(format), options_(options) {
  ReportForms forms;
  forms.json = [&] { json_ = std::make_unique<JsonReportList>(out); };
  forms.sarif = [&] { sarif_ = std::make_unique<SarifReport>(out, version); };
  forms.github = [&] { github_ = std::make_unique<GithubReport>(out); };
  forms.junit = [&] { junit_ = std::make_unique<JunitReport>(out); };
  renderAs(format_, forms);
}

void CheckDocument::add(const Check& check) {
  ReportForms forms;
  forms.text = [] {};
  // Only the writer made for format_ is not null, so each action may use its pointer unchecked.
  forms.json = [&] { json_->add(check, options_); };
  forms.sarif = [&] { sarif_->add(check); };
  forms.github = [&] { github_->add(check); };
  forms.junit = [&] { junit_->add(check); };
  renderAs(format_, forms);
}

void CheckDocument::finish() {
  ReportForms forms;
  forms.text = [] {};
  forms.json = [&] { json_->finish(); };
  forms.sarif = [&] { sarif_->finish(); };
  forms.github = [&] { github_->finish(); };
  forms.junit = [&] { junit_->finish(); };
  renderAs(format_, forms);
}

}  // namespace depcheck
