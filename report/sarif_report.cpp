/*
 * Streams a SARIF log and turns checks into its results. The `SarifLog` constructor writes the
 * head and leaves the results array open, each `add` appends one complete result, and `finish`
 * closes the document, so it comes last and once. `SarifReport` walks a check's names slot by
 * slot, then the files fixed since the baseline, and passes each finding to the log. The JSON
 * writer is given the output's own buffer, so finished results can leave memory while later ones
 * are made.
 */
#include "report/sarif_report.h"

#include "platform/path_text.h"
#include "report/check_paths.h"
#include "report/finding_text.h"

namespace depcheck {

namespace {

// The fixed texts of one rule; `level` also goes on each result of the rule, unless the result is
// absent.
struct RuleText {
  const char* id;
  const char* name;
  const char* level;
  const char* shortDescription;
  const char* fullDescription;
  const char* help;
};

// Indexed by `SarifRule`, and the same number is written as `ruleIndex`: this order, the enum's
// and the order in which the constructor lists the rules have to agree. The rule that can be left
// out stands last, so leaving it out moves no other index.
const RuleText kRules[] = {
    {"missing-file", "MissingFile", "error", "A file that a model names is missing.",
     "A texture (.mip), .srb file or sub-model (.vxm) that a model names is not where its name "
     "leads: looked up from the folder of the model checked, without regard to case, with '\\' "
     "or '/' between folders. The result points at the name in the string table of the model "
     "that names it first.",
     "Add the file where the name leads, or correct the name in the model that holds it. The "
     "location's region is the name's text in that model's bytes."},
    {"damaged-model", "DamagedModel", "warning", "A model file is damaged.",
     "A model file is cut short, declares a negative size, holds a chunk or record of an unknown "
     "kind, has records that run past their chunk, or could not be read on. The names read "
     "before the damage are checked; names after it may be missing from the check.",
     "Export the model again from its source. The location's region is the first damaged byte."},
    {"unreferenced-file", "UnreferencedFile", "note",
     "A file of the audited folder is not used by any model.",
     "A texture (.mip), .srb file or model (.vxm) below the audited folder that no root model "
     "reaches, under any of its paths, and that no --keep pattern keeps.",
     "Remove the file, name it from a model, or keep it with --keep if something else loads it."},
};

void putText(JsonWriter& json, const char* key, const char* text) {
  json.key(key);
  json.beginObject();
  json.key("text");
  json.string(text);
  json.endObject();
}

void putRule(JsonWriter& json, const RuleText& rule) {
  json.beginObject();
  json.key("id");
  json.string(rule.id);
  json.key("name");
  json.string(rule.name);
  putText(json, "shortDescription", rule.shortDescription);
  putText(json, "fullDescription", rule.fullDescription);
  putText(json, "help", rule.help);
  json.key("defaultConfiguration");
  json.beginObject();
  json.key("level");
  json.string(rule.level);
  json.endObject();
  json.endObject();
}

// Compares plain ranges, so the answer does not vary with the locale as that of std::isalnum can.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Works on bytes, so a UTF-8 character gets one escape for each of its bytes: C3 A9 becomes
// "%C3%A9". A '%' is encoded too, so `text` must not be encoded already. Separators other than '/'
// have to be converted beforehand, or they are escaped like other bytes.
void appendPercentEncoded(std::string& out, std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte) || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  }
}

}  // namespace

std::string uriOfPath(const std::string& path) {
  std::string slashed = path;
  for (char& c : slashed) {
    if (platform::isSeparator(c)) c = '/';
  }
  std::string uri;
  // Where the system's separator is '/', a ':' is an ordinary character of a name: "a:b" is then
  // relative and becomes "a%3Ab", which cannot be read as a scheme.
  const bool drive = slashed.size() >= 2 && slashed[1] == ':' && platform::kSeparator == '\\';
  if (slashed.rfind("//", 0) == 0) {
    // A network path: its server is the URI's authority.
    uri = "file:";
    appendPercentEncoded(uri, slashed);
  } else if (drive) {
    uri = "file:///";
    uri += slashed.substr(0, 2);
    appendPercentEncoded(uri, std::string_view(slashed).substr(2));
  } else if (!slashed.empty() && slashed[0] == '/') {
    uri = "file://";
    appendPercentEncoded(uri, slashed);
  } else {
    appendPercentEncoded(uri, slashed);
  }
  return uri;
}

// Returns with four containers open: the document, `runs`, the run and `results`.
SarifLog::SarifLog(ReportOutput& out, const std::string& version, bool unreferenced)
    : out_(out), json_(out.text()) {
  json_.beginObject();
  json_.key("$schema");
  json_.string("https://json.schemastore.org/sarif-2.1.0.json");
  json_.key("version");
  json_.string("2.1.0");
  json_.key("runs");
  json_.beginArray();
  json_.beginObject();
  json_.key("tool");
  json_.beginObject();
  json_.key("driver");
  json_.beginObject();
  json_.key("name");
  json_.string("depcheck");
  json_.key("version");
  json_.string(version);
  // Where the Debian package (and an install into /usr) puts the manual.
  json_.key("informationUri");
  json_.string("file:///usr/share/doc/depcheck/");
  json_.key("rules");
  json_.beginArray();
  putRule(json_, kRules[0]);
  putRule(json_, kRules[1]);
  // A log made without this rule must not be given a `kUnreferencedFile` result: its index, 2,
  // would lie past the two rules listed.
  if (unreferenced) putRule(json_, kRules[2]);
  json_.endArray();
  json_.endObject();
  json_.endObject();
  json_.key("columnKind");
  json_.string("unicodeCodePoints");
  json_.key("results");
  json_.beginArray();
}

void SarifLog::add(const SarifResult& result) {
  const RuleText& rule = kRules[static_cast<int>(result.rule)];
  const bool absent =
      result.baselineState != nullptr && std::string_view(result.baselineState) == "absent";
  json_.beginObject();
  json_.key("ruleId");
  json_.string(rule.id);
  json_.key("ruleIndex");
  json_.number(static_cast<int>(result.rule));
  // SARIF takes a result without `kind` as "fail", and wants the level "none" with other kinds, so
  // the two are written together.
  if (absent) {
    // What the baseline had that is there no more: no failure now.
    json_.key("kind");
    json_.string("pass");
    json_.key("level");
    json_.string("none");
  } else {
    json_.key("level");
    json_.string(rule.level);
  }
  json_.key("message");
  json_.beginObject();
  json_.key("text");
  json_.string(result.message);
  json_.endObject();
  if (!result.path.empty()) {
    json_.key("locations");
    json_.beginArray();
    json_.beginObject();
    json_.key("physicalLocation");
    json_.beginObject();
    json_.key("artifactLocation");
    json_.beginObject();
    json_.key("uri");
    json_.string(uriOfPath(result.path));
    json_.endObject();
    // A finding of the whole file (an unreferenced one, a fixed one, the
    // input itself) is at its start: a region of no bytes.
    json_.key("region");
    json_.beginObject();
    json_.key("byteOffset");
    json_.number(static_cast<int64_t>(result.offset));
    json_.key("byteLength");
    json_.number(static_cast<int64_t>(result.length));
    json_.endObject();
    json_.endObject();
    json_.endObject();
    json_.endArray();
  }
  // Lets a reader of the log match this result with the same finding in another run.
  json_.key("partialFingerprints");
  json_.beginObject();
  json_.key("depcheck/v1");
  json_.string(result.fingerprint);
  json_.endObject();
  if (result.baselineState != nullptr) {
    json_.key("baselineState");
    json_.string(result.baselineState);
  }
  json_.endObject();
  // Called between results, so a big log goes out in pieces while the array is still open.
  out_.flushIfFull();
}

// Closes, innermost first, what the constructor left open.
void SarifLog::finish() {
  json_.endArray();
  json_.endObject();
  json_.endArray();
  json_.endObject();
  out_.text() += '\n';
}

void SarifReport::add(const Check& check) {
  CheckPaths paths(check, check.input, platform::kSeparator);
  SarifResult result;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (isMissing(entry)) {
      // The one object serves all findings, so it is reset for each: otherwise a name without a
      // known spot would keep the region of the finding before it.
      result = SarifResult();
      const std::string path = paths.of(slot);
      const std::string_view name = slot == 0 ? std::string_view(check.input) : entry->name;
      result.message = missingFileMessage(name, findings.absence, path);
      // The input, named by no model, is where it was looked for.
      result.path = findings.namedBy < 0 ? path : paths.ofModel(findings.namedBy);
      // `spots` can be shorter than the list of names, or hold no place for this one; the region
      // then stays 0 and 0, the file as a whole.
      if (static_cast<size_t>(slot) < check.spots.size() &&
          check.spots[static_cast<size_t>(slot)].known) {
        const NameSpot& spot = check.spots[static_cast<size_t>(slot)];
        result.offset = spot.offset;
        result.length = spot.length;
      }
      // Made from names and not from offsets, so it stays the same when the name's text moves
      // within the model's bytes.
      result.fingerprint = findingFingerprint(
          "missing-file", findings.namedBy < 0 ? "" : modelInCheck(check, findings.namedBy),
          modelInCheck(check, slot));
      // Without a baseline verdict the pointer stays null, and the log leaves the property out.
      if (findings.baseline != BaselineState::kNone)
        result.baselineState = findings.baseline == BaselineState::kKnown ? "unchanged" : "new";
      log_.add(result);
    }
    // Tested apart from the missing case, because a file that is there can be damaged.
    if (findings.damage().kind != DamageKind::kNone) {
      result = SarifResult();
      result.rule = SarifRule::kDamagedModel;
      result.path = paths.of(slot);
      result.message = damagedModelMessage(result.path, findings.damage());
      result.offset = findings.damage().offset;
      // The end of the file, or where reading failed: a place, no byte.
      const bool atTheEnd = findings.damage().kind == DamageKind::kCutShort ||
                            findings.damage().kind == DamageKind::kReadFailed;
      // A model cut short after 100 bytes gives offset 100 and length 0; a length of 1 would reach
      // past its end.
      result.length = atTheEnd ? 0 : 1;
      result.fingerprint = findingFingerprint("damaged-model", modelInCheck(check, slot));
      log_.add(result);
    }
  }
  // Fixed files come from the baseline as names, not slots, so their paths are joined from the
  // input's folder.
  const platform::PathJoiner fromInput(platform::directoryPart(check.input), platform::kSeparator);
  for (const FixedFile& fixed : check.baselineCounts.fixedFiles) {
    result = SarifResult();
    // An empty name stands for the input itself. An empty `namedBy` beside a name means that the
    // input named the file.
    const bool input = fixed.name.empty();
    const std::string path = input ? paths.of(0) : fromInput.of(fixed.name);
    result.message = fixedFileMessage(input ? check.input : fixed.name, path);
    result.path = input || fixed.namedBy.empty() ? paths.of(0) : fromInput.of(fixed.namedBy);
    // As the run that missed it made it: the baseline compares the same texts.
    const std::string namedBy = input                   ? std::string()
                                : fixed.namedBy.empty() ? modelInCheck(check, 0)
                                                        : fixed.namedBy;
    // Takes its parts in the same order as the missing-file fingerprint above; otherwise a fixed
    // file would not match the result that once reported it missing.
    result.fingerprint =
        findingFingerprint("missing-file", namedBy, input ? modelInCheck(check, 0) : fixed.name);
    result.baselineState = "absent";
    log_.add(result);
  }
}

}  // namespace depcheck
