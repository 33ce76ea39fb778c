/*
 * Writes checks as one JSON document, straight into the text of a ReportOutput. The list's
 * constructor opens the document and its array of checks, add() has putCheck write one check and
 * takes back its counts, and finish() closes the array and writes the sums, so the calls must come
 * in that order with finish() once at the end. Within a check the files go out in slot order
 * through putFile, and a large check is cut into pieces that each have a writer and counts of
 * their own. The put functions outside the unnamed namespace build single members and expect an
 * object to be open.
 */
#include "report/json_report.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

#include "report/check_paths.h"
#include "report/json_writer.h"

namespace depcheck {

void putJsonText(JsonWriter& json, const std::string& key, std::string_view text) {
  json.key(key);
  json.string(text);
  // string() has already put U+FFFD for each bad sequence, which loses the bytes. The name
  // caf\xE9.mip thus gets a sibling holding 636166e92e6d6970.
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
  // The second list can only follow once the first is closed, so the first pass just notes whether
  // it is needed.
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
      // Folder and name are joined with nothing between them, so any separator has to be part of
      // one of the two.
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

void putJsonPath(JsonWriter& json, const std::string& key, const std::string* path) {
  if (path == nullptr) {
    json.key(key);
    json.null();
  } else {
    putJsonText(json, key, *path);
  }
}

namespace {

// What one check counts for the summary.
struct CheckCounts {
  int64_t files = 0;
  int64_t missing = 0;
  int64_t damaged = 0;
};

// The slot must hold an entry, since it is dereferenced unchecked. `path` is only a buffer: its
// old content is dropped, and its capacity serves the next file.
void putFile(JsonWriter& json, const Check& check, int32_t slot, CheckPaths& paths,
             std::string& path) {
  const NameEntry& entry = *check.names.at(slot);
  const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  const bool exists = !isMissing(&entry);
  path.clear();
  paths.append(path, slot);
  // Most files have nothing rare to tell but at most the spelling they were
  // found by, and names of printable ASCII: their object is written in one
  // step.
  const std::string& foundAs = findings.diskPath();
  // isAscii() lets through 0x20 to 0x7F only, so a quote and a backslash are all that flatObject()
  // has to escape. Text with control bytes or bytes from 0x80 up must take the long way below.
  if (findings.clashes().empty() && findings.damage().kind == DamageKind::kNone &&
      findings.hints().empty() && findings.baseline == BaselineState::kNone &&
      JsonWriter::isAscii(entry.name) && JsonWriter::isAscii(path) &&
      (foundAs.empty() || JsonWriter::isAscii(foundAs))) {
    const NameEntry* parent = findings.namedBy < 0 ? nullptr : check.names.at(findings.namedBy);
    const std::string* parentPath = parent == nullptr ? nullptr : &paths.ofModel(findings.namedBy);
    // A parent whose name or path fails the test falls through to the long way; nothing has been
    // written yet at this point.
    if (parent == nullptr ||
        (JsonWriter::isAscii(parent->name) && JsonWriter::isAscii(*parentPath))) {
      // A 64-bit number takes at most 20 characters with its sign. to_chars adds no terminator, so
      // the length comes from end.ptr.
      char depth[24];
      const std::to_chars_result end =
          std::to_chars(std::begin(depth), std::end(depth), findings.depth);
      // The members only view their texts, so `path`, `depth` and the parent's path must stay
      // unchanged until flatObject() has copied them.
      JsonWriter::Member members[8] = {
          {"name", entry.name, true},
          {"path", path, true},
          {"exists", exists ? "true" : "false", false},
          {"namedBy", parent == nullptr ? "null" : std::string_view(parent->name),
           parent != nullptr},
          {"namedByPath", parent == nullptr ? "null" : std::string_view(*parentPath),
           parent != nullptr},
          {"depth", std::string_view(depth, static_cast<size_t>(end.ptr - depth)), false},
      };
      // Six members are in every object and two are optional: a missing file with a foundAs fills
      // all eight places.
      size_t count = 6;
      if (!foundAs.empty()) members[count++] = {"foundAs", foundAs, true};
      if (!exists) members[count++] = {"reason", platform::describeAbsence(findings.absence), true};
      json.flatObject(members, count);
      return;
    }
  }
  // The long way keeps the member order of the short one, so the two forms of a file's object must
  // be changed together.
  json.beginObject();
  putJsonText(json, "name", entry.name);
  putJsonText(json, "path", path);
  json.key("exists");
  json.boolean(exists);
  const NameEntry* parent = findings.namedBy < 0 ? nullptr : check.names.at(findings.namedBy);
  if (parent == nullptr) {
    json.key("namedBy");
    json.null();
  } else {
    putJsonText(json, "namedBy", parent->name);
  }
  putJsonPath(json, "namedByPath",
              findings.namedBy < 0 ? nullptr : &paths.ofModel(findings.namedBy));
  json.key("depth");
  json.number(findings.depth);
  if (!findings.diskPath().empty()) putJsonText(json, "foundAs", findings.diskPath());
  if (!exists) {
    json.key("reason");
    json.string(platform::describeAbsence(findings.absence));
  }
  if (!findings.clashes().empty()) {
    putJsonTexts(json, "clashes", findings.clashes());
  }
  if (findings.damage().kind != DamageKind::kNone) {
    json.key("damage");
    json.string(describeDamage(findings.damage()));
    json.key("damageOffset");
    json.number(static_cast<int64_t>(findings.damage().offset));
  }
  putMissingFileNotes(json, findings.hints(), findings.baseline);
  json.endObject();
}

// Files whose entries are made apart, at a time, and the fewest files that
// are worth threads.
constexpr int32_t kFilesAPiece = 1024;
constexpr int32_t kThreadsFrom = 4 * kFilesAPiece;

// One check of the document, at whatever depth `json` stands.
CheckCounts putCheck(JsonWriter& json, const Check& check, const ReportOptions& options,
                     ReportOutput& out) {
  json.beginObject();
  if (options.asBaseline) {
    json.key("inputFrom");
    json.string("baseline");
    putJsonText(json, "input", options.baselineInput);
  } else {
    putJsonText(json, "input", check.input);
  }
  // A baseline's paths are seen from its own folder, as its input is.
  const CheckPaths paths(check, options.asBaseline ? options.baselineInput : check.input,
                         platform::kSeparator);
  json.key("files");
  json.beginArray();
  const int32_t count = check.names.count();
  const auto kept = [&](int32_t slot) {
    const NameEntry* entry = check.names.at(slot);
    return entry != nullptr && (!options.missingOnly || isMissing(entry));
  };
  // The first file listed starts the array's first line.
  int32_t firstKept = 0;
  while (firstKept < count && !kept(firstKept)) ++firstKept;
  // The files of piece i are those from slot i * size, each piece counted
  // and written by a writer of its own inside the array.
  const int32_t size = count < kThreadsFrom ? std::max(count, 1) : kFilesAPiece;
  // Rounded up: 5000 slots make 5 pieces, the last one with 904 slots, and 3000 make a single
  // piece. With no slots the size is 1, which avoids a division by zero and gives no pieces.
  const auto pieces = static_cast<size_t>((count + size - 1) / size);
  std::vector<CheckCounts> countsOf(pieces);
  // Pieces can run side by side, so the body only reads what they share and writes to its own text
  // and its own place in countsOf. The sums below need every piece to be done when addPieces
  // returns.
  out.addPieces(pieces, count < kThreadsFrom ? 1 : options.jobs, [&](size_t i, std::string& text) {
    const int32_t first = static_cast<int32_t>(i) * size;
    const int32_t end = std::min(count, first + size);
    // Only the piece holding the first listed file starts the array; the others begin with a
    // comma. If slot 1500 of 5000 is the first listed, piece 0 writes nothing and piece 1, slots
    // 1024 to 2047, gets true.
    JsonWriter piece(text, json, first <= firstKept && firstKept < end);
    // putFile needs a CheckPaths it may change, so each piece works on a copy.
    CheckPaths ownPaths = paths;
    std::string path;  // one buffer for every file's path
    // Counted here, and kept once: pieces side by side share a cache line.
    CheckCounts counts;
    for (int32_t slot = first; slot < end; ++slot) {
      const NameEntry* entry = check.names.at(slot);
      if (entry == nullptr) continue;
      // Counting comes before the kept() test, so the totals cover every entry even when only
      // missing files are listed.
      ++counts.files;
      if (check.findings[static_cast<size_t>(slot)].damage().kind != DamageKind::kNone)
        ++counts.damaged;
      if (isMissing(entry)) ++counts.missing;
      if (kept(slot)) putFile(piece, check, slot, ownPaths, path);
    }
    countsOf[i] = counts;
  });
  // `json` saw none of the elements the pieces wrote. It must be told before endArray(), which
  // otherwise closes the array as an empty one, without a line break; with nothing listed, that
  // gives [].
  if (firstKept < count) json.elementsWrittenApart();
  CheckCounts counts;
  for (const CheckCounts& some : countsOf) {
    counts.files += some.files;
    counts.missing += some.missing;
    counts.damaged += some.damaged;
  }
  json.endArray();
  json.key("missing");
  json.number(counts.missing);
  if (check.baselineCounts.used) {
    json.key("baselineNew");
    json.number(check.baselineCounts.fresh);
    json.key("baselineKnown");
    json.number(check.baselineCounts.known);
    json.key("baselineFixed");
    json.number(check.baselineCounts.fixed);
  }
  json.endObject();
  return counts;
}

}  // namespace

void renderJsonReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  JsonReportList list(out);
  list.add(check, options);
  list.finish();
}

// json_ appends to the same text that out_ hands to putCheck for its pieces, so `out` must outlive
// the list.
JsonReportList::JsonReportList(ReportOutput& out) : out_(out), json_(out.text()) {
  json_.beginObject();
  // First, so that a reader can tell a report of this tool, and its version
  // of the document, before anything else.
  json_.key("depcheckReport");
  json_.number(kJsonReportVersion);
  json_.key("checks");
  json_.beginArray();
}

void JsonReportList::add(const Check& check, const ReportOptions& options) {
  const CheckCounts counts = putCheck(json_, check, options, out_);
  ++models_;
  files_ += counts.files;
  missing_ += counts.missing;
  damaged_ += counts.damaged;
}

// Closes what the constructor opened: the array first, then, after the summary's own end, the
// document's object.
void JsonReportList::finish() {
  json_.endArray();
  json_.key("summary");
  json_.beginObject();
  json_.key("models");
  json_.number(models_);
  json_.key("files");
  json_.number(files_);
  json_.key("missing");
  json_.number(missing_);
  json_.key("damaged");
  json_.number(damaged_);
  json_.endObject();
  json_.endObject();
  out_.text() += '\n';
}

}  // namespace depcheck
