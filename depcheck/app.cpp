#include "depcheck/app.h"

#include <ctime>
#include <new>

#include "base/ascii.h"
#include "depcheck/build_commit.h"  // generated: DEPCHECK_COMMIT, "" outside a git checkout
#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
#include "depcheck/html_report.h"
#include "depcheck/json_report.h"
#include "depcheck/progress.h"
#include "depcheck/report_format.h"
#include "depcheck/text_report.h"
#include "depcheck/tree_report.h"
#include "platform/file_system.h"
#include "platform/output_file.h"

#ifndef DEPCHECK_VERSION
#define DEPCHECK_VERSION "unknown"
#endif

namespace {

const char kVersion[] = "depcheck " DEPCHECK_VERSION "\n";

std::string versionText() {
  std::string text = kVersion;
  if (sizeof(DEPCHECK_COMMIT) > 1) text += "built from commit " DEPCHECK_COMMIT "\n";
  return text;
}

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

// The default report path: the model path with its last three characters
// replaced by "wob".
std::string defaultReportPath(const std::string& modelPath) {
  return modelPath.substr(0, modelPath.size() - 3) + "wob";
}

std::string listOf(const std::vector<std::string>& spellings) {
  std::string list;
  for (const std::string& spelling : spellings)
    list += (list.empty() ? "" : ", ") + quoted(spelling);
  return list;
}

// The warnings of --verbose, in report order: damaged models, names whose
// files were found only under another spelling or under several, and why a
// file is missing when it is not simply absent.
void printFindings(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    const std::string name = quoted(entry->name);
    if (findings.damage.kind != DamageKind::kNone) {
      printError("warning: " + name + ": byte " + std::to_string(findings.damage.offset) + ": " +
                 describeDamage(findings.damage));
    }
    if (!findings.diskPath.empty()) {
      printError("note: " + name + " found as " + quoted(findings.diskPath));
    }
    if (!findings.clashes.empty()) {
      printError("note: " + name + " matches " + std::to_string(findings.clashes.size()) +
                 " files whose names differ only in case: " + listOf(findings.clashes) +
                 "; the first is used");
    }
    if (isMissing(entry) && findings.absence != platform::Absence::kNotFound) {
      printError("note: " + name + " is missing: " + platform::describeAbsence(findings.absence));
    }
  }
}

// The HTML page says when and by what it was made: the time in UTC, and
// the version with its commit.
HtmlContext htmlContext(const ReportOptions& reportOptions) {
  HtmlContext context;
  context.version = "depcheck " DEPCHECK_VERSION;
  if (sizeof(DEPCHECK_COMMIT) > 1) context.version += " (commit " DEPCHECK_COMMIT ")";
  const std::time_t now = std::time(nullptr);
  char date[32] = "";
  if (const std::tm* utc = std::gmtime(&now))
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", utc);
  context.date = date;
  context.options = reportOptions;
  return context;
}

void render(const std::vector<Check>& checks, const Options& options, ReportOutput& out) {
  ReportOptions reportOptions;
  reportOptions.missingOnly = options.missingOnly;
  const Check& check = checks.front();
  switch (options.format) {
    case ReportFormat::kHtml:
      return renderHtmlReport(checks, htmlContext(reportOptions), out);
    case ReportFormat::kTree:
      return renderTreeReport(check, reportOptions, out);
    case ReportFormat::kJson:
      return renderJsonReport(check, reportOptions, out);
    case ReportFormat::kText:
      break;
  }
  renderTextReport(check, reportOptions, out);
}

bool sameFile(const std::string& first, const std::string& second) {
  platform::FileIdentity a;
  platform::FileIdentity b;
  return platform::identifyFile(first, a) && platform::identifyFile(second, b) && a == b;
}

bool replacesAModel(const Check& check, const std::string& reportPath) {
  platform::FileIdentity report;
  if (!platform::identifyFile(reportPath, report)) return false;
  for (const platform::FileIdentity& model : check.models) {
    if (model == report) return true;
  }
  return false;
}

int runChecked(const std::vector<std::string>& arguments) {
  const CommandLine commandLine = parseCommandLine(arguments);
  const Options& options = commandLine.options;
  if (options.help) return writeToStandardOutput(kUsage) ? kExitSuccess : kExitFailure;
  if (options.version) return writeToStandardOutput(versionText()) ? kExitSuccess : kExitFailure;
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

  platform::FileSystem files;
  std::string reportPath = options.outputPath;
  const bool toStandardOutput =
      reportPath == "-" || (reportPath.empty() && options.format != ReportFormat::kText);
  if (reportPath.empty()) reportPath = defaultReportPath(modelPath);
  if (!toStandardOutput &&
      (samePathText(reportPath, modelPath) || sameFile(reportPath, modelPath))) {
    return usageError("the report " + quoted(reportPath) + " would overwrite the model");
  }

  platform::OutputFile output;
  std::string error;
  std::string resolvedReport;
  if (toStandardOutput) {
    output.useStandardOutput();
  } else if (!files.resolveForCreation(reportPath, resolvedReport) ||
             !output.create(resolvedReport, error)) {
    if (error.empty()) error = "No such file or directory";
    printError("cannot create the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }

  CheckSettings settings;
  settings.wantSpellings = options.verbose || options.format == ReportFormat::kJson ||
                           options.format == ReportFormat::kHtml;
  ProgressLine progress(platform::standardErrorIsTerminal());
  std::vector<Check> checks;
  checks.push_back(runCheck(files, modelPath, settings, [&](const CheckProgress& reached) {
    progress.update(reached.pass, reached.examined, reached.modelsRead);
  }));
  const Check& check = checks.front();
  progress.finish();
  if (!toStandardOutput && replacesAModel(check, resolvedReport)) {
    return usageError("the report " + quoted(reportPath) +
                      " would overwrite a model the check read");
  }

  ReportOutput out(output);
  render(checks, options, out);
  if (!out.finish(error) || !output.close(error)) {
    printError("cannot write the report " +
               (toStandardOutput ? std::string("to standard output") : quoted(reportPath)) + ": " +
               error);
    return kExitFailure;
  }
  if (options.verbose) printFindings(check);
  if (options.failOnMissing && anyMissing(check)) return kExitMissingFiles;
  return kExitSuccess;
}

}  // namespace

int runDepcheck(const std::vector<std::string>& arguments) {
  // The one place where running out of memory becomes a message: whatever
  // was being built is dropped, and a report not yet complete is not written.
  try {
    return runChecked(arguments);
  } catch (const std::bad_alloc&) {
    printError("out of memory");
    return kExitFailure;
  }
}
