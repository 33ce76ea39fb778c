/*
 * Turns a finished audit into each of the line and data formats: text, JSON, a plain list of
 * paths, SARIF, GitHub commands and JUnit. Every renderer reads the same Audit and appends to a
 * ReportOutput, offering to flush between entries of long lists. Text works from names relative to
 * the folder, while JSON, SARIF, GitHub and JUnit also need the paths that the audit fills only
 * with AuditSettings::findingPaths. Case mismatches are listed in text and JSON alone.
 * Fingerprints are built from paths below the folder, so that a finding keeps its identity
 * wherever the audit is started from.
 */
#include "audit/audit_report.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/path_text.h"
#include "report/finding_text.h"
#include "report/github_report.h"
#include "report/json_report.h"
#include "report/json_writer.h"
#include "report/junit_report.h"
#include "report/report_format.h"
#include "report/report_paths.h"
#include "report/sarif_report.h"

namespace depcheck {

namespace {

void line(std::string& text, const std::string& label, int64_t value) {
  text += label + ": " + std::to_string(value) + "\n";
}

// `before`, the name escaped, then `after`.
void putName(std::string& text, const char* before, std::string_view name, const char* after) {
  // Only the name is escaped; `before` and `after` go in as they are and must be literals of this
  // file.
  text += before;
  appendEscaped(text, name);
  text += after;
}

// Each model quoted as every name is, so that a name holding " > " reads
// as one; the levels a long chain leaves out, unquoted, after the root.
void appendChain(std::string& text, const std::vector<std::string>& chain, int32_t leftOut) {
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) text += " > ";
    // The count stands after the root because that is where a shortened chain has its gap: 'r.vxm'
    // > 3 levels > 'm1.vxm'. Being unquoted, it cannot be taken for a model's name.
    if (i == 1 && leftOut > 0) {
      text += std::to_string(leftOut);
      text += leftOut == 1 ? " level > " : " levels > ";
    }
    text += '\'';
    appendEscaped(text, chain[i]);
    text += '\'';
  }
}

// The word brings its own leading space. The caller handles zero apart, as "no root", so in
// practice this chooses between "1 root" and "2 roots".
const char* rootsWord(size_t roots) { return roots == 1 ? " root" : " roots"; }

// Each file given to --affected-by, with the roots that reach it, each
// root's line the chain of models from it down to the one that names the
// file.
//   'art/Textures/plate.mip': 2 roots
//     'art/knight.vxm' > 'art/armour/plate.vxm'
//     'art/plate.vxm' (the file itself)
void renderAffectedText(const Audit& audit, ReportOutput& out) {
  out.text() += "\naffected:\n";
  for (const AffectedFile& file : audit.affected) {
    std::string& text = out.text();
    putName(text, "  '", file.file, "': ");
    text += file.roots.empty() ? std::string("no root")
                               : std::to_string(file.roots.size()) + rootsWord(file.roots.size());
    text += '\n';
    for (const AffectedRoot& root : file.roots) {
      out.text() += "    ";
      // No chain means that the file given is the root, which no model leads to.
      if (root.chain.empty()) {
        putName(out.text(), "'", root.root, "' (the file itself)");
      } else {
        appendChain(out.text(), root.chain, root.leftOut);
      }
      out.text() += '\n';
      out.flushIfFull();
    }
  }
}

// An unreferenced file that hints offer, with each name they offer it for.
void appendHintFor(std::string& text, const std::vector<HintFor>& marks) {
  for (const HintFor& mark : marks) {
    putName(text, " (hint for '", mark.name, "' in ");
    appendEscaped(text, mark.namedBy);
    text += ')';
  }
}

// The audited folder itself is the empty string and is shown as "./"; other folders are escaped
// and get a closing slash, so "old" reads "old/".
std::string folderText(const std::string& folder) {
  return folder.empty() ? std::string("./") : escapeName(folder) + "/";
}

void putNumber(JsonWriter& json, const char* key, int64_t value) {
  json.key(key);
  json.number(value);
}

// "affected": each file given, with the roots that reach it.
void renderAffectedJson(const Audit& audit, JsonWriter& json, ReportOutput& out) {
  json.key("affected");
  json.beginArray();
  for (const AffectedFile& file : audit.affected) {
    json.beginObject();
    putJsonText(json, "file", file.file);
    json.key("roots");
    json.beginArray();
    for (const AffectedRoot& root : file.roots) {
      json.beginObject();
      putJsonText(json, "root", root.root);
      putJsonTexts(json, "chain", root.chain);
      // Written only for a shortened chain, so a reader must take a missing key as zero levels
      // left out.
      if (root.leftOut > 0) putNumber(json, "chainLeftOut", root.leftOut);
      json.endObject();
      // The writer goes on appending to the output's text after this, so a flush in the middle of
      // an open array relies on that string object staying in place.
      out.flushIfFull();
    }
    json.endArray();
    json.endObject();
  }
  json.endArray();
}

// "unreferenced": the files by folder, each an object: its name, its path
// from the start directory, and the missing names whose hints offer it.
void renderUnreferencedJson(const Audit& audit, JsonWriter& json, ReportOutput& out) {
  json.key("unreferenced");
  json.beginArray();
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    json.beginObject();
    putJsonText(json, "folder", folder.folder);
    json.key("files");
    json.beginArray();
    // The prefix that turns a leaf name into a path below the audited folder. It is empty for the
    // folder itself, as a leading slash would make the joined path wrong.
    const std::string below = folder.folder.empty() ? std::string() : folder.folder + "/";
    auto target = folder.hintTargets.begin();
    for (size_t i = 0; i < folder.files.size(); ++i) {
      json.beginObject();
      putJsonText(json, "name", folder.files[i]);
      putJsonText(json, "path", pathBelowFolder(audit.folder, below + folder.files[i]));
      // The array is written for each file, empty when no hint offers it, so that readers find the
      // same keys on every entry.
      json.key("hintFor");
      json.beginArray();
      // The targets are sorted by index, so one iterator moving along with `i` finds them without
      // a search. It advances only on a match, which is why an index out of order would hide the
      // ones after it.
      if (target != folder.hintTargets.end() && target->first == i) {
        for (const HintFor& mark : target->second) {
          json.beginObject();
          putJsonText(json, "name", mark.name);
          putJsonText(json, "namedByPath", mark.namedByPath);
          json.endObject();
        }
        ++target;
      }
      json.endArray();
      json.endObject();
      out.flushIfFull();
    }
    json.endArray();
    json.endObject();
  }
  json.endArray();
}

// An unreferenced file as a path from the start directory.
std::string pathInFolder(const platform::PathJoiner& inFolder, const UnreferencedFolder& folder,
                         const std::string& file) {
  return inFolder.of(folder.folder.empty() ? file : folder.folder + "/" + file);
}

}  // namespace

namespace {

// Lists of at least this many lines are made in pieces of kTextPiece lines,
// on several threads.
constexpr size_t kTextPiecesFrom = 16384;
constexpr size_t kTextPiece = 4096;

// The lines of `count` items, line `i` made by `make(i, text)`: in pieces on
// up to `jobs` threads when they are many, each piece into a text of its own.
void addLines(ReportOutput& out, size_t count, int jobs,
              const std::function<void(size_t, std::string&)>& make) {
  // A short list, or a run with one job, is written on this thread straight into the output, with
  // a chance to flush after each line.
  if (count < kTextPiecesFrom || jobs <= 1) {
    for (size_t i = 0; i < count; ++i) {
      make(i, out.text());
      out.flushIfFull();
    }
    return;
  }
  // The division rounds up: 16384 lines make 4 pieces, 16385 make 5, the last with a single line,
  // which the std::min below keeps from running past `count`. Here `make` is called from several
  // threads at once, so it may write only to the text it is given or to state that belongs to its
  // piece.
  out.addPieces((count + kTextPiece - 1) / kTextPiece, jobs, [&](size_t piece, std::string& text) {
    for (size_t i = piece * kTextPiece; i < std::min(count, (piece + 1) * kTextPiece); ++i)
      make(i, text);
  });
}

// A missing file's lines; `hintLines` keeps the lines of each list of hints
// made so far.
void appendMissingFile(std::string& text, const MissingFile& file,
                       std::unordered_map<const void*, std::string>& hintLines) {
  putName(text, "  '", file.name, "'");
  if (!file.chain.empty()) {
    text += " via ";
    appendChain(text, file.chain, file.leftOut);
  }
  // Plain absence is the usual case and goes unsaid; only another reason is worth a note on the
  // line.
  if (file.absence != platform::Absence::kNotFound) {
    text += " (";
    text += platform::describeAbsence(file.absence);
    text += ')';
  }
  if (file.baseline != BaselineState::kNone) {
    text += file.baseline == BaselineState::kNew ? " (new)" : " (known)";
  }
  text += '\n';
  if (!file.hints.empty()) {
    // Roots that miss the same file share its hints: their lines are
    // made once.
    std::string& lines = hintLines[file.hints.identity()];
    // An empty string means that these lines were not made yet. That holds because the list has at
    // least one hint here, so making them leaves some text. The key is the identity of the list,
    // not its content, and so is good only while the audit is alive; the maps last no longer than
    // one render.
    if (lines.empty()) {
      for (const HintList::Item hint : file.hints)
        putName(lines, "    hint: '", hint.path(), "'\n");
    }
    text += lines;
  }
}

}  // namespace

void renderAuditText(const Audit& audit, ReportOutput& out, int jobs) {
  std::string& text = out.text();
  text += "Audit of '" + escapeName(audit.folder) + "'\n";
  line(text, "models found", audit.models);
  line(text, "roots", static_cast<int64_t>(audit.roots.size()));
  // With only the affected roots reported, this row appears and the unreferenced one below does
  // not, since that count cannot be told from a part of the roots.
  if (audit.affectedOnly) line(text, "affected roots", audit.affectedRoots);
  line(text, "files checked", audit.filesChecked);
  line(text, "missing", audit.missing);
  if (!audit.affectedOnly) line(text, "unreferenced", audit.unreferenced);
  line(text, "damaged models", static_cast<int64_t>(audit.damaged.size()));
  line(text, "case mismatches", static_cast<int64_t>(audit.caseMismatches.size()));
  if (audit.affectedOnly) renderAffectedText(audit, out);
  // Shared by all roots written on this thread, so a file missed by many roots has its hint lines
  // made once.
  std::unordered_map<const void*, std::string> hintLines;
  for (const RootMisses& root : audit.misses) {
    putName(out.text(), "\nmissing from '", root.root, "':\n");
    // The same test as in addLines, made here because the two ways keep their hint lines
    // differently: one map for all roots here, one for each piece below.
    if (root.files.size() < kTextPiecesFrom || jobs <= 1) {
      for (const MissingFile& file : root.files) {
        appendMissingFile(out.text(), file, hintLines);
        out.flushIfFull();
      }
      continue;
    }
    // A piece a thread, each with the hint lines it made.
    const size_t pieces = (root.files.size() + kTextPiece - 1) / kTextPiece;
    std::vector<std::unordered_map<const void*, std::string>> pieceHints(pieces);
    addLines(out, root.files.size(), jobs, [&](size_t i, std::string& lines) {
      appendMissingFile(lines, root.files[i], pieceHints[i / kTextPiece]);
    });
  }
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    out.text() += "\nunreferenced in " + folderText(folder.folder) + ":\n";
    // Moves along with the files as in the JSON form, relying on the targets being in file order.
    auto target = folder.hintTargets.begin();
    for (size_t i = 0; i < folder.files.size(); ++i) {
      putName(out.text(), "  ", folder.files[i], "");
      if (target != folder.hintTargets.end() && target->first == i) {
        appendHintFor(out.text(), target->second);
        ++target;
      }
      out.text() += '\n';
      out.flushIfFull();
    }
  }
  if (!audit.damaged.empty()) out.text() += "\ndamaged models:\n";
  for (const DamagedModel& model : audit.damaged) {
    out.text() += "  '" + escapeName(model.model) + "': byte " +
                  std::to_string(model.damage.offset) + ": " + describeDamage(model.damage) + "\n";
    out.flushIfFull();
  }
  if (!audit.caseMismatches.empty()) out.text() += "\nfound only under another case:\n";
  // The lambda reads the audit and writes only to the text it is handed, so it may run on several
  // threads when the list is long.
  addLines(out, audit.caseMismatches.size(), jobs, [&](size_t i, std::string& lines) {
    const CaseMismatch& mismatch = audit.caseMismatches[i];
    putName(lines, "  '", mismatch.name, "' found as '");
    putName(lines, "", mismatch.foundAs, "' (named by '");
    putName(lines, "", mismatch.namedBy, "')\n");
  });
}

void renderAuditJson(const Audit& audit, ReportOutput& out) {
  // The writer is bound to the output's text for the whole report. Each object and array opened
  // below has to be closed in the reverse order, including those that the helpers open.
  JsonWriter json(out.text());
  json.beginObject();
  json.key("depcheckReport");
  json.number(kJsonReportVersion);
  putJsonText(json, "folder", audit.folder);
  json.key("summary");
  json.beginObject();
  putNumber(json, "models", audit.models);
  putNumber(json, "roots", static_cast<int64_t>(audit.roots.size()));
  // The summary has either this key or "unreferenced", as the report has either the "affected"
  // list or the "unreferenced" one.
  if (audit.affectedOnly) putNumber(json, "affectedRoots", audit.affectedRoots);
  putNumber(json, "filesChecked", audit.filesChecked);
  putNumber(json, "missing", audit.missing);
  if (!audit.affectedOnly) putNumber(json, "unreferenced", audit.unreferenced);
  putNumber(json, "damagedModels", static_cast<int64_t>(audit.damaged.size()));
  putNumber(json, "caseMismatches", static_cast<int64_t>(audit.caseMismatches.size()));
  json.endObject();
  putJsonTexts(json, "roots", audit.roots);
  if (audit.affectedOnly) renderAffectedJson(audit, json, out);
  json.key("missing");
  json.beginArray();
  for (const RootMisses& root : audit.misses) {
    json.beginObject();
    putJsonText(json, "root", root.root);
    json.key("files");
    json.beginArray();
    for (const MissingFile& file : root.files) {
      json.beginObject();
      putJsonText(json, "name", file.name);
      putJsonText(json, "path", file.path);
      putJsonTexts(json, "chain", file.chain);
      if (file.leftOut > 0) putNumber(json, "chainLeftOut", file.leftOut);
      // When the root itself is missing its chain is empty and no model named it, so a null
      // pointer is passed in place of an empty path.
      putJsonPath(json, "namedByPath", file.chain.empty() ? nullptr : &file.namedByPath);
      json.key("reason");
      json.string(platform::describeAbsence(file.absence));
      putMissingFileNotes(json, file.hints, file.baseline);
      json.endObject();
      out.flushIfFull();
    }
    json.endArray();
    json.endObject();
  }
  json.endArray();
  if (!audit.affectedOnly) renderUnreferencedJson(audit, json, out);
  json.key("damaged");
  json.beginArray();
  // Made once for the loop, as each damaged model is relative to the same folder and needs its
  // path from the start directory.
  const platform::PathJoiner inFolder(audit.folder, platform::kSeparator);
  for (const DamagedModel& model : audit.damaged) {
    json.beginObject();
    putJsonText(json, "model", model.model);
    putJsonText(json, "path", inFolder.of(model.model));
    putNumber(json, "offset", static_cast<int64_t>(model.damage.offset));
    json.key("damage");
    json.string(describeDamage(model.damage));
    json.endObject();
  }
  json.endArray();
  json.key("caseMismatches");
  json.beginArray();
  for (const CaseMismatch& mismatch : audit.caseMismatches) {
    json.beginObject();
    putJsonText(json, "name", mismatch.name);
    putJsonText(json, "path", mismatch.path);
    putJsonText(json, "foundAs", mismatch.foundAs);
    putJsonText(json, "namedBy", mismatch.namedBy);
    putJsonText(json, "namedByPath", mismatch.namedByPath);
    json.endObject();
    out.flushIfFull();
  }
  json.endArray();
  json.endObject();
  // Ends the report with a line break after the outermost object is closed.
  out.text() += '\n';
}

// Lists the unreferenced files only, as paths from the start directory, one entry each. `nullEnds`
// goes to PathsReport, which decides how an entry ends. The names are not escaped here, because
// the list is meant to be used as paths.
void renderAuditPaths(const Audit& audit, bool nullEnds, ReportOutput& out) {
  PathsReport paths(out, nullEnds);
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    const std::string below = folder.folder.empty() ? std::string() : folder.folder + "/";
    for (const std::string& file : folder.files)
      paths.add(pathBelowFolder(audit.folder, below + file));
  }
}

namespace {

// A root's missing file as findings are told apart from run to run: the
// root below the folder, the model that named it as the root's check sees
// it, and the name.
std::string fingerprintOf(const std::string& root, const MissingFile& file) {
  // A chain of one model is the root alone, and the root's own check knows it by its leaf name, so
  // "ships/a.vxm" counts as "a.vxm". A longer chain gives its last model, the one that names the
  // file. With an empty chain the root itself is missing: the naming model is empty and the root's
  // leaf name stands as the name. Changing any of these parts makes known findings look new in
  // later runs.
  return findingFingerprint(
      "missing-file", comparablePath(root),
      file.chain.empty()
          ? ""
          : comparablePath(file.chain.size() == 1 ? platform::leafPart(root) : file.chain.back()),
      file.chain.empty() ? comparablePath(platform::leafPart(root)) : comparablePath(file.name));
}

}  // namespace

void renderAuditSarif(const Audit& audit, const std::string& version, ReportOutput& out) {
  SarifLog log(out, version, true);
  const platform::PathJoiner inFolder(audit.folder, platform::kSeparator);
  for (const RootMisses& root : audit.misses) {
    const std::string input = inFolder.of(root.root);
    for (const MissingFile& file : root.files) {
      SarifResult result;
      result.message = missingFileMessage(file.name, file.absence, file.path);
      // The result points at the model that names the missing file, as that is where the fix is
      // made, with the spot giving the place of the name in it. A missing root has no such model,
      // so its own path is used.
      result.path = file.chain.empty() ? file.path : file.namedByPath;
      result.offset = file.spot.offset;
      result.length = file.spot.length;
      result.fingerprint = fingerprintOf(root.root, file);
      // Without a baseline the state stays unset. Otherwise a finding that the baseline knew is
      // "unchanged", in SARIF's terms, and one it did not is "new".
      if (file.baseline != BaselineState::kNone)
        result.baselineState = file.baseline == BaselineState::kKnown ? "unchanged" : "new";
      log.add(result);
    }
    // The names kept for fixed files are joined to the directory of the root, not to the audited
    // folder, so a root in a subfolder needs a joiner of its own.
    const platform::PathJoiner fromRoot(platform::directoryPart(input), platform::kSeparator);
    for (const FixedFile& fixed : root.fixed) {
      SarifResult result;
      // A fixed entry without a name stands for the root itself, which was missing and is there
      // now.
      const bool itself = fixed.name.empty();
      const std::string path = itself ? input : fromRoot.of(fixed.name);
      result.message = fixedFileMessage(itself ? root.root : fixed.name, path);
      result.path = itself || fixed.namedBy.empty() ? input : fromRoot.of(fixed.namedBy);
      // Rebuilds just the name and chain that fingerprintOf reads, so that a fixed file gets the
      // fingerprint it had while missing. For a.mip named by wheel.vxm under ships/a.vxm the chain
      // becomes both models and the last one counts; with no naming model it is the root alone,
      // and its leaf name counts; for the root itself it stays empty.
      MissingFile same;
      same.name = fixed.name;
      if (!itself) same.chain.push_back(root.root);
      if (!fixed.namedBy.empty()) same.chain.push_back(fixed.namedBy);
      result.fingerprint = fingerprintOf(root.root, same);
      // SARIF's word for a result that was in the baseline and is no longer found.
      result.baselineState = "absent";
      log.add(result);
    }
  }
  for (const DamagedModel& model : audit.damaged) {
    SarifResult result;
    result.rule = SarifRule::kDamagedModel;
    result.path = inFolder.of(model.model);
    result.message = damagedModelMessage(result.path, model.damage);
    result.offset = model.damage.offset;
    // A model that is cut short or could not be read gets a length of zero, as there is no wrong
    // byte to mark; other damage marks the one byte at its offset.
    result.length =
        model.damage.kind == DamageKind::kCutShort || model.damage.kind == DamageKind::kReadFailed
            ? 0
            : 1;
    result.fingerprint = findingFingerprint("damaged-model", comparablePath(model.model));
    log.add(result);
  }
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    for (const std::string& file : folder.files) {
      SarifResult result;
      result.rule = SarifRule::kUnreferencedFile;
      result.path = pathInFolder(inFolder, folder, file);
      result.message = unreferencedFileMessage(result.path);
      // Taken from the path below the folder, not from result.path, which depends on the directory
      // the run was started in.
      result.fingerprint = findingFingerprint(
          "unreferenced-file",
          comparablePath(folder.folder.empty() ? file : folder.folder + "/" + file));
      log.add(result);
    }
  }
  // Closes the log, so it has to come after the last result is added.
  log.finish();
}

namespace {

// Takes a copy and turns each separator into a forward slash. The missing files' paths come with
// the system's separator, while GitHub names files with forward slashes on every system.
std::string slashed(std::string path) {
  for (char& c : path) {
    if (platform::isSeparator(c)) c = '/';
  }
  return path;
}

}  // namespace

void renderAuditGithub(const Audit& audit, ReportOutput& out) {
  // Joined with a forward slash from the start, so the paths of models and unreferenced files need
  // no conversion below.
  const platform::PathJoiner inFolder(audit.folder, '/');
  for (const RootMisses& root : audit.misses) {
    for (const MissingFile& file : root.files) {
      // Missing files are errors, damaged models warnings and unreferenced files notices. The
      // annotation sits on the naming model, or on the root's own path when the root is what is
      // missing.
      appendGithubCommand(out.text(), GithubLevel::kError,
                          slashed(file.chain.empty() ? file.path : file.namedByPath),
                          "missing file", missingFileMessage(file.name, file.absence, file.path));
      out.flushIfFull();
    }
  }
  for (const DamagedModel& model : audit.damaged) {
    const std::string path = inFolder.of(model.model);
    appendGithubCommand(out.text(), GithubLevel::kWarning, path, "damaged model",
                        damagedModelMessage(path, model.damage));
  }
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    for (const std::string& file : folder.files) {
      const std::string path = pathInFolder(inFolder, folder, file);
      appendGithubCommand(out.text(), GithubLevel::kNotice, path, "unreferenced file",
                          unreferencedFileMessage(path));
      out.flushIfFull();
    }
  }
  // A closing notice with the totals, tied to no file and so given an empty path. It is written
  // even when nothing was found.
  appendGithubCommand(out.text(), GithubLevel::kNotice, "", "depcheck",
                      "audit of " + escapeName(audit.folder) + ": " + std::to_string(audit.models) +
                          " models, " + std::to_string(audit.roots.size()) + " roots, " +
                          std::to_string(audit.filesChecked) + " files checked, " +
                          std::to_string(audit.missing) + " missing, " +
                          std::to_string(audit.unreferenced) + " unreferenced, " +
                          std::to_string(audit.damaged.size()) + " damaged");
}

void renderAuditJunit(const Audit& audit, ReportOutput& out) {
  JunitReport report(out);
  const platform::PathJoiner inFolder(audit.folder, platform::kSeparator);
  // Walks the misses alongside the roots. Both are in root order and the misses hold only some of
  // the roots, so one index is enough: with roots a, b, c and misses for a and c, it waits at c
  // while b passes. An entry whose root did not turn up in the list would hold back all those
  // after it.
  size_t missed = 0;  // the next root of `audit.misses`
  for (const std::string& root : audit.roots) {
    JunitCase testCase;
    testCase.name = inFolder.of(root);
    const std::string folder = platform::directoryPart(testCase.name);
    // The root's directory groups the cases in a JUnit viewer; a root in the start directory has
    // none, so a dot stands in.
    testCase.className = folder.empty() ? "." : folder;
    if (missed < audit.misses.size() && audit.misses[missed].root == root) {
      for (const MissingFile& file : audit.misses[missed].files) {
        std::string line = missingFileMessage(file.name, file.absence, file.path);
        // Only a file that some model names has this ending; a missing root stands on its own.
        if (!file.chain.empty()) line += ", named by '" + file.namedByPath + "'";
        testCase.failures.push_back(std::move(line));
      }
      ++missed;
    }
    // A case is added for each root, also for one that misses nothing, which then has no failures
    // and counts as passed.
    report.add(testCase);
  }
  // Damaged models and unreferenced files belong to no single root's case, so they are gathered as
  // notes for the end of the report and make no case fail.
  std::vector<std::string> notes;
  for (const DamagedModel& model : audit.damaged)
    notes.push_back(damagedModelMessage(inFolder.of(model.model), model.damage));
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    for (const std::string& file : folder.files)
      notes.push_back(unreferencedFileMessage(pathInFolder(inFolder, folder, file)));
  }
  report.finish(notes);
}

}  // namespace depcheck
