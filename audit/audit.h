#ifndef DEPCHECK_AUDIT_AUDIT_H_
#define DEPCHECK_AUDIT_AUDIT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "check/check_settings.h"
#include "check/model_cache.h"
#include "model/model_damage.h"
#include "platform/file_identity.h"
#include "platform/file_system.h"

// An audit looks at a folder of assets as a whole: it finds every model in
// it, takes as roots the models that no other model there names, checks
// each root as a run of its own (every cache shared), and gathers what the
// roots miss, the asset files that none of them reaches, the damaged models
// and the names that found their file only under another case. It only
// reads.

namespace depcheck {

struct AuditSettings {
  CheckSettings check;
  // When given, called with each root's finished check (on any thread),
  // before the audit takes in what it found: to add the hints of its
  // missing files, then whether a baseline knew each (`root` is the root's
  // path relative to the folder).
  std::function<void(Check& check, const std::string& root)> annotate;
  // Globs over paths relative to the folder (Windows rules): files loaded by
  // other means, never listed as unreferenced.
  std::vector<std::string> keep;
  // Globs of the same kind: when given, the models that match are the roots
  // (the levels and characters a game loads), instead of the models that no
  // other model names, and every file that none of them reaches is
  // unreferenced, stale models among them.
  std::vector<std::string> entries;
  // Paths of files (seen from the start directory) that a change touched,
  // there or deleted: when given, the audit finds the roots whose walks
  // reach each, and reports only those roots (their missing files, damaged
  // models and case mismatches), with no unreferenced files, which a part
  // of the roots cannot tell.
  std::vector<std::string> affectedBy;
  // Whether each missing file and case mismatch has its paths from the
  // start directory (`MissingFile::path` and `namedByPath`, and those of
  // `CaseMismatch`): only the forms that show them need them.
  bool findingPaths = true;
};

// The models of a long chain shown besides the root: the nearest, as the
// check's HTML report shows them, so that many missing files deep down a
// long chain make a report that grows with the chain, not with its square.
constexpr int kAuditChainNearest = 6;

// A file a root misses, with the models that lead to it from the root.
struct MissingFile {
  std::string name;  // as the last model of `chain` names it
  // The root (relative to the folder), then each model below it; of a chain
  // longer than kAuditChainNearest + 1 models, the root and the nearest
  // kAuditChainNearest, `leftOut` the levels between them.
  std::vector<std::string> chain;
  platform::Absence absence = platform::Absence::kNotFound;
  HintList hints;  // what the name probably meant
  BaselineState baseline = BaselineState::kNone;
  int32_t leftOut = 0;
  // From the start directory, with the system's separator: where it was
  // looked for, and the model that named it (empty for the root itself).
  std::string path{};
  std::string namedByPath{};
  // With `CheckSettings::keepNameSpots`: where the name stands in that model.
  NameSpot spot{};
};

struct RootMisses {
  std::string root;  // relative to the folder
  std::vector<MissingFile> files;
  // With a baseline that keeps them: what it had missing that is not now.
  std::vector<FixedFile> fixed{};
};

// A missing name that one of its hints offers an unreferenced file for:
// deleting the file would delete the fix.
struct HintFor {
  std::string name;         // missing, as the model names it
  std::string namedBy;      // that model, relative to the folder (seen from here outside it)
  std::string namedByPath;  // that model, as a path usable from the start directory
};

struct UnreferencedFolder {
  std::string folder;              // relative to the audited folder, "" for itself
  std::vector<std::string> files;  // leaf names as spelt on disk
  // The files of `files` that hints offer (by their place there, in order),
  // each with the missing names whose hints offer it; most files have none.
  std::vector<std::pair<size_t, std::vector<HintFor>>> hintTargets;
};

// A root whose walk reaches a file given to `AuditSettings::affectedBy`.
struct AffectedRoot {
  std::string root;  // as a path usable from the start directory
  // The model files from the root down to the one that names the file, as
  // paths usable from the start directory, shortened as a missing file's
  // chain is (`leftOut` the levels left out after the root); empty when the
  // file is the root itself.
  std::vector<std::string> chain;
  int32_t leftOut = 0;
};

struct AffectedFile {
  std::string file;                 // as given
  std::vector<AffectedRoot> roots;  // in root order; none when no root reaches it
};

struct DamagedModel {
  std::string model;  // relative to the folder
  ModelDamage damage;
};

struct CaseMismatch {
  std::string name;     // as the model names it
  std::string foundAs;  // the file's path on disk, relative to the folder when it is inside it
  std::string namedBy;  // the model that named it
  // From the start directory, with the system's separator: the file, and
  // the model that named it.
  std::string path{};
  std::string namedByPath{};
};

struct Audit {
  std::string folder;  // as given
  int32_t models = 0;
  std::vector<std::string> roots;  // relative to the folder, in path order
  // With entries: the patterns that match no model, in the order given
  // (then nothing was checked).
  std::vector<std::string> unmatchedEntries;
  // With `AuditSettings::affectedBy`: each file given, in order, with the
  // roots that reach it; only those roots' missing files (and their count),
  // damaged models and case mismatches are listed below, and no file is
  // looked at for being unreferenced. Every root's walk is made: `filesChecked`
  // counts them all.
  bool affectedOnly = false;
  std::vector<AffectedFile> affected;
  int64_t affectedRoots = 0;  // distinct roots that reach a file given
  // Distinct files the roots' walks examined: present ones by the file they
  // reached, missing ones by the path they were looked for at.
  int64_t filesChecked = 0;
  int64_t missing = 0;             // distinct missing files
  int64_t newMissing = 0;          // with a baseline: missing files it does not know
  std::vector<RootMisses> misses;  // only the roots that miss something, in root order
  int64_t unreferenced = 0;
  std::vector<UnreferencedFolder> unreferencedFolders;  // in path order
  std::vector<DamagedModel> damaged;                    // in path order
  std::vector<CaseMismatch> caseMismatches;             // in the order the roots' walks met them
  // The folders below the folder that could not be listed, seen from the
  // start directory, in path order: nothing in them is in the audit.
  std::vector<std::string> unlistedFolders;
  // With `CheckSettings::outputAt`: the first file found that the run is to
  // write (an asset file below the folder, in path order, or else a file a
  // root's check found, in root order). The audit stops at one found below
  // the folder.
  OutputFound outputFound;
  // What the audit built on its way (the tree's listing and index, the last
  // root's check), kept with it: a run that keeps its audit until it exits
  // takes none of it apart.
  std::shared_ptr<const void> workings;
};

enum class AuditPhase { kListing, kReadingModels, kCheckingRoots };

struct AuditProgress {
  AuditPhase phase = AuditPhase::kListing;
  int32_t modelsRead = 0;
  int64_t filesChecked = 0;
};
using AuditProgressCallback = std::function<void(const AuditProgress&)>;

// Audits `folder` (seen from the directory of `files`). False when it is
// not a folder that can be listed.
bool runAudit(platform::FileSystem& files, ModelCache& models, const std::string& folder,
              const AuditSettings& settings, Audit& audit,
              const AuditProgressCallback& progress = nullptr);

// The patterns of a keep file or an entries file: one a line, read as
// listLinesOf reads a list (base/text_lines.h), lines that start with '#'
// skipped. False when a line holds a NUL byte, with `nulLine` its number.
bool keepPatternsOf(const std::string& text, std::vector<std::string>& patterns, size_t& nulLine);

}  // namespace depcheck

#endif  // DEPCHECK_AUDIT_AUDIT_H_
