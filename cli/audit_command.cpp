#include "cli/audit_command.h"

#include <memory>
#include <string>

#include "audit/audit.h"
#include "audit/audit_html.h"
#include "audit/audit_report.h"
#include "baseline/baseline.h"
#include "check/check_settings.h"
#include "cli/destinations.h"
#include "cli/exit_status.h"
#include "cli/kept_until_exit.h"
#include "cli/list_file.h"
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
    files.stopListingAhead();
  }
};

// The patterns of --keep and --keep-from and of --entry and --entries-from,
// and the files of --affected-by and --affected-from, into `settings`;
// false, said on standard error, when a list cannot be read.
bool readKeepPatterns(const Options& options, AuditSettings& settings) {
  settings.keep = options.keep;
  settings.entries = options.entries;
  settings.affectedBy = options.affectedBy;
  return (options.keepFrom.empty() ||
          readListFile(options.keepFrom, "keep list", true, settings.keep)) &&
         (options.entriesFrom.empty() ||
          readListFile(options.entriesFrom, "entries list", true, settings.entries)) &&
         (options.affectedFrom.empty() ||
          readListFile(options.affectedFrom, "list of affected files", false, settings.affectedBy));
}

// Refuses a report that would replace a file the audit reads, then reads
// the baseline and makes the hint finder, as the options ask; what annotates
// each root's check goes into `settings`. Returns the exit status.
int prepareAudit(const Options& options, AuditRun& run, AuditSettings& settings) {
  Destinations& destinations = run.destinations;
  if (!reportToStandardOutput(options)) {
    destinations.addOutput(Destinations::Kind::kReport, options.outputPath);
  }
  destinations.addInput("--baseline", options.baselinePath);
  destinations.addInput("--keep-from", options.keepFrom);
  destinations.addInput("--entries-from", options.entriesFrom);
  destinations.addInput("--affected-from", options.affectedFrom);
  if (const std::string refused = destinations.refusal(); !refused.empty()) return failure(refused);
  settings.check.outputAt = destinations.watch();
  if (!options.baselinePath.empty()) {
    run.baseline = std::make_unique<Baseline>();
    // SARIF shows what the baseline had missing that is not now.
    run.baseline->keepFixed = options.format == ReportFormat::kSarif;
    std::string error;
    if (!run.baseline->read(options.baselinePath, error)) return failure(error);
  }
  if (const std::string bad = badSearchFolder(run.files, options.searchFolders); !bad.empty()) {
    return failure(bad);
  }
  // Hints go where they are shown: not in the forms of single findings.
  const bool formShowsHints = options.format == ReportFormat::kText ||
                              options.format == ReportFormat::kJson ||
                              options.format == ReportFormat::kHtml;
  if (!options.noHints && formShowsHints) {
    run.hints = std::make_unique<HintFinder>(run.files, options.searchFolders, settings.check.jobs);
    // Hints looked for as each root's walk finds its missing files, ready
    // or nearly when the walk is done; with --affected-by, only the roots
    // that reach a file given show theirs, which a walk does not know yet.
    if (settings.affectedBy.empty()) {
      settings.check.missingFound = [&run](const std::string& modelPath,
                                           const std::vector<const std::string*>& names) {
        run.hints->lookAhead(modelPath, names);
      };
    }
  }
  settings.annotate = [&run](Check& check, const std::string& root) {
    if (run.hints) run.hints->addHints(check);
    if (run.baseline) run.baseline->markRoot(check, root);
  };
  return kExitSuccess;
}

// Audits the folder with a progress line; false, said on standard error,
// when the folder cannot be listed at all.
bool auditWithProgress(const Options& options, AuditRun& run, const AuditSettings& settings) {
  ProgressLine progress(platform::standardErrorIsTerminal());
  const bool listed = runAudit(run.files, run.models, options.auditFolder, settings, run.audit,
                               [&](const AuditProgress& at) {
                                 progress.show([&] {
                                   return std::string(kMessagePrefix) +
                                          "audit: " + phaseWords(at.phase) + ", " +
                                          std::to_string(at.modelsRead) + " models read, " +
                                          std::to_string(at.filesChecked) + " files checked";
                                 });
                               });
  progress.finish();
  if (!listed) {
    failure("cannot list the folder " + quoted(options.auditFolder));
    return false;
  }
  for (const std::string& unlisted : run.audit.unlistedFolders) {
    printError("warning: cannot list the folder " + quoted(unlisted) +
               ": nothing in it is in the audit");
  }
  return true;
}

// Writes the audit's report in the form asked for, long lists made on up to
// `jobs` threads; false, said on standard error, when it could not be
// written.
bool writeAuditReport(const Options& options, const Audit& audit, int jobs,
                      platform::ReportFile& output) {
  ReportOutput out(output);
  ReportForms forms;
  forms.text = [&] { renderAuditText(audit, out, jobs); };  // and the tree, which an audit has not
  forms.json = [&] { renderAuditJson(audit, out); };
  forms.html = [&] {
    ReportOptions reportOptions;
    renderAuditHtml(audit, makeHtmlContext(versionOfThisBuild(), reportOptions), out);
  };
  forms.paths = [&] { renderAuditPaths(audit, options.nullEnds, out); };
  forms.sarif = [&] { renderAuditSarif(audit, versionNumber(), out); };
  forms.github = [&] { renderAuditGithub(audit, out); };
  forms.junit = [&] { renderAuditJunit(audit, out); };
  renderAs(options.format, forms);
  std::string error;
  if (!out.finish(error) || !output.commit(error)) {
    failure("cannot write the report " +
            (reportToStandardOutput(options) ? std::string("to standard output")
                                             : quoted(options.outputPath)) +
            ": " + error);
    return false;
  }
  return true;
}

}  // namespace

int runAuditCommand(const Options& options) {
  AuditSettings settings;
  if (!readKeepPatterns(options, settings)) return kExitFailure;
  settings.check.jobs = options.jobs > 0 ? options.jobs : defaultJobs();
  if (options.jobs == 0) settings.check.jobsWhenSlow = kJobsWhenSlow;
  // SARIF points at each missing name in the model that holds it.
  settings.check.keepNameSpots = options.format == ReportFormat::kSarif;
  // The text, the page and the list of paths give no finding's path from
  // the start directory.
  settings.findingPaths = options.format != ReportFormat::kText &&
                          options.format != ReportFormat::kHtml &&
                          options.format != ReportFormat::kPaths;

  const KeptUntilExit<AuditRun> run(std::make_unique<AuditRun>());
  if (const int prepared = prepareAudit(options, *run, settings); prepared != kExitSuccess) {
    return prepared;
  }
  platform::ReportFile output;
  if (reportToStandardOutput(options)) {
    output.useStandardOutput();
  } else {
    // Made before anything is read, so a report that cannot be written is
    // found at once.
    std::string spelled;
    std::string error = "No such file or directory";
    if (!run->files.resolveForCreation(options.outputPath, spelled) ||
        !output.open(spelled, error)) {
      return failure("cannot create the report " + quoted(options.outputPath) + ": " + error);
    }
  }
  if (!auditWithProgress(options, *run, settings)) return kExitFailure;
  const Audit& audit = run->audit;
  if (const std::string refused = run->destinations.refusal(audit.outputFound); !refused.empty()) {
    return failure(refused);
  }
  if (!audit.unmatchedEntries.empty()) {
    return failure("the entry " + quoted(audit.unmatchedEntries.front()) +
                   " matches no model under " + quoted(options.auditFolder));
  }
  if (!writeAuditReport(options, audit, settings.check.jobs, output)) return kExitFailure;
  const int64_t failing = run->baseline ? audit.newMissing : audit.missing;
  if (options.failOnMissing && failing > 0) return kExitMissingFiles;
  if (options.failOnUnreferenced && audit.unreferenced > 0) return kExitMissingFiles;
  return kExitSuccess;
}

}  // namespace depcheck
