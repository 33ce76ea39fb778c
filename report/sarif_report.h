#ifndef DEPCHECK_REPORT_SARIF_REPORT_H_
#define DEPCHECK_REPORT_SARIF_REPORT_H_

#include <cstdint>
#include <string>

#include "check/check.h"
#include "report/json_writer.h"
#include "report/report_output.h"

namespace depcheck {

// The rules of the tool's SARIF logs, in the order the driver lists them.
enum class SarifRule : uint8_t { kMissingFile, kDamagedModel, kUnreferencedFile };

// One result of a log.
struct SarifResult {
  SarifRule rule = SarifRule::kMissingFile;
  std::string message;
  // The file the result is in, from the start directory with the system's
  // separator; none when empty.
  std::string path;
  // The region of the file's bytes: 0 and 0 for the file as a whole.
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string fingerprint;  // partialFingerprints' "depcheck/v1"
  // Against a baseline: "new", "unchanged" or "absent" (a fixed file); none
  // when null.
  const char* baselineState = nullptr;
};

// A SARIF 2.1.0 log of one run, written as its results come: the driver
// (the tool, its version and its rules), then the results.
class SarifLog {
 public:
  // `unreferenced`: the log has the rule of unreferenced files (an audit).
  SarifLog(ReportOutput& out, const std::string& version, bool unreferenced);
  void add(const SarifResult& result);
  void finish();

 private:
  ReportOutput& out_;
  JsonWriter json_;
};

// A file's path as a URI reference: relative ones with '/' between folders,
// absolute ones as file URIs, every byte but the unreserved ones and the
// separators percent-encoded.
std::string uriOfPath(const std::string& path);

// The log of a run's checks: for each check, a result for each missing file
// (at the name's text in the model that named it, when the check kept where
// names stand), one for each damaged model (at its first damaged byte), and
// with a baseline, one for each file it had missing that is not now.
class SarifReport {
 public:
  SarifReport(ReportOutput& out, const std::string& version) : log_(out, version, false) {}
  void add(const Check& check);
  void finish() { log_.finish(); }

 private:
  SarifLog log_;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_SARIF_REPORT_H_
