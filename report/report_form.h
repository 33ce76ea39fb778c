#ifndef DEPCHECK_REPORT_REPORT_FORM_H_
#define DEPCHECK_REPORT_REPORT_FORM_H_

#include <functional>

namespace depcheck {

// The forms a report is written in (--format).
// kPaths is a list to act on, one path a line (report/report_paths.h).
enum class ReportFormat { kText, kTree, kJson, kHtml, kSarif, kGithub, kJunit, kPaths };

// How one report is written in each form: a check's, an audit's. A form
// left empty is written as text.
struct ReportForms {
  std::function<void()> text;
  std::function<void()> tree;
  std::function<void()> json;
  std::function<void()> html;
  std::function<void()> paths;
  std::function<void()> sarif;
  std::function<void()> github;
  std::function<void()> junit;
};

// Writes the report in `format`: the one place that chooses among the forms.
void renderAs(ReportFormat format, const ReportForms& forms);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_REPORT_FORM_H_
