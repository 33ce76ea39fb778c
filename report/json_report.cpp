#include "report/json_report.h"

#include "report/json_writer.h"

namespace depcheck {

void putJsonText(JsonWriter& json, const std::string& key, std::string_view text) {
  json.key(key);
  json.string(text);
  if (!isValidUtf8(text)) {
    json.key(key + "Hex");
    json.hexString(text);
  }
}

void putJsonTexts(JsonWriter& json, const std::string& key, const std::vector<std::string>& texts) {
  json.key(key);
  json.beginArray();
  bool anyInvalid = false;
  for (const std::string& text : texts) {
    json.string(text);
    anyInvalid = anyInvalid || !isValidUtf8(text);
  }
  json.endArray();
  if (!anyInvalid) return;
  json.key(key + "Hex");
  json.beginArray();
  for (const std::string& text : texts) {
    if (isValidUtf8(text)) {
      json.null();
    } else {
      json.hexString(text);
    }
  }
  json.endArray();
}

void putMissingFileNotes(JsonWriter& json, const HintList& hints, BaselineState baseline) {
  if (!hints.empty()) {
    json.key("hints");
    json.beginArray();
    std::string path;  // one buffer for every hint's path
    for (const HintList::Item hint : hints) {
      json.beginObject();
      path.assign(hint.folder).append(hint.name);
      putJsonText(json, "path", path);
      json.key("tier");
      json.number(static_cast<int>(hint.tier));
      json.key("kind");
      json.string(describeHintTier(hint.tier));
      json.endObject();
    }
    json.endArray();
  }
  if (baseline != BaselineState::kNone) {
    json.key("baseline");
    json.string(baseline == BaselineState::kKnown ? "known" : "new");
  }
}

namespace {

void putFile(JsonWriter& json, const Check& check, int32_t slot) {
  const NameEntry& entry = *check.names.at(slot);
  const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  const bool exists = !isMissing(&entry);
  json.beginObject();
  putJsonText(json, "name", entry.name);
  json.key("exists");
  json.boolean(exists);
  const NameEntry* parent = findings.namedBy < 0 ? nullptr : check.names.at(findings.namedBy);
  if (parent == nullptr) {
    json.key("namedBy");
    json.null();
  } else {
    putJsonText(json, "namedBy", parent->name);
  }
  json.key("depth");
  json.number(findings.depth);
  if (!findings.diskPath.empty()) putJsonText(json, "foundAs", findings.diskPath);
  if (!exists) {
    json.key("reason");
    json.string(platform::describeAbsence(findings.absence));
  }
  if (!findings.clashes.empty()) {
    putJsonTexts(json, "clashes", findings.clashes);
  }
  putMissingFileNotes(json, findings.hints, findings.baseline);
  json.endObject();
}

// The document of one check, at whatever depth `json` stands.
void putCheck(JsonWriter& json, const Check& check, const ReportOptions& options,
              ReportOutput& out) {
  json.beginObject();
  // First, so that a reader can tell a report of this tool, and its version
  // of the document, before anything else.
  json.key("depcheckReport");
  json.number(kJsonReportVersion);
  if (options.asBaseline) {
    json.key("inputFrom");
    json.string("baseline");
    putJsonText(json, "input", options.baselineInput);
  } else {
    putJsonText(json, "input", check.input);
  }
  json.key("files");
  json.beginArray();
  int missing = 0;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    if (isMissing(entry)) ++missing;
    if (options.missingOnly && !isMissing(entry)) continue;
    putFile(json, check, slot);
    out.flushIfFull();
  }
  json.endArray();
  json.key("missing");
  json.number(missing);
  if (check.baselineCounts.used) {
    json.key("baselineNew");
    json.number(check.baselineCounts.fresh);
    json.key("baselineKnown");
    json.number(check.baselineCounts.known);
    json.key("baselineFixed");
    json.number(check.baselineCounts.fixed);
  }
  json.endObject();
}

}  // namespace

void renderJsonReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  JsonWriter json(out.text());
  putCheck(json, check, options, out);
  out.text() += '\n';
}

JsonReportList::JsonReportList(ReportOutput& out) : out_(out), json_(out.text()) {
  json_.beginArray();
}

void JsonReportList::add(const Check& check, const ReportOptions& options) {
  putCheck(json_, check, options, out_);
}

void JsonReportList::finish() {
  json_.endArray();
  out_.text() += '\n';
}

}  // namespace depcheck
