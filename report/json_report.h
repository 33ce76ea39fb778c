#ifndef DEPCHECK_REPORT_JSON_REPORT_H_
#define DEPCHECK_REPORT_JSON_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "report/json_writer.h"
#include "report/report_output.h"

namespace depcheck {

// One JSON document of any number of checks:
//   {"depcheckReport": 2, "checks": [CHECK, ...],
//    "summary": {"models": N, "files": N, "missing": N, "damaged": N}}
// The summary comes last, so that the document is written as the checks come.
// A check holds the input path as given, and for every file in report order
// its name, where it is (`path`, from the start directory), whether it
// exists, the model that first named it and where that is (null for the
// input), its depth, its spelling on disk when only a case-insensitive match
// found it, why it is missing, the spellings it matched when it matched
// several, and the damage of a damaged model. A text that is not valid UTF-8
// is written with U+FFFD for its bad bytes and comes with a sibling field,
// named with "Hex" added, that holds its exact bytes in hex.
// Each document starts with "depcheckReport": the version of its form, raised
// whenever a reader of an older form would misread it (version 1 was one
// check alone, or a list of them). A missing file carries the "hints" found
// for it (path, tier, kind) and, with a baseline, whether it is "new" or
// "known"; the check then counts the new, known and fixed.
constexpr int kJsonReportVersion = 2;
// The document of one check.
void renderJsonReport(const Check& check, const ReportOptions& options, ReportOutput& out);

// A text member; a text that is not UTF-8 also gets its exact bytes in hex,
// in a sibling member named with "Hex" added.
void putJsonText(JsonWriter& json, const std::string& key, std::string_view text);
// A list of texts, with a sibling list of the same length when some text is
// not UTF-8: its hex bytes there, null where the text is valid.
void putJsonTexts(JsonWriter& json, const std::string& key, const std::vector<std::string>& texts);
// What the report says of a missing file besides its name: the files it
// probably meant ("hints") and its state against a baseline ("baseline").
void putMissingFileNotes(JsonWriter& json, const HintList& hints, BaselineState baseline);

// A text member for a path; null when there is none.
void putJsonPath(JsonWriter& json, const std::string& key, const std::string* path);

// The document above, its checks in the order added, each written as soon
// as it is added.
class JsonReportList {
 public:
  explicit JsonReportList(ReportOutput& out);
  void add(const Check& check, const ReportOptions& options);
  void finish();

 private:
  ReportOutput& out_;
  JsonWriter json_;
  int64_t models_ = 0;
  int64_t files_ = 0;
  int64_t missing_ = 0;
  int64_t damaged_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_JSON_REPORT_H_
