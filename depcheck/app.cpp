#include "depcheck/app.h"

#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
#include "depcheck/progress.h"
#include "depcheck/report.h"
#include "namelist/name_entry.h"
#include "platform/file_system.h"
#include "platform/report_file.h"

#ifndef DEPCHECK_VERSION
#define DEPCHECK_VERSION "unknown"
#endif

const char kVersion[] = "depcheck " DEPCHECK_VERSION "\n";

namespace {

void printError(const std::string& message) {
  platform::writeStandardError("depcheck: " + message + "\n");
}

int usageError(const std::string& message) {
  printError(message);
  return kExitFailure;
}

bool writeToStandardOutput(const std::string& text) {
  platform::ReportFile output;
  output.useStandardOutput();
  std::string error;
  return output.write(text.data(), text.size(), error);
}

// Paths that are the same text under Windows rules: case and separator.
bool samePathText(const std::string& first, const std::string& second) {
  const auto normal = [](std::string path) {
    foldToLowerCase(path);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  };
  return normal(first) == normal(second);
}

std::string quoted(const std::string& path) { return "'" + escapeName(path) + "'"; }

// The warnings of --verbose: damaged models, and names whose files were
// found only under another spelling.
void printFindings(const DependencyCheck& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (findings.damage.kind != DamageKind::kNone) {
      printError("warning: " + quoted(entry->name) + ": byte " +
                 std::to_string(findings.damage.offset) + ": " + describeDamage(findings.damage));
    }
    if (!findings.diskPath.empty()) {
      printError("note: " + quoted(entry->name) + " found as " + quoted(findings.diskPath));
    }
  }
}

std::string render(const DependencyCheck& check, const Options& options) {
  switch (options.format) {
    case ReportFormat::kTree:
      return writeTreeReport(check, options.missingOnly);
    case ReportFormat::kJson:
      return writeJsonReport(check, options.modelPath, options.missingOnly);
    case ReportFormat::kText:
      break;
  }
  return writeReport(check.names, options.missingOnly);
}

// The model the check read that the report would replace, or null. The check
// has read every model by now, and a model is replaced whatever name leads
// to it: another spelling, a hard link, a link in a directory above.
const std::string* modelAtDestination(const platform::ReportFile& output,
                                      const DependencyCheck& check) {
  platform::FileIdentity destination;
  if (!output.destinationIdentity(destination)) return nullptr;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (findings.identified && findings.identity == destination) return &check.names.at(slot)->name;
  }
  return nullptr;
}

// Creates the report's file before anything is read: a report that cannot
// be written is found at once. The input model is never its destination.
int openReport(const Options& options, const std::string& reportPath,
               platform::ReportFile& output) {
  std::string spelled;
  std::string error;
  if (!platform::spellForCreation(reportPath, spelled, error) || !output.open(spelled, error)) {
    printError("cannot create the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }
  platform::FileIdentity destination;
  platform::FileIdentity model;
  if (output.destinationIdentity(destination) && platform::identifyFile(options.modelPath, model) &&
      destination == model) {
    output.abandon();
    return usageError("the report " + quoted(reportPath) + " would overwrite the model");
  }
  return kExitSuccess;
}

bool anyMissing(const NameList& names) {
  for (int32_t slot = 0; slot < names.count(); ++slot) {
    if (names.at(slot) != nullptr && names.at(slot)->existence == 0) return true;
  }
  return false;
}

}  // namespace

std::string defaultReportPath(const std::string& modelPath) {
  return modelPath.substr(0, modelPath.size() - 3) + "wob";
}

int runDepcheck(const std::vector<std::string>& arguments) {
  const CommandLine commandLine = parseCommandLine(arguments);
  const Options& options = commandLine.options;
  if (options.help) return writeToStandardOutput(kUsage) ? kExitSuccess : kExitFailure;
  if (options.version) return writeToStandardOutput(kVersion) ? kExitSuccess : kExitFailure;
  if (!commandLine.error.empty()) {
    const int status = usageError(commandLine.error);
    if (arguments.empty()) platform::writeStandardError(kUsage);
    return status;
  }
  const std::string& modelPath = options.modelPath;
  if (modelPath.size() < 3) {
    return usageError(quoted(modelPath) + " is too short for a model path");
  }

  std::string reportPath = options.outputPath;
  const bool toStandardOutput =
      reportPath == "-" || (reportPath.empty() && options.format != ReportFormat::kText);
  if (reportPath.empty()) reportPath = defaultReportPath(modelPath);
  if (!toStandardOutput && samePathText(reportPath, modelPath)) {
    return usageError("the report " + quoted(reportPath) + " would overwrite the model");
  }

  platform::ReportFile output;
  if (toStandardOutput) {
    output.useStandardOutput();
  } else if (const int status = openReport(options, reportPath, output); status != kExitSuccess) {
    return status;
  }

  DependencyCheck check;
  check.wantDiskPaths = options.verbose || options.format == ReportFormat::kJson;
  startCheck(check, modelPath);
  ProgressLine progress(platform::standardErrorIsTerminal());
  while (runPass(check, &progress) > 0) {
  }
  progress.finish();

  if (const std::string* model = modelAtDestination(output, check)) {
    return usageError("the report " + quoted(reportPath) + " would overwrite the model " +
                      quoted(*model));
  }
  const std::string report = render(check, options);
  std::string error;
  if (!output.write(report.data(), report.size(), error) || !output.commit(error)) {
    printError("cannot write the report " +
               (toStandardOutput ? std::string("to standard output") : quoted(reportPath)) + ": " +
               error);
    return kExitFailure;
  }
  if (options.verbose) printFindings(check);
  if (options.failOnMissing && anyMissing(check.names)) return kExitMissingFiles;
  return kExitSuccess;
}
