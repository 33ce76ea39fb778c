/*
 * Turns a finished check into one indented JSON object, appended to the output text: the input, an
 * element for each name reported, in slot order, and the number of missing files. Names are bytes
 * and JSON text must be UTF-8, so putText adds a hex sibling to a name that is not, which keeps
 * its exact bytes recoverable.
 */
#include "depcheck/json_report.h"

#include <nlohmann/json.hpp>

#include "depcheck/report_format.h"

namespace {

using Json = nlohmann::ordered_json;

bool isUtf8(const std::string& text) {
  try {
    // With its default error handler, dump() throws type_error on invalid UTF-8, so a trial dump
    // serves as the test.
    Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Sets `key` to `text`; a text that is not UTF-8 also gets its bytes in hex.
void putText(Json& object, const std::string& key, const std::string& text) {
  object[key] = text;
  if (!isUtf8(text)) {
    std::string hex;
    appendHex(hex, text);
    object[key + "Hex"] = hex;
  }
}

}  // namespace

void renderJsonReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  Json document = Json::object();
  putText(document, "input", check.input);
  Json files = Json::array();
  int missing = 0;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const bool exists = !isMissing(entry);
    if (!exists) ++missing;
    if (options.missingOnly && exists) continue;
    // Findings go by slot, not by position in "files", which falls behind once a name is skipped.
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    Json file = Json::object();
    putText(file, "name", entry->name);
    file["exists"] = exists;
    const NameEntry* parent = findings.namedBy < 0 ? nullptr : check.names.at(findings.namedBy);
    if (parent == nullptr) {
      file["namedBy"] = nullptr;
    } else {
      putText(file, "namedBy", parent->name);
    }
    file["depth"] = findings.depth;
    if (!findings.diskPath.empty()) putText(file, "foundAs", findings.diskPath);
    if (!exists) file["reason"] = platform::describeAbsence(findings.absence);
    if (!findings.clashes.empty()) {
      Json clashes = Json::array();
      for (const std::string& spelling : findings.clashes) clashes.push_back(spelling);
      file["clashes"] = std::move(clashes);
    }
    files.push_back(std::move(file));
  }
  document["files"] = std::move(files);
  document["missing"] = missing;
  // The strict default would throw here on a name that is not UTF-8; `replace` writes U+FFFD for
  // the bad bytes.
  out.text() += document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
