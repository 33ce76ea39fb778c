#ifndef DEPCHECK_REPORT_JSON_REPORT_H_
#define DEPCHECK_REPORT_JSON_REPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "check/check.h"
#include "report/json_writer.h"
#include "report/report_output.h"

namespace depcheck {

// One JSON document: the input path as given, and for every file in report
// order its name, whether it exists, the model that first named it (null for
// the input), its depth, its spelling on disk when only a case-insensitive
// match found it, why it is missing, and the spellings it matched when it
// matched several. A text that is not valid UTF-8 is written with U+FFFD for
// its bad bytes and comes with a sibling field, named with "Hex" added, that
// holds its exact bytes in hex.
// Each document starts with "depcheckReport": the version of its form, raised
// whenever a reader of an older form would misread it. A missing file carries
// the "hints" found for it (path, tier, kind) and, with a baseline, whether
// it is "new" or "known"; the document then counts the new, known and fixed.
constexpr int kJsonReportVersion = 1;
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

// Several checks as one document: a list of the documents above, in the
// order added, each written as soon as it is added.
class JsonReportList {
 public:
  explicit JsonReportList(ReportOutput& out);
  void add(const Check& check, const ReportOptions& options);
  void finish();

 private:
  ReportOutput& out_;
  JsonWriter json_;
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_JSON_REPORT_H_
