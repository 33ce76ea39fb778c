#include "depcheck/app.h"

#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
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
  platform::writeStandardError("Try 'depcheck --help' for more information.\n");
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
    if (arguments.empty()) platform::writeStandardError(kUsage);
    return usageError(commandLine.error);
  }
  const std::string& modelPath = options.modelPath;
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
  while (runPass(check) > 0) {
  }

  const std::string report = writeReport(check.names, options.missingOnly);
  if (!output.write(report.data(), report.size(), error) || !output.close(error)) {
    printError("cannot write the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }
  if (options.failOnMissing && anyMissing(check.names)) return kExitMissingFiles;
  return kExitSuccess;
}
