#include "depcheck/dependency_check.h"

#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/file_system.h"

namespace {

// Large enough that reading a model costs a read call or two.
constexpr size_t kReadBufferSize = 64 * 1024;

// The names found during a pass join the main list straight away, in the
// order found: the pass examines only the slots that were there when it
// began, so the list reads as if they had waited in a list of their own.
void addReferences(DependencyCheck& check, const NameList& references, int32_t namedBy) {
  check.names.mergeFrom(references);
  FileFindings findings;
  findings.namedBy = namedBy;
  findings.depth = check.findings[static_cast<size_t>(namedBy)].depth + 1;
  check.findings.resize(static_cast<size_t>(check.names.count()), findings);
}

}  // namespace

void startCheck(DependencyCheck& check, const std::string& modelPath) {
  check.inputOpenPath = modelPath;
  const size_t separator = modelPath.find_last_of("/\\");
  // A separator at the very start leaves the current directory alone.
  if (separator != std::string::npos && separator > 0) {
    std::string directory = modelPath.substr(0, separator);
    // 'C:' alone is the drive's current directory, not its root.
    if (directory.size() == 2 && directory[1] == ':') directory += modelPath[separator];
    if (platform::changeDirectory(directory)) check.inputOpenPath = modelPath.substr(separator + 1);
  }
  check.names.addName(modelPath);
  check.findings.resize(static_cast<size_t>(check.names.count()));
  check.readBuffer.resize(kReadBufferSize);
}

std::unique_ptr<NameList> examineFile(const std::string& openPath, const std::string& name,
                                      FileFindings& findings,
                                      std::vector<unsigned char>& readBuffer, bool wantDiskPath) {
  std::string* diskPath = wantDiskPath ? &findings.diskPath : nullptr;
  if (name.find(".vxm") == std::string::npos) {
    return platform::isReadableFile(openPath, diskPath) ? std::make_unique<NameList>() : nullptr;
  }
  platform::InputFile file;
  if (!platform::openForReading(openPath, file, diskPath)) return nullptr;
  findings.readAsModel = true;
  findings.identified = file.identify(findings.identity);
  ModelStream stream(file, readBuffer);
  return readModelReferences(stream, &findings.damage);
}

int32_t runPass(DependencyCheck& check, ProgressLine* progress) {
  const int32_t end = check.names.count();
  int32_t examined = 0;
  for (int32_t slot = check.firstUnexamined; slot < end; ++slot) {
    NameEntry* entry = check.names.at(slot);
    if (entry == nullptr || entry->processed != 0) continue;
    FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    const std::string& openPath = slot == 0 ? check.inputOpenPath : entry->name;
    std::unique_ptr<NameList> references =
        examineFile(openPath, entry->name, findings, check.readBuffer, check.wantDiskPaths);
    entry->existence = references ? 1 : 0;
    if (findings.readAsModel) ++check.modelsRead;
    // Adding findings for the new names may move `findings`.
    if (references) addReferences(check, *references, slot);
    entry->processed = 1;
    ++examined;
    ++check.examined;
    if (progress != nullptr) progress->update(check.passes + 1, check.examined, check.modelsRead);
  }
  check.firstUnexamined = end;
  if (examined > 0) ++check.passes;
  return examined;
}
