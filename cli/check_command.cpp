#include "cli/check_command.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <system_error>

#include "base/thread_group.h"
#include "baseline/baseline.h"
#include "baseline/baseline_writer.h"
#include "check/check.h"
#include "check/check_settings.h"
#include "check/check_sink.h"
#include "check/checks_ahead.h"
#include "check/model_cache.h"
#include "check/walk.h"
#include "cli/command_line.h"
#include "cli/destinations.h"
#include "cli/exit_status.h"
#include "cli/held_reports.h"
#include "cli/kept_until_exit.h"
#include "cli/list_file.h"
#include "cli/progress.h"
#include "cli/run_summary.h"
#include "cli/version.h"
#include "hints/hint_finder.h"
#include "pack/pack_plan.h"
#include "pack/run_pack.h"
#include "platform/copy_file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/report_file.h"
#include "report/check_document.h"
#include "report/html_report.h"
#include "report/messages.h"
#include "report/report_form.h"
#include "report/report_format.h"
#include "report/report_paths.h"
#include "report/text_report.h"
#include "report/tree_report.h"
#include "report/verbose_notes.h"

namespace depcheck {

namespace {

// The default report path: the model path with its last three characters
// replaced by "wob".
std::string defaultReportPath(const std::string& modelPath) {
  return modelPath.substr(0, modelPath.size() - 3) + "wob";
}

// One check in the one-document forms that are written check by check, on
// up to `jobs` threads. In a document of `several` checks, each check's
// lines follow its input's own line, --missing-only or not.
void renderCheck(const Check& check, const Options& options, ReportOutput& out, int jobs = 1,
                 bool several = false) {
  ReportOptions reportOptions;
  reportOptions.missingOnly = options.missingOnly;
  reportOptions.inputLine = several;
  reportOptions.jobs = jobs;
  ReportForms forms;
  forms.text = [&] { renderTextReport(check, reportOptions, out); };
  forms.tree = [&] { renderTreeReport(check, reportOptions, out); };
  // The page and the documents of every check are made apart (a
  // CheckDocument): nothing here.
  forms.json = forms.html = forms.sarif = forms.github = forms.junit = [] {};
  forms.paths = [&] { PathsReport(out, options.nullEnds).addMissing(check); };
  renderAs(options.format, forms);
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

// One run of the tool: every model checked with one file system, one cache
// of models and one progress line, and each check handed in order to the
// consumers of the run.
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
  std::unique_ptr<BaselineWriter> baselineWriter;  // with --write-baseline
  // The consumers of each check, in order: the report writer first, then
  // the others (notes, baseline, pack).
  CheckSinks sinks;
  std::unique_ptr<Check> last;    // the check done last
  std::vector<Check> pageChecks;  // the checks the HTML page shows, kept as `last` is
  // What the loop needs of a check made ahead whose names and findings went
  // back where it was made, once every consumer's `ahead` was done with it.
  struct Summary {
    bool missing = false;  // what noteMissing asks
    std::string refusal;   // what refusalOf asks
    CheckOutcome outcome;  // what the run's summary says of it
  };
  std::vector<Summary> summaries;  // by check; empty when checks stay whole
  // What the summary on standard error says of each check, in order.
  std::vector<CheckOutcome> outcomes;
  bool ownReports = false;  // each check's report in its default place
  // Whether the summary names the first missing files, and whether the
  // hints are looked for only for those (no report or note shows any).
  bool nameMissing = false;
  bool hintsForSummaryOnly = false;

  // Keeps `done` as the last check, and lets go of the one before.
  void keep(Check&& done) { last = std::make_unique<Check>(std::move(done)); }

  void stopThreads() {
    ahead.reset();
    workers.reset();
    if (hints) hints->stopThreads();
    files.stopListingAhead();
  }

  // Whether the checks of `modelPaths` are made side by side, ahead of the loop.
  bool checksGoAhead(const std::vector<std::string>& modelPaths) const {
    return modelPaths.size() >= 2 && settings.jobs >= 2;
  }

  // Several models are checked side by side, ahead of the loop, which takes
  // them in the order given: `modelPaths` stays as it is till the end. Each
  // check is annotated on the thread that made it, and the consumers that
  // can work there (a report writer whose form is the same wherever the
  // report stands in the document) do.
  void checkAhead(const std::vector<std::string>& modelPaths) {
    if (!checksGoAhead(modelPaths)) return;
    const bool anyAhead = std::any_of(sinks.begin(), sinks.end(),
                                      [](const CheckSink& sink) { return bool(sink.ahead); });
    const bool whole = std::any_of(sinks.begin(), sinks.end(),
                                   [](const CheckSink& sink) { return sink.readsWholeCheck; });
    if (anyAhead && !whole) summaries.resize(modelPaths.size());
    ahead = std::make_unique<ChecksAhead>(files, models, modelPaths, settings,
                                          [this](size_t index, Check& done) -> size_t {
                                            annotate(done);
                                            size_t bytes = 0;
                                            for (const CheckSink& sink : sinks) {
                                              if (sink.ahead) bytes += sink.ahead(index, done);
                                            }
                                            if (summaries.empty()) return bytes;
                                            // Nothing after this needs the names and findings: they
                                            // go here, on the thread that made them (which is where
                                            // their memory came from).
                                            Summary& summary = summaries[index];
                                            summary.missing = missingIn(done);
                                            summary.refusal = destinations.refusal(done);
                                            summary.outcome = outcomeOf(done, nameMissing);
                                            done.names.release();
                                            done.findings.clear();
                                            return bytes + summary.refusal.capacity();
                                          });
  }

  // Whether the check has a missing file that counts for --fail-on-missing.
  bool missingIn(const Check& done) const {
    return baseline ? done.baselineCounts.fresh > 0 : depcheck::anyMissing(done);
  }

  // The summary of the latest check the loop took, when its names and
  // findings are gone.
  const Summary* summaryOfLast() const {
    return summaries.empty() ? nullptr : &summaries[taken - 1];
  }

  // Why the run stops after the latest check the loop took: it found a file the run
  // is to write. "" when it did not.
  std::string refusalOf(const Check& check) const {
    if (const Summary* summary = summaryOfLast()) return summary->refusal;
    return destinations.refusal(check);
  }

  // What a check's report shows besides the walk: its hints, then what the
  // baseline knew of its missing files.
  void annotate(Check& done) const {
    if (hints && !hintsForSummaryOnly) hints->addHints(done);
    if (baseline) baseline->mark(done);
    // The summary's names, new ones with a baseline, are known only now.
    if (hints && hintsForSummaryOnly) hints->addHintsOf(done, missingToName(done));
  }

  // The check of `modelPath`, the next in the order given, annotated.
  Check check(const std::string& modelPath) {
    Check result;
    if (ahead) {
      result = ahead->takeNext();
      ++taken;
      // The line stays up from one check to the next: what is done so far.
      ++checksDone;
      examinedSoFar += result.examined;
      progress.show([&] {
        return kMessagePrefix + std::to_string(checksDone) + " models checked, " +
               std::to_string(examinedSoFar) + " names examined, " +
               std::to_string(models.reads()) + " models read";
      });
      noteMissing(result);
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
    annotate(result);
    progress.finish();
    noteMissing(result);
    return result;
  }

  // Counts the check for --fail-on-missing, and keeps its outcome for the
  // summary.
  void noteMissing(const Check& result) {
    Summary* summary = summaries.empty() ? nullptr : &summaries[taken - 1];
    anyMissing = anyMissing || (summary ? summary->missing : missingIn(result));
    outcomes.push_back(summary ? std::move(summary->outcome) : outcomeOf(result, nameMissing));
    if (ownReports) outcomes.back().report = escapeName(defaultReportPath(result.input));
  }

  // The loop of the run: the next check, unless it found a file the run
  // writes, to each consumer in turn, then to `keepCheck`. Returns the exit
  // status: a failure once a check is refused or a consumer fails (each says
  // why on standard error).
  int checkInOrder(const std::vector<std::string>& modelPaths,
                   const std::function<void(Check&&)>& keepCheck) {
    for (size_t i = 0; i < modelPaths.size(); ++i) {
      Check check = this->check(modelPaths[i]);
      if (const std::string refused = refusalOf(check); !refused.empty()) {
        progress.finish();
        return usageError(refused);
      }
      if (!handToEach(sinks, i, check)) return kExitFailure;
      keepCheck(std::move(check));
    }
    return kExitSuccess;
  }

  // The consumers after the report writer, in order: the --verbose notes,
  // the baseline's summary line, the baseline writer and the pack plan.
  void addConsumers() {
    if (options.verbose) {
      sinks.push_back(CheckSink{nullptr,
                                [this](size_t, Check& check) {
                                  progress.finish();
                                  printVerboseNotes(check, options.verbose);
                                  return true;
                                },
                                true});
    }
    if (baseline && !options.quiet) {
      sinks.push_back(CheckSink{nullptr,
                                [this](size_t, Check& check) {
                                  if (!check.baselineCounts.used) return true;
                                  progress.finish();
                                  printBaselineSummary(check);
                                  return true;
                                },
                                false});
    }
    if (baselineWriter) {
      sinks.push_back(CheckSink{nullptr,
                                [this](size_t, Check& check) {
                                  baselineWriter->take(check);
                                  return true;
                                },
                                true});
    }
    if (pack) {
      sinks.push_back(CheckSink{nullptr,
                                [this](size_t, Check& check) {
                                  if (packError.empty()) pack->add(check, packError);
                                  return true;
                                },
                                true});
    }
  }
};

// Puts a report writer made by a caller first among the run's consumers,
// for as long as the caller's state lives: on the way out, the checks made
// ahead (whose threads call it) stop, and it goes.
class ReportWriterOfThisCall {
 public:
  ReportWriterOfThisCall(Run& run, CheckSink writer) : run_(run) {
    run_.sinks.insert(run_.sinks.begin(), std::move(writer));
  }
  ~ReportWriterOfThisCall() {
    run_.ahead.reset();
    run_.sinks.erase(run_.sinks.begin());
  }
  ReportWriterOfThisCall(const ReportWriterOfThisCall&) = delete;
  ReportWriterOfThisCall& operator=(const ReportWriterOfThisCall&) = delete;

 private:
  Run& run_;
};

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
  const Options& options = run.options;
  if (modelPaths.size() == 1) {
    const std::string& modelPath = modelPaths.front();
    const std::string reportPath = defaultReportPath(modelPath);
    platform::ReportFile output;
    if (const int opened = openReport(run.files, reportPath, output); opened != kExitSuccess) {
      return opened;
    }
    CheckSink writer;
    writer.take = [&](size_t, Check& check) {
      ReportOutput out(output);
      renderCheck(check, options, out, run.settings.jobs);
      std::string error;
      if (out.finish(error) && output.commit(error)) return true;
      run.progress.finish();
      writeFailure(reportPath, false, error);
      return false;
    };
    const ReportWriterOfThisCall added(run, writer);
    const int status =
        run.checkInOrder(modelPaths, [&run](Check&& check) { run.keep(std::move(check)); });
    run.progress.finish();
    return status;
  }
  // The reports made ahead, by check, till each is held.
  std::vector<std::string> reportsMadeAhead(run.checksGoAhead(modelPaths) ? modelPaths.size() : 0);
  HeldReports reports(run.files, modelPaths.size(), defaultReportPath(modelPaths.front()));
  CheckSink writer;
  if (!reportsMadeAhead.empty()) {
    writer.ahead = [&](size_t index, Check& done) {
      ReportOutput out;
      renderCheck(done, options, out);
      reportsMadeAhead[index] = std::move(out.text());
      return reportsMadeAhead[index].capacity();
    };
    writer.readsWholeCheck = false;
  }
  writer.take = [&](size_t index, Check& check) {
    std::string report;
    if (!reportsMadeAhead.empty()) {
      report = std::move(reportsMadeAhead[index]);
    } else {
      ReportOutput out;
      renderCheck(check, options, out, run.settings.jobs);
      report = std::move(out.text());
    }
    reports.hold(index, std::move(report));
    return true;
  };
  const ReportWriterOfThisCall added(run, writer);
  run.checkAhead(modelPaths);
  if (const int status =
          run.checkInOrder(modelPaths, [&run](Check&& check) { run.keep(std::move(check)); });
      status != kExitSuccess) {
    return status;
  }
  run.progress.finish();
  // A report that cannot be made is named, and the others are written.
  int status = kExitSuccess;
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
// output. The text and tree forms give the reports of the checks one after
// another; the others a document of them all.
int checkAllToOneReport(Run& run, const std::vector<std::string>& modelPaths, bool several) {
  const Options& options = run.options;
  const bool toStandardOutput = reportToStandardOutput(options);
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
  reportOptions.jobs = run.settings.jobs;
  std::unique_ptr<CheckDocument> list;
  if (CheckDocument::holdsEveryCheck(options.format))
    list = std::make_unique<CheckDocument>(options.format, reportOptions, versionNumber(), out);
  // The paths of several checks are one list, each path once.
  std::unique_ptr<PathsReport> paths;
  if (options.format == ReportFormat::kPaths && several)
    paths = std::make_unique<PathsReport>(out, options.nullEnds);
  // The page shows every check at once, so it keeps them; the other forms
  // write each check as it is done.
  const bool page = options.format == ReportFormat::kHtml;
  // A list's items are written as its members, and the page at the end: the
  // other forms are made ahead, each report on the thread that made its check.
  std::vector<std::string> reportsMadeAhead(
      !list && !paths && !page && run.checksGoAhead(modelPaths) ? modelPaths.size() : 0);
  CheckSink writer;
  if (!reportsMadeAhead.empty()) {
    writer.ahead = [&](size_t index, Check& done) {
      ReportOutput made;
      renderCheck(done, options, made, 1, several);
      reportsMadeAhead[index] = std::move(made.text());
      return reportsMadeAhead[index].capacity();
    };
    writer.readsWholeCheck = false;
  }
  writer.take = [&](size_t index, Check& check) {
    if (list) {
      list->add(check);
    } else if (paths) {
      paths->addMissing(check);
    } else if (!reportsMadeAhead.empty()) {
      std::string& report = reportsMadeAhead[index];
      out.text() += report;
      std::string().swap(report);
    } else {
      renderCheck(check, options, out, run.settings.jobs, several);
    }
    out.flushIfFull();
    return true;
  };
  const ReportWriterOfThisCall added(run, writer);
  run.checkAhead(modelPaths);
  std::vector<Check>& checks = run.pageChecks;
  const int status = run.checkInOrder(modelPaths, [&](Check&& check) {
    if (page) {
      checks.push_back(std::move(check));
    } else {
      run.keep(std::move(check));
    }
  });
  if (status != kExitSuccess) return status;
  run.progress.finish();
  if (list) list->finish();
  if (page) renderHtmlReport(checks, makeHtmlContext(versionOfThisBuild(), reportOptions), out);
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

// Every check without a report (--no-report): the rest of the run as with one.
int checkWithoutReport(Run& run, const std::vector<std::string>& modelPaths) {
  run.checkAhead(modelPaths);
  const int status =
      run.checkInOrder(modelPaths, [&run](Check&& check) { run.keep(std::move(check)); });
  run.ahead.reset();
  run.progress.finish();
  return status;
}

// The models of the run, in the order given, each one whose report (in its
// default place) collides with nothing: the others are named, and `status`
// says so.
std::vector<std::string> modelsToCheck(Run& run, const std::vector<std::string>& given,
                                       bool oneReport, int& status) {
  std::vector<std::string> modelPaths;
  for (const std::string& modelPath : given) {
    if (modelPath.size() < 3) {
      status = usageError(quoted(modelPath) + " is too short for a model path");
    } else if (oneReport) {
      run.destinations.addModel(modelPath);
      modelPaths.push_back(modelPath);
    } else if (const std::string clash =
                   run.destinations.addModelAndItsReport(modelPath, defaultReportPath(modelPath));
               !clash.empty()) {
      status = usageError(clash);
    } else {
      modelPaths.push_back(modelPath);
    }
  }
  return modelPaths;
}

// Every file the run writes, and every file it reads whole: the message
// when one would take another's place, before anything is read or written.
std::string collisionOfFiles(Run& run, bool oneReport) {
  const Options& options = run.options;
  Destinations& destinations = run.destinations;
  if (oneReport && !options.outputPath.empty() && options.outputPath != "-") {
    destinations.addOutput(Destinations::Kind::kReport, options.outputPath);
  }
  if (!options.writeBaselinePath.empty()) {
    destinations.addOutput(Destinations::Kind::kBaseline, options.writeBaselinePath);
  }
  if (!options.packDestination.empty()) {
    destinations.addOutput(Destinations::Kind::kPack, options.packDestination);
  }
  destinations.addInput("--models-from", options.modelsFrom);
  destinations.addInput("--baseline", options.baselinePath);
  return destinations.refusal();
}

// Sets up what the checks of the run share and what consumes them: the
// settings, the pack plan, the hint finder, the baseline read and the one
// to write. Returns the exit status: a failure, said on standard error,
// when one of them cannot be had.
int prepareRun(Run& run) {
  const Options& options = run.options;
  run.settings.outputAt = run.destinations.watch();
  // Every form but text, tree and the list of paths says where each file
  // is, as spelt on disk; the notes of -v are of spellings only where the
  // system's look-ups tell case apart.
  run.settings.wantSpellings =
      (options.verbose && platform::kCaseCounts) ||
      (options.format != ReportFormat::kText && options.format != ReportFormat::kTree &&
       options.format != ReportFormat::kPaths);
  run.settings.keepNameSpots = options.format == ReportFormat::kSarif;
  run.settings.jobs = options.jobs > 0 ? options.jobs : defaultJobs();
  if (options.jobs == 0) run.settings.jobsWhenSlow = kJobsWhenSlow;
  run.settings.keepResolved = !options.packDestination.empty();
  if (!options.packDestination.empty()) {
    std::string error;
    if (!canPackTo(options.packDestination, error)) return usageError(error);
    run.packSettings.reset(new PackSettings{options.packDestination, options.packRoot,
                                            options.dryRun, run.settings.jobs, options.quiet});
    run.pack =
        std::make_unique<PackPlan>(run.files, *run.packSettings, platform::currentDirectory());
    if (!run.pack->prepare(error)) return usageError(error);
  }
  // A folder to search that is not there is a mistake, even in a run that
  // looks for no hints.
  if (const std::string bad = badSearchFolder(run.files, options.searchFolders); !bad.empty()) {
    return usageError(bad);
  }
  // Hints go where they are shown: the text report, the list of paths and
  // the forms of single findings have no room for them, and the summary of
  // --fail-on-missing names only a few files, whose hints are looked for
  // once the check is done.
  run.nameMissing = options.failOnMissing && !options.quiet;
  const bool formShowsHints = options.format == ReportFormat::kTree ||
                              options.format == ReportFormat::kJson ||
                              options.format == ReportFormat::kHtml;
  const bool hintsShown = options.verbose || formShowsHints || !options.writeBaselinePath.empty();
  if (!options.noHints && (hintsShown || run.nameMissing)) {
    run.hints = std::make_unique<HintFinder>(run.files, options.searchFolders, run.settings.jobs);
    run.hintsForSummaryOnly = !hintsShown;
  }
  if (run.hints && !run.hintsForSummaryOnly) {
    run.settings.missingFound = [&run](const std::string& modelPath,
                                       const std::vector<const std::string*>& names) {
      run.hints->lookAhead(modelPath, names);
    };
  }
  if (!options.baselinePath.empty()) {
    run.baseline = std::make_unique<Baseline>();
    // SARIF shows what the baseline had missing that is not now.
    run.baseline->keepFixed = options.format == ReportFormat::kSarif;
    std::string error;
    if (!run.baseline->read(options.baselinePath, error)) return usageError(error);
  }
  if (!options.writeBaselinePath.empty()) {
    run.baselineWriter = std::make_unique<BaselineWriter>(options.writeBaselinePath);
  }
  run.addConsumers();
  return kExitSuccess;
}

// Whether the pack left out a file that a check found: outside the root, or
// named so that it cannot be relocated. The packed model misses it.
bool packLeftOut(const PackPlan* pack) {
  if (pack == nullptr) return false;
  for (const PackItem& item : pack->items()) {
    if (item.status == PackStatus::kOutsideRoot || item.status == PackStatus::kNotRelocatable) {
      return true;
    }
  }
  return false;
}

// After the checks, with every report written: the baseline, then the
// pack. Returns the run's exit status.
int finishRun(Run& run) {
  const Options& options = run.options;
  if (run.baselineWriter) {
    std::string message;
    if (!run.baselineWriter->write(run.files, message)) return usageError(message);
  }
  if (run.pack) {
    if (!run.packError.empty()) return usageError(run.packError);
    // The plan holds what the copy needs: the last check goes before the
    // files are copied and the manifest is made.
    run.last.reset();
    if (!runPack(*run.pack, *run.packSettings)) return kExitFailure;
  }
  if (options.failOnMissing && (run.anyMissing || packLeftOut(run.pack.get()))) {
    return kExitMissingFiles;
  }
  return kExitSuccess;
}

// The summary of the checks on standard error, the progress line erased.
void printSummary(Run& run, bool oneReport) {
  const Options& options = run.options;
  RunSummary::Settings settings;
  settings.quiet = options.quiet;
  settings.terminal = platform::standardErrorIsTerminal();
  settings.colour = summaryInColour(options.colour, settings.terminal);
  if (oneReport) {
    const bool toStandardOutput = reportToStandardOutput(options);
    settings.document = toStandardOutput ? "on standard output" : escapeName(options.outputPath);
  }
  RunSummary summary(settings);
  for (CheckOutcome& outcome : run.outcomes) summary.add(std::move(outcome));
  run.progress.finish();
  summary.print();
}

}  // namespace

int runCheckCommand(const Options& options) {
  // A baseline's paths are kept relative to its own folder, which standard
  // output has not: "-" would only be a file of that name.
  if (options.writeBaselinePath == "-") {
    return usageError("--write-baseline needs a file, not standard output");
  }
  std::vector<std::string> given = options.modelPaths;
  if (!options.modelsFrom.empty() && !readListFile(options.modelsFrom, "model list", false, given))
    return kExitFailure;
  if (given.empty()) return usageError("no model file given");

  // A model that cannot be checked is named, and the others are checked.
  const bool oneReport =
      !options.noReport && (!options.outputPath.empty() || options.format != ReportFormat::kText);
  // Before the run: the checks' threads read these paths until the run's
  // guard stops them.
  std::vector<std::string> modelPaths;
  const KeptUntilExit<Run> end(std::make_unique<Run>(options, given.size()));
  Run& run = *end;
  run.ownReports = !oneReport && !options.noReport;
  int status = kExitSuccess;
  modelPaths = modelsToCheck(run, given, oneReport || options.noReport, status);
  if (modelPaths.empty()) return status;
  if (const std::string refused = collisionOfFiles(run, oneReport); !refused.empty()) {
    return usageError(refused);
  }
  if (const int prepared = prepareRun(run); prepared != kExitSuccess) return prepared;
  const int written = options.noReport ? checkWithoutReport(run, modelPaths)
                      : oneReport      ? checkAllToOneReport(run, modelPaths, given.size() > 1)
                                       : checkEachToItsOwnReport(run, modelPaths);
  // Once the reports are written, the run ends with its summary: after the
  // baseline and the pack, whatever became of them.
  if (written != kExitSuccess) return status == kExitSuccess ? written : status;
  if (status == kExitSuccess) status = finishRun(run);
  printSummary(run, oneReport);
  return status;
}

}  // namespace depcheck
