#include "depcheck/dependency_check.h"

#include "model/model_reader.h"
#include "model/model_stream.h"
#include "platform/file_system.h"

namespace {

// Large enough that reading a model costs a read call or two.
constexpr size_t kReadBufferSize = 64 * 1024;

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
  platform::InputFile file;
  if (!platform::openForReading(openPath, file, wantDiskPath ? &findings.diskPath : nullptr)) {
    return nullptr;
  }
  if (name.find(".vxm") == std::string::npos) return std::make_unique<NameList>();
  findings.readAsModel = true;
  ModelStream stream(file, readBuffer);
  return readModelReferences(stream, &findings.damage);
}

int32_t runPass(DependencyCheck& check, PassObserver observer, void* observerContext) {
  NameList passList;
  std::vector<int32_t> passNamedBy;  // per slot of passList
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
    if (references) {
      passList.mergeFrom(*references);
      passNamedBy.resize(static_cast<size_t>(passList.count()), slot);
    }
    if (findings.readAsModel) ++check.modelsRead;
    entry->processed = 1;
    ++examined;
    ++check.examined;
    if (observer != nullptr) observer(check, observerContext);
  }
  check.firstUnexamined = end;

  std::vector<int32_t> sources;
  check.names.mergeFrom(passList, &sources);
  for (int32_t source : sources) {
    FileFindings findings;
    findings.namedBy = passNamedBy[static_cast<size_t>(source)];
    findings.depth = check.findings[static_cast<size_t>(findings.namedBy)].depth + 1;
    check.findings.push_back(std::move(findings));
  }
  if (examined > 0) ++check.passes;
  return examined;
}
