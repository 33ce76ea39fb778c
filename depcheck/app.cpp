#include "depcheck/app.h"

#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
#include "depcheck/progress.h"
#include "depcheck/report.h"
#include "namelist/name_entry.h"
#include "platform/file_system.h"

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
  platform::OutputFile output;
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

std::string render(const DependencyCheck& check, const Options& options,
                   const std::string& modelPath) {
  switch (options.format) {
    case ReportFormat::kTree:
      return writeTreeReport(check, options.missingOnly);
    case ReportFormat::kJson:
      return writeJsonReport(check, modelPath, options.missingOnly);
    case ReportFormat::kText:
      break;
  }
  return writeReport(check.names, options.missingOnly);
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
    if (arguments.empty()) platform::writeStandardError("Try 'depcheck --help'.\n");
    return status;
  }
  if (options.modelPaths.size() > 1) return usageError("only one model can be checked at a time");
  const std::string& modelPath = options.modelPaths.front();
  if (modelPath.size() < 3) {
    return usageError(quoted(modelPath) + " is too short for a model path");
  }

  std::string reportPath = options.outputPath;
  const bool toStandardOutput =
      reportPath == "-" || (reportPath.empty() && options.format != ReportFormat::kText);
  if (reportPath.empty()) reportPath = defaultReportPath(modelPath);
  if (!toStandardOutput &&
      (samePathText(reportPath, modelPath) || platform::isSameFile(reportPath, modelPath))) {
    return usageError("the report " + quoted(reportPath) + " would overwrite the model");
  }

  platform::OutputFile output;
  std::string error;
  if (toStandardOutput) {
    output.useStandardOutput();
  } else if (!output.create(reportPath, error)) {
    printError("cannot create the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }

  DependencyCheck check;
  check.wantDiskPaths = options.verbose || options.format == ReportFormat::kJson;
  startCheck(check, modelPath);
  ProgressLine progress(platform::standardErrorIsTerminal());
  while (runPass(check, &progress) > 0) {
  }
  progress.finish();

  const std::string report = render(check, options, modelPath);
  if (!output.write(report.data(), report.size(), error) || !output.close(error)) {
    printError("cannot write the report " +
               (toStandardOutput ? std::string("to standard output") : quoted(reportPath)) + ": " +
               error);
    return kExitFailure;
  }
  if (options.verbose) printFindings(check);
  if (options.failOnMissing && anyMissing(check.names)) return kExitMissingFiles;
  return kExitSuccess;
}
