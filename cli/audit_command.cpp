#include "cli/audit_command.h"

#include <memory>
#include <string>

#include "audit/audit.h"
#include "audit/audit_html.h"
#include "audit/audit_report.h"
#include "baseline/baseline.h"
#include "cli/destinations.h"
#include "cli/exit_status.h"
#include "cli/left_to_the_end.h"
#include "cli/progress.h"
#include "cli/version.h"
#include "hints/hint_finder.h"
#include "platform/file_system.h"
#include "platform/report_file.h"
#include "report/messages.h"
#include "report/report_form.h"

namespace depcheck {

namespace {

int failure(const std::string& message) {
  printError(message);
  return kExitFailure;
}

const char* phaseWords(AuditPhase phase) {
  switch (phase) {
    case AuditPhase::kListing:
      return "listing";
    case AuditPhase::kReadingModels:
      return "reading models";
    case AuditPhase::kCheckingRoots:
      break;
  }
  return "checking roots";
}

// What an audit builds, kept to the end of the process.
struct AuditRun {
  platform::FileSystem files;
  Destinations destinations{files};  // no file the audit finds is its report
  std::unique_ptr<Baseline> baseline;
  std::unique_ptr<HintFinder> hints;
  ModelCache models;
  Audit audit;
  void stopThreads() {
    if (hints) hints->stopThreads();
  }
};

}  // namespace

int runAuditCommand(const Options& options) {
  AuditSettings settings;
  settings.keep = options.keep;
  if (!options.keepFrom.empty()) {
    std::string text;
    std::string error;
    if (!platform::readWholeFile(options.keepFrom, text, error)) {
      return failure("cannot read the keep list " + quoted(options.keepFrom) + ": " + error);
    }
    std::vector<std::string> patterns;
    size_t nulLine = 0;
    if (!keepPatternsOf(text, patterns, nulLine)) {
      return failure("the keep list " + quoted(options.keepFrom) + " has a NUL byte in line " +
                     std::to_string(nulLine));
    }
    for (std::string& pattern : patterns) settings.keep.push_back(std::move(pattern));
  }
  settings.check.jobs = options.jobs > 0 ? options.jobs : defaultJobs();

  const LeftToTheEnd<AuditRun> run(std::make_unique<AuditRun>());
  platform::FileSystem& files = run->files;
  const bool toStandardOutput = options.outputPath.empty() || options.outputPath == "-";
  Destinations& destinations = run->destinations;
  if (!toStandardOutput) destinations.addOutput(Destinations::Kind::kReport, options.outputPath);
  destinations.addInput("--baseline", options.baselinePath);
  destinations.addInput("--keep-from", options.keepFrom);
  if (const std::string refused = destinations.refusal(); !refused.empty()) return failure(refused);
  settings.check.outputAt = destinations.watch();
  std::unique_ptr<Baseline>& baseline = run->baseline;
  if (!options.baselinePath.empty()) {
    baseline = std::make_unique<Baseline>();
    std::string error;
    if (!baseline->read(options.baselinePath, error)) return failure(error);
  }
  if (const std::string bad = badSearchFolder(files, options.searchFolders); !bad.empty()) {
    return failure(bad);
  }
  std::unique_ptr<HintFinder>& hints = run->hints;
  if (!options.noHints) {
    hints = std::make_unique<HintFinder>(files, options.searchFolders, settings.check.jobs);
  }
  settings.annotate = [&hints, &baseline](Check& check, const std::string& root) {
    if (hints) hints->addHints(check);
    if (baseline) baseline->markRoot(check, root);
  };
  platform::ReportFile output;
  if (toStandardOutput) {
    output.useStandardOutput();
  } else {
    // Made before anything is read, so a report that cannot be written is
    // found at once.
    std::string spelled;
    std::string error = "No such file or directory";
    if (!files.resolveForCreation(options.outputPath, spelled) || !output.open(spelled, error)) {
      return failure("cannot create the report " + quoted(options.outputPath) + ": " + error);
    }
  }

  ModelCache& models = run->models;
  ProgressLine progress(platform::standardErrorIsTerminal());
  Audit& audit = run->audit;
  const bool listed =
      runAudit(files, models, options.auditFolder, settings, audit, [&](const AuditProgress& at) {
        progress.show([&] {
          return std::string("depcheck: audit: ") + phaseWords(at.phase) + ", " +
                 std::to_string(at.modelsRead) + " models read, " +
                 std::to_string(at.filesChecked) + " files checked";
        });
      });
  progress.finish();
  if (!listed) return failure("cannot list the folder " + quoted(options.auditFolder));
  for (const std::string& unlisted : audit.unlistedFolders) {
    printError("warning: cannot list the folder " + quoted(unlisted) +
               ": nothing in it is in the audit");
  }

  if (const std::string refused = destinations.refusal(audit.outputFound); !refused.empty()) {
    return failure(refused);
  }
  ReportOutput out(output);
  ReportForms forms;
  forms.text = [&] { renderAuditText(audit, out); };  // and the tree, which an audit has not
  forms.json = [&] { renderAuditJson(audit, out); };
  forms.html = [&] {
    ReportOptions reportOptions;
    renderAuditHtml(audit, makeHtmlContext(versionOfThisBuild(), reportOptions), out);
  };
  renderAs(options.format, forms);
  std::string error;
  if (!out.finish(error) || !output.commit(error)) {
    return failure(
        "cannot write the report " +
        (toStandardOutput ? std::string("to standard output") : quoted(options.outputPath)) + ": " +
        error);
  }
  const int64_t failing = baseline ? audit.newMissing : audit.missing;
  if (options.failOnMissing && failing > 0) return kExitMissingFiles;
  if (options.failOnUnreferenced && audit.unreferenced > 0) return kExitMissingFiles;
  return kExitSuccess;
}

}  // namespace depcheck
