#ifndef DEPCHECK_REPORT_JUNIT_REPORT_H_
#define DEPCHECK_REPORT_JUNIT_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "report/report_output.h"

namespace depcheck {

// Appends `text` as XML character data or an attribute value: & < > "
// become references, and what XML 1.0 cannot hold (control bytes, bytes that
// are not UTF-8, U+FFFE, U+FFFF) is written as \xNN, as every document says
// in a comment.
void appendXmlText(std::string& out, std::string_view text);

// One test case of a JUnit document: a model checked (an audit: a root),
// failed when it misses files, which its failure lists one a line.
struct JunitCase {
  std::string className;  // the model's folder, from the start directory
  std::string name;       // the model, from the start directory
  std::vector<std::string> failures;
  std::vector<std::string> notes;  // for <system-out>, one a line: damaged models
};

// A JUnit XML document of one test suite, "depcheck": its test cases as they
// are added, held till the end, where the counts that head the suite are
// known; `notes` go to the suite's <system-out>, one a line.
class JunitReport {
 public:
  explicit JunitReport(ReportOutput& out) : out_(out) {}
  void add(const JunitCase& testCase);
  // A case for each check: one a model.
  void add(const Check& check);
  void finish(const std::vector<std::string>& notes = {});

 private:
  ReportOutput& out_;
  std::string cases_;
  int64_t tests_ = 0;
  int64_t failures_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_JUNIT_REPORT_H_
