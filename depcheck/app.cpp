#include "depcheck/app.h"

#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include "base/text_lines.h"
#include "base/thread_group.h"
#include "depcheck/audit_command.h"
#include "depcheck/baseline.h"
#include "depcheck/build_commit.h"  // generated: DEPCHECK_COMMIT, "" outside a git checkout
#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
#include "depcheck/destinations.h"
#include "depcheck/held_reports.h"
#include "depcheck/hints.h"
#include "depcheck/html_report.h"
#include "depcheck/json_report.h"
#include "depcheck/left_to_the_end.h"
#include "depcheck/pack.h"
#include "depcheck/progress.h"
#include "depcheck/report_format.h"
#include "depcheck/text_report.h"
#include "depcheck/tree_report.h"
#include "platform/copy_file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/report_file.h"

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
  platform::ReportFile output;
  output.useStandardOutput();
  std::string error;
  return output.write(text.data(), text.size(), error);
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
    for (const HintList::Item hint : findings.hints) {
      printError("hint: " + name + " is missing; " + quoted(hint.path()) + " exists");
    }
  }
}

// One line a check, with a baseline: what is new, what it knew, and what of
// that is there again.
void printBaselineSummary(const Check& check) {
  const BaselineCounts& counts = check.baselineCounts;
  printError("baseline: " + quoted(check.input) + ": " + std::to_string(counts.fresh) +
             " new missing, " + std::to_string(counts.known) + " known missing, " +
             std::to_string(counts.fixed) + " fixed");
}

// One check in the one-document forms that are written check by check, on
// up to `jobs` threads.
void render(const Check& check, const Options& options, ReportOutput& out, int jobs = 1) {
  ReportOptions reportOptions;
  reportOptions.missingOnly = options.missingOnly;
  reportOptions.jobs = jobs;
  switch (options.format) {
    case ReportFormat::kHtml:
      return;  // the page holds every check: written at the end
    case ReportFormat::kTree:
      return renderTreeReport(check, reportOptions, out);
    case ReportFormat::kJson:
      return renderJsonReport(check, reportOptions, out);
    case ReportFormat::kText:
      break;
  }
  renderTextReport(check, reportOptions, out);
}

// Creates the file that will take the report's place, so that a report that
// cannot be written is found before anything is read.
int openReport(platform::FileSystem& files, const std::string& reportPath,
               platform::ReportFile& output) {
  std::string spelled;
  std::string error = "No such file or directory";
  if (!files.resolveForCreation(reportPath, spelled) || !output.open(spelled, error)) {
    printError("cannot create the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

// The model paths of --models-from: one a line, blank lines skipped. No
// path holds a NUL byte: a line with one is refused.
bool readModelList(const std::string& path, std::vector<std::string>& models) {
  std::string text;
  std::string error;
  if (!platform::readWholeFile(path, text, error)) {
    printError("cannot read the model list " + quoted(path) + ": " + error);
    return false;
  }
  std::vector<std::string> lines;
  size_t nulLine = 0;
  if (!listLinesOf(text, lines, nulLine)) {
    printError("the model list " + quoted(path) + " has a NUL byte in line " +
               std::to_string(nulLine));
    return false;
  }
  for (std::string& line : lines) models.push_back(std::move(line));
  return true;
}

// One run of the tool: every model checked with one file system, one cache
// of models and one progress line.
struct Run {
  Run(const Options& given, size_t checks) : options(given), models(checks > 1) {}
  const Options& options;
  platform::FileSystem files;
  Destinations destinations{files};  // no check finds a file the run writes
  ModelCache models;                 // one check reads each model once anyway: it keeps none
  CheckSettings settings;
  ProgressLine progress{platform::standardErrorIsTerminal()};
  std::unique_ptr<CheckWorkers> workers;  // made with the first check, for all of them
  std::unique_ptr<ChecksAhead> ahead;     // several models on several threads
  size_t taken = 0;                       // with `ahead`: checks taken, skipped ones too
  int32_t checksDone = 0;                 // with `ahead`, for the progress line
  int64_t examinedSoFar = 0;
  bool anyMissing = false;                     // with a baseline: any that it does not know
  std::unique_ptr<PackSettings> packSettings;  // with --pack
  std::unique_ptr<PackPlan> pack;
  std::string packError;  // the first check whose files could not be planned
  std::unique_ptr<HintFinder> hints;
  std::unique_ptr<Baseline> baseline;
  std::vector<std::string> baselineDocuments;  // for --write-baseline
  std::unique_ptr<Check> last;                 // the check done last
  // With `ahead` and reports made there: by check, until it is written.
  struct MadeAhead {
    std::string report;
    // Without `wholeChecks`, the check is let go of once this is made, on
    // the thread that made it (which is where its memory came from).
    bool missing = false;  // what finishAfter asks
    std::string refusal;   // what refusalOf asks
  };
  std::vector<MadeAhead> madeAhead;
  bool wholeChecks = false;  // something after the report needs all of each check

  // Keeps `done` as the last check, and lets go of the one before.
  void keep(Check&& done) { last = std::make_unique<Check>(std::move(done)); }

  void stopThreads() {
    ahead.reset();
    workers.reset();
    if (hints) hints->stopThreads();
  }

  // Several models are checked side by side, ahead of the reports, which
  // take them in the order given: `modelPaths` stays as it is till the end.
  // With `reportsToo`, each check's report (in a form that is the same
  // wherever it stands in the document) is made on the thread that checked
  // it, so that the reports are not made one after another here.
  void checkAhead(const std::vector<std::string>& modelPaths, bool reportsToo) {
    if (modelPaths.size() < 2 || settings.jobs < 2) return;
    if (reportsToo) madeAhead.resize(modelPaths.size());
    wholeChecks = options.verbose || pack || !options.writeBaselinePath.empty();
    ahead = std::make_unique<ChecksAhead>(
        files, models, modelPaths, settings, [this](size_t index, Check& done) -> size_t {
          prepare(done);
          return madeAhead.empty() ? 0 : makeAhead(madeAhead[index], done);
        });
  }

  // Returns the bytes the report made ahead takes, till it is written.
  size_t makeAhead(MadeAhead& made, Check& done) const {
    ReportOutput out;
    render(done, options, out);
    made.report = std::move(out.text());
    const size_t bytes = made.report.capacity();
    if (wholeChecks) return bytes;
    made.missing = missingIn(done);
    made.refusal = destinations.refusal(done);
    done.names.release();
    done.findings.clear();
    return bytes + made.refusal.capacity();
  }

  // Whether the check has a missing file that counts for --fail-on-missing.
  bool missingIn(const Check& done) const {
    return baseline ? done.baselineCounts.fresh > 0 : ::anyMissing(done);
  }

  // The check taken last was let go of where it was made.
  const MadeAhead* letGo() const {
    return madeAhead.empty() || wholeChecks ? nullptr : &madeAhead[taken - 1];
  }

  // Why the run stops after the check taken last: it found a file the run
  // is to write. "" when it did not.
  std::string refusalOf(const Check& check) const {
    if (const MadeAhead* made = letGo()) return made->refusal;
    return destinations.refusal(check);
  }

  // What a check's report shows besides the walk: hints and the baseline.
  void prepare(Check& done) const {
    if (hints) hints->addHints(done);
    if (baseline) baseline->mark(done);
  }

  // Appends the report made ahead for the check taken last, if one was.
  bool addReportMadeAhead(ReportOutput& out) {
    if (madeAhead.empty()) return false;
    std::string& report = madeAhead[taken - 1].report;
    out.text() += report;
    std::string().swap(report);
    return true;
  }
  // The report made ahead for the check taken last, if one was.
  bool takeReportMadeAhead(std::string& report) {
    if (madeAhead.empty()) return false;
    report = std::move(madeAhead[taken - 1].report);
    return true;
  }

  // The check of `modelPath`, the next in the order given.
  Check check(const std::string& modelPath) {
    Check result;
    if (ahead) {
      result = ahead->takeNext();
      ++taken;
      // The line stays up from one check to the next: what is done so far.
      ++checksDone;
      examinedSoFar += result.examined;
      progress.show([&] {
        return "depcheck: " + std::to_string(checksDone) + " models checked, " +
               std::to_string(examinedSoFar) + " names examined, " +
               std::to_string(models.reads()) + " models read";
      });
      finishAfter(result);
      return result;
    }
    if (!workers && settings.jobs > 1) {
      workers = std::make_unique<CheckWorkers>(files, models, settings);
    }
    // The walk calls the progress line for every name: off a terminal it
    // gets none to call.
    ProgressCallback shown;
    if (progress.enabled()) {
      shown = [&](const CheckProgress& reached) {
        progress.update(reached.pass, reached.examined, reached.modelsRead);
      };
    }
    result = runCheck(files, models, modelPath, settings, shown, workers.get());
    prepare(result);
    progress.finish();
    finishAfter(result);
    return result;
  }

  // What follows each check, in the order given.
  void finishAfter(const Check& result) {
    const MadeAhead* made = letGo();
    anyMissing = anyMissing || (made ? made->missing : missingIn(result));
    if (!options.writeBaselinePath.empty()) keepForBaseline(result);
  }

  void keepForBaseline(const Check& result) {
    ReportOptions reportOptions;
    reportOptions.missingOnly = true;
    // Relative to the baseline's folder where it can be; otherwise as given.
    reportOptions.asBaseline = relativeTo(platform::directoryPart(options.writeBaselinePath),
                                          result.input, reportOptions.baselineInput);
    ReportOutput out;
    renderJsonReport(result, reportOptions, out);
    baselineDocuments.push_back(std::move(out.text()));
  }

  void finishCheck(Check& result) {
    if (options.verbose || result.baselineCounts.used) progress.finish();
    if (options.verbose) printFindings(result);
    if (result.baselineCounts.used) printBaselineSummary(result);
    if (pack && packError.empty()) pack->add(result, packError);
  }
};

// The baseline of --write-baseline: the JSON report of every check, its
// inputs seen from the baseline's folder.
int writeBaseline(Run& run) {
  const std::string& path = run.options.writeBaselinePath;
  std::string text;
  if (run.baselineDocuments.size() == 1) {
    text = run.baselineDocuments.front();
  } else {
    text = "[\n";
    for (size_t i = 0; i < run.baselineDocuments.size(); ++i) {
      std::string document = run.baselineDocuments[i];
      if (!document.empty() && document.back() == '\n') document.pop_back();
      text += document + (i + 1 < run.baselineDocuments.size() ? ",\n" : "\n");
    }
    text += "]\n";
  }
  platform::ReportFile output;
  std::string spelled;
  std::string error = "No such file or directory";
  if (!run.files.resolveForCreation(path, spelled) || !output.open(spelled, error) ||
      !output.write(text.data(), text.size(), error) || !output.commit(error)) {
    printError("cannot write the baseline " + quoted(path) + ": " + error);
    return kExitFailure;
  }
  return kExitSuccess;
}

int writeFailure(const std::string& reportPath, bool toStandardOutput, const std::string& error) {
  printError("cannot write the report " +
             (toStandardOutput ? std::string("to standard output") : quoted(reportPath)) + ": " +
             error);
  return kExitFailure;
}

// Each model's text report in its default place, next to the model. A
// check may find the file that another model's report would replace, so
// with several models every report is made before the first is written.
int checkEachToItsOwnReport(Run& run, const std::vector<std::string>& modelPaths) {
  int status = kExitSuccess;
  if (modelPaths.size() == 1) {
    const std::string& modelPath = modelPaths.front();
    const std::string reportPath = defaultReportPath(modelPath);
    platform::ReportFile output;
    if (const int opened = openReport(run.files, reportPath, output); opened != kExitSuccess) {
      return opened;
    }
    Check check = run.check(modelPath);
    if (const std::string refused = run.refusalOf(check); !refused.empty()) {
      run.progress.finish();
      return usageError(refused);
    }
    ReportOutput out(output);
    render(check, run.options, out, run.settings.jobs);
    std::string error;
    if (!out.finish(error) || !output.commit(error)) {
      run.progress.finish();
      return writeFailure(reportPath, false, error);
    }
    run.finishCheck(check);
    run.keep(std::move(check));
    run.progress.finish();
    return kExitSuccess;
  }
  run.checkAhead(modelPaths, true);
  HeldReports reports(run.files, modelPaths.size(), defaultReportPath(modelPaths.front()));
  for (size_t i = 0; i < modelPaths.size(); ++i) {
    Check check = run.check(modelPaths[i]);
    if (const std::string refused = run.refusalOf(check); !refused.empty()) {
      run.progress.finish();
      return usageError(refused);
    }
    std::string report;
    if (!run.takeReportMadeAhead(report)) {
      ReportOutput out;
      render(check, run.options, out, run.settings.jobs);
      report = std::move(out.text());
    }
    reports.hold(i, std::move(report));
    run.finishCheck(check);
    run.keep(std::move(check));
  }
  run.progress.finish();
  // A report that cannot be made is named, and the others are written.
  for (size_t i = 0; i < modelPaths.size(); ++i) {
    const std::string reportPath = defaultReportPath(modelPaths[i]);
    platform::ReportFile output;
    if (const int opened = openReport(run.files, reportPath, output); opened != kExitSuccess) {
      status = opened;
      continue;
    }
    std::string error;
    if (!reports.writeTo(i, output, error) || !output.commit(error)) {
      status = writeFailure(reportPath, false, error);
    }
  }
  return status;
}

// Every check in one document, in the order given: to -o FILE or standard
// output. One model gives the document of one check; several a document of
// them all (for JSON, a list).
int checkAllToOneReport(Run& run, const std::vector<std::string>& modelPaths, bool several) {
  const Options& options = run.options;
  const bool toStandardOutput = options.outputPath.empty() || options.outputPath == "-";
  const std::string& reportPath = options.outputPath;
  platform::ReportFile output;
  if (toStandardOutput) {
    output.useStandardOutput();
  } else if (const int opened = openReport(run.files, reportPath, output); opened != kExitSuccess) {
    return opened;
  }
  // A report to a file goes to the file that takes its place at the end; on
  // standard output it is held back while a later check may still stop the
  // run (when a file the run writes is there already).
  ReportOutput streamed(output);
  ReportOutput held;
  ReportOutput& out =
      toStandardOutput && modelPaths.size() > 1 && run.destinations.watching() ? held : streamed;
  ReportOptions reportOptions;
  reportOptions.missingOnly = options.missingOnly;
  std::unique_ptr<JsonReportList> list;
  if (options.format == ReportFormat::kJson && several)
    list = std::make_unique<JsonReportList>(out);
  // The page shows every check at once, so it keeps them; the other forms
  // write each check as it is done.
  const bool page = options.format == ReportFormat::kHtml;
  // A list's items are written as its members, and the page at the end.
  run.checkAhead(modelPaths, !list && !page);
  std::vector<Check> checks;
  for (const std::string& modelPath : modelPaths) {
    Check check = run.check(modelPath);
    if (const std::string refused = run.refusalOf(check); !refused.empty()) {
      run.progress.finish();
      return usageError(refused);
    }
    if (list) {
      list->add(check, reportOptions);
    } else if (!run.addReportMadeAhead(out)) {
      render(check, options, out, run.settings.jobs);
    }
    out.flushIfFull();
    run.finishCheck(check);
    if (page) {
      checks.push_back(std::move(check));
    } else {
      run.keep(std::move(check));
    }
  }
  run.progress.finish();
  if (list) list->finish();
  if (page) renderHtmlReport(checks, makeHtmlContext(reportOptions), out);
  std::string error;
  if (&out == &held) {
    streamed.text() = std::move(held.text());
    held.text().clear();
  }
  if (!streamed.finish(error) || !output.commit(error)) {
    return writeFailure(reportPath, toStandardOutput, error);
  }
  return kExitSuccess;
}

// Under -v, a run that the system refused threads ends saying so, once
// every thread of the run is done; a run that fails says only what failed.
class RefusedThreadsNote {
 public:
  explicit RefusedThreadsNote(bool verbose) : verbose_(verbose) {}
  ~RefusedThreadsNote() {
    if (!verbose_ || std::uncaught_exceptions() > 0) return;
    const ThreadGroup::Tally tally = ThreadGroup::tally();
    if (tally.refused == 0) return;
    try {
      printError("note: the system refused " + std::to_string(tally.refused) + " of " +
                 std::to_string(tally.asked) + " threads; running on " +
                 std::to_string(tally.mostAtOnce));
    } catch (const std::bad_alloc&) {
    }
  }
  RefusedThreadsNote(const RefusedThreadsNote&) = delete;
  RefusedThreadsNote& operator=(const RefusedThreadsNote&) = delete;

 private:
  bool verbose_;
};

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
  if (const std::string twice = standardInputTwice(options); !twice.empty()) {
    return usageError(twice);
  }
  const RefusedThreadsNote threadsNote(options.verbose);
  if (!options.auditFolder.empty()) return runAuditCommand(options);
  // A baseline's paths are kept relative to its own folder, which standard
  // output has not: "-" would only be a file of that name.
  if (options.writeBaselinePath == "-") {
    return usageError("--write-baseline needs a file, not standard output");
  }
  std::vector<std::string> given = options.modelPaths;
  if (!options.modelsFrom.empty() && !readModelList(options.modelsFrom, given)) return kExitFailure;
  if (given.empty()) return usageError("no model file given");

  // A model that cannot be checked is named, and the others are checked.
  const bool oneReport = !options.outputPath.empty() || options.format != ReportFormat::kText;
  // Before the run: the checks' threads read these paths until the run's
  // guard stops them.
  std::vector<std::string> modelPaths;
  const LeftToTheEnd<Run> end(std::make_unique<Run>(options, given.size()));
  Run& run = *end;
  Destinations& destinations = run.destinations;
  int status = kExitSuccess;
  for (const std::string& modelPath : given) {
    if (modelPath.size() < 3) {
      status = usageError(quoted(modelPath) + " is too short for a model path");
    } else if (oneReport) {
      destinations.addModel(modelPath);
      modelPaths.push_back(modelPath);
    } else if (const std::string clash =
                   destinations.addModelAndItsReport(modelPath, defaultReportPath(modelPath));
               !clash.empty()) {
      status = usageError(clash);
    } else {
      modelPaths.push_back(modelPath);
    }
  }
  if (modelPaths.empty()) return status;

  // Every file the run writes, and every file it reads whole: refused before
  // anything is read or written.
  const std::string& baselinePath = options.writeBaselinePath;
  if (oneReport && !options.outputPath.empty() && options.outputPath != "-") {
    destinations.addOutput(Destinations::Kind::kReport, options.outputPath);
  }
  if (!baselinePath.empty()) destinations.addOutput(Destinations::Kind::kBaseline, baselinePath);
  if (!options.packDestination.empty()) {
    destinations.addOutput(Destinations::Kind::kPack, options.packDestination);
  }
  destinations.addInput("--models-from", options.modelsFrom);
  destinations.addInput("--baseline", options.baselinePath);
  if (const std::string refused = destinations.refusal(); !refused.empty()) {
    return usageError(refused);
  }
  run.settings.outputAt = destinations.watch();
  run.settings.wantSpellings = options.verbose || options.format == ReportFormat::kJson ||
                               options.format == ReportFormat::kHtml;
  run.settings.jobs = options.jobs > 0 ? options.jobs : defaultJobs();
  run.settings.keepResolved = !options.packDestination.empty();
  if (!options.packDestination.empty()) {
    std::string error;
    if (!canPackTo(options.packDestination, error)) return usageError(error);
    run.packSettings.reset(new PackSettings{options.packDestination, options.packRoot,
                                            options.dryRun, run.settings.jobs});
    run.pack =
        std::make_unique<PackPlan>(run.files, *run.packSettings, platform::currentDirectory());
    if (!run.pack->prepare(error)) return usageError(error);
  }
  // A folder to search that is not there is a mistake, even in a run that
  // looks for no hints.
  if (const std::string bad = badSearchFolder(run.files, options.searchFolders); !bad.empty()) {
    return usageError(bad);
  }
  // Hints go where they are shown: the text report has no room for them.
  if (!options.noHints && (options.verbose || options.format != ReportFormat::kText ||
                           !options.writeBaselinePath.empty())) {
    run.hints = std::make_unique<HintFinder>(run.files, options.searchFolders, run.settings.jobs);
    run.settings.missingFound = [&run](const std::string& modelPath,
                                       const std::vector<const std::string*>& names) {
      run.hints->lookAhead(modelPath, names);
    };
  }
  if (!options.baselinePath.empty()) {
    run.baseline = std::make_unique<Baseline>();
    std::string error;
    if (!run.baseline->read(options.baselinePath, error)) return usageError(error);
  }
  const int written = oneReport ? checkAllToOneReport(run, modelPaths, given.size() > 1)
                                : checkEachToItsOwnReport(run, modelPaths);
  if (status == kExitSuccess) status = written;
  if (status == kExitSuccess && !options.writeBaselinePath.empty()) status = writeBaseline(run);
  if (status != kExitSuccess) return status;
  if (run.pack) {
    if (!run.packError.empty()) return usageError(run.packError);
    // The plan holds what the copy needs: the last check goes before the
    // files are copied and the manifest is made.
    run.last.reset();
    if (const int packed = runPack(*run.pack, *run.packSettings); packed != kExitSuccess) {
      return packed;
    }
  }
  if (options.failOnMissing && run.anyMissing) return kExitMissingFiles;
  return kExitSuccess;
}

// Made before it is needed: with no memory left, the line is still written.
const std::string kOutOfMemoryLine = "depcheck: out of memory\n";

}  // namespace

int runDepcheck(const std::vector<std::string>& arguments) {
  // The one place where running out of memory becomes a message: whatever
  // was being built is dropped, and a report not yet complete is not written.
  // A thread that ran out of memory hands it to the thread that waits for
  // its work, and so on up to here.
  ThreadGroup::resetTally();
  try {
    return runChecked(arguments);
  } catch (const std::bad_alloc&) {
    platform::writeStandardError(kOutOfMemoryLine);
  } catch (const std::system_error& failure) {
    // A lock or condition the system refused: not expected, but one line.
    printError("the system refused what the run needed: " + std::string(failure.what()));
  } catch (const std::exception& failure) {
    // Nothing else is expected to fail this way (a thread or lock the
    // system refused): still one line and a status, never an abort.
    printError(failure.what());
  }
  return kExitFailure;
}
