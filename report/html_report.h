#ifndef DEPCHECK_REPORT_HTML_REPORT_H_
#define DEPCHECK_REPORT_HTML_REPORT_H_

#include <string>
#include <vector>

#include "check/check.h"
#include "report/report_output.h"

namespace depcheck {

// What the page shows besides the checks themselves.
struct HtmlContext {
  std::string version;  // "depcheck 1.0.0", with the commit when known
  std::string date;     // when the check ran, as text
  ReportOptions options;
};

// The context of a page made now by the tool of `version` ("depcheck 1.0.0",
// with the commit when known).
HtmlContext makeHtmlContext(const std::string& version, const ReportOptions& options);

// One self-contained HTML page that any browser opens from a file path: its
// style and script are inline, and it fetches nothing (its
// Content-Security-Policy forbids any other source). Without the script the
// page is complete: for each check a summary, the missing files each with its
// chain of models from the input, and the whole dependency tree as nested
// lists, open for the first levels; the script adds a "missing only" filter,
// a search over names and expand/collapse all. Several checks give one
// section each. Names are escaped as untrusted text; a name whose bytes do
// not show as they are keeps them, in hex, in a data-hex attribute.
void renderHtmlReport(const std::vector<Check>& checks, const HtmlContext& context,
                      ReportOutput& out);

// A model is listed inside the model that named it down to this many levels;
// the levels below a model at this depth go to a list of their own further
// down the page, linked from it, so that a deep chain of models neither
// nests beyond what a browser builds nor makes the page grow with its square.
constexpr int32_t kHtmlNestLevels = 24;

// The files shown on opening the page: the first levels are open, a whole
// level at a time, as long as they show no more lines than this, so that a
// large tree opens at once and the browser lays out nothing that is closed.
constexpr int32_t kHtmlOpenLines = 1000;

// A model naming more files than this lists them in closed groups of this
// many ("files 1-1,000 of 100,000"), so that opening it stays quick.
constexpr int32_t kHtmlGroupSize = 1000;

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_HTML_REPORT_H_
