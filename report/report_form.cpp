/*
 * Picks the callback that belongs to the requested format and runs it once, with the text form as
 * the fallback.
 */
#include "report/report_form.h"

namespace depcheck {

void renderAs(ReportFormat format, const ReportForms& forms) {
  const std::function<void()>* chosen = &forms.text;
  switch (format) {
    case ReportFormat::kTree:
      chosen = &forms.tree;
      break;
    case ReportFormat::kJson:
      chosen = &forms.json;
      break;
    case ReportFormat::kHtml:
      chosen = &forms.html;
      break;
    case ReportFormat::kPaths:
      chosen = &forms.paths;
      break;
    case ReportFormat::kSarif:
      chosen = &forms.sarif;
      break;
    case ReportFormat::kGithub:
      chosen = &forms.github;
      break;
    case ReportFormat::kJunit:
      chosen = &forms.junit;
      break;
    case ReportFormat::kText:
      break;
  }
  // Calling an empty std::function throws, so a form left out runs `text`, which itself has to be
  // set.
  if (!*chosen) chosen = &forms.text;
  (*chosen)();
}

}  // namespace depcheck
