#ifndef DEPCHECK_REPORT_GITHUB_REPORT_H_
#define DEPCHECK_REPORT_GITHUB_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "check/check.h"
#include "report/report_output.h"

namespace depcheck {

// GitHub Actions workflow commands, one line a finding:
//   ::error file=art/ship.vxm,title=missing file::'sail.mip' is missing ...
//   ::warning file=art/turret.vxm,title=damaged model::'art/turret.vxm' is ...
// then one ::notice line that sums the run up. A message escapes '%', CR and
// LF as the runner wants them (%25, %0D, %0A), a property ':' and ',' too
// (%3A, %2C); any other control byte, and bytes that are not UTF-8, are
// written as \xNN. `file` is the model that names a missing file (the
// input for the input itself), from the start directory with '/'.
enum class GithubLevel : uint8_t { kError, kWarning, kNotice };
void appendGithubCommand(std::string& out, GithubLevel level, std::string_view file,
                         std::string_view title, std::string_view message);

// The commands of a run's checks, as they come, then the summary.
class GithubReport {
 public:
  explicit GithubReport(ReportOutput& out) : out_(out) {}
  void add(const Check& check);
  void finish();

 private:
  ReportOutput& out_;
  int64_t models_ = 0;
  int64_t files_ = 0;
  int64_t missing_ = 0;
  int64_t damaged_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_GITHUB_REPORT_H_
