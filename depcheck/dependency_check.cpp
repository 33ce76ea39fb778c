#include "depcheck/dependency_check.h"

#include <utility>

#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/path_text.h"

namespace {

// What opening one name found.
struct Examination {
  platform::Found found;
  bool readAsModel = false;
  NameList references;  // of a model
  ModelDamage damage;
  platform::FileIdentity identity;
  bool identified = false;
};

bool isModelName(const std::string& name) { return name.find(".vxm") != std::string::npos; }

// Opens `name` seen from `base`. A name containing ".vxm" is read as a model
// for its references; any other file is only tested for being there.
Examination examine(platform::FileSystem& files, const std::string& base, const std::string& name,
                    bool model, const CheckSettings& settings) {
  Examination result;
  platform::LookupOptions options;
  options.wantSpelling = settings.wantSpellings;
  if (!model) {
    result.found = files.testFile(base, name, options);
    return result;
  }
  platform::InputFile file;
  result.found = files.openFile(base, name, options, file);
  if (!result.found.exists) return result;
  result.readAsModel = true;
  result.identified = file.identity(result.identity);
  ModelStream stream(file);
  result.references = readModelReferences(stream);
  result.damage = stream.damage();
  return result;
}

// The input is named by its path as given. Inside a model, names are seen
// from the input's folder, where the same text may mean another file
// (art/ship.vxm naming art/ship.vxm is art/art/ship.vxm): then it must not
// find the input's entry. Without a folder part, or with an absolute path, it
// is the same file.
bool inputIsFindable(const std::string& modelPath) {
  const std::string fromStart = platform::pathString(platform::joinPath("", modelPath));
  const std::string fromItsFolder =
      platform::pathString(platform::joinPath(platform::directoryPart(modelPath), modelPath));
  return equalFolded(fromStart, fromItsFolder);
}

// Takes in what examining `slot` found: its verdict, and the names of a
// model, which join the list straight away, in the order found. A pass
// examines only the slots that were there when it began, so the list reads
// as if they had waited in a list of their own.
void record(Check& check, int32_t slot, Examination& examination) {
  NameEntry* entry = check.names.at(slot);
  FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  entry->existence = examination.found.exists ? Existence::kPresent : Existence::kMissing;
  entry->processed = 1;
  findings.absence = examination.found.absence;
  findings.diskPath = std::move(examination.found.spelling);
  findings.clashes = std::move(examination.found.clashes);
  findings.readAsModel = examination.readAsModel;
  findings.damage = examination.damage;
  ++check.examined;
  if (!examination.readAsModel) return;
  ++check.modelsRead;
  if (examination.identified) check.models.push_back(examination.identity);
  const int32_t depth = findings.depth + 1;
  check.names.mergeFrom(examination.references);
  FileFindings named;
  named.namedBy = slot;
  named.depth = depth;
  check.findings.resize(static_cast<size_t>(check.names.count()), named);
}

}  // namespace

bool isMissing(const NameEntry* entry) {
  return entry != nullptr && entry->existence == Existence::kMissing;
}

bool anyMissing(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (isMissing(check.names.at(slot))) return true;
  }
  return false;
}

Check runCheck(platform::FileSystem& files, const std::string& modelPath,
               const CheckSettings& settings, const ProgressCallback& progress) {
  Check check;
  check.input = modelPath;
  if (inputIsFindable(modelPath)) {
    check.names.addName(modelPath);
  } else {
    check.names.addUnfindable(modelPath);
  }
  check.findings.resize(static_cast<size_t>(check.names.count()));
  const std::string base = platform::directoryPart(modelPath);
  const std::string inputName(platform::leafPart(modelPath));

  int32_t passEnd = 0;  // the slot at which the current pass ends
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (slot == passEnd) {
      passEnd = check.names.count();
      ++check.passes;
    }
    NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    Examination examination = examine(files, base, slot == 0 ? inputName : entry->name,
                                      isModelName(entry->name), settings);
    record(check, slot, examination);
    if (progress) progress(CheckProgress{check.passes, check.examined, check.modelsRead});
  }
  return check;
}
