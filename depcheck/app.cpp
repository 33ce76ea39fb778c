#include "depcheck/app.h"

#include <ctime>
#include <exception>
#include <memory>
#include <new>

#include "base/ascii.h"
#include "base/text_lines.h"
#include "depcheck/audit_command.h"
#include "depcheck/baseline.h"
#include "depcheck/build_commit.h"  // generated: DEPCHECK_COMMIT, "" outside a git checkout
#include "depcheck/command_line.h"
#include "depcheck/dependency_check.h"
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

// The models a check read that the system could tell apart, each with the
// name that reached it.
using ModelsRead = std::vector<std::pair<platform::FileIdentity, std::string>>;

ModelsRead modelsReadBy(const Check& check) {
  ModelsRead models;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (findings.identified) models.emplace_back(findings.identity, check.names.at(slot)->name);
  }
  return models;
}

// Creates the file that will take the report's place, so that a report that
// cannot be written is found before anything is read.
int openReport(platform::FileSystem& files, const std::string& modelPath,
               const std::string& reportPath, platform::ReportFile& output) {
  std::string spelled;
  std::string error = "No such file or directory";
  if (!files.resolveForCreation(reportPath, spelled) || !output.open(spelled, error)) {
    printError("cannot create the report " + quoted(reportPath) + ": " + error);
    return kExitFailure;
  }
  platform::FileIdentity destination;
  platform::FileIdentity model;
  if (output.destinationIdentity(destination) && platform::identifyFile(modelPath, model) &&
      destination == model) {
    output.abandon();
    return usageError("the report " + quoted(reportPath) + " would overwrite the model");
  }
  return kExitSuccess;
}

// What is at `path` now, spelt as a report or baseline written there would
// be; false when nothing is.
bool identifyDestination(platform::FileSystem& files, const std::string& path,
                         platform::FileIdentity& identity) {
  std::string spelled;
  return files.resolveForCreation(path, spelled) && platform::identifyFile(spelled, identity);
}

// Whether a file written at `first` and one written at `second` would be
// the same file: the same file now, or, with nothing at either yet, the
// same name (in any case) in the same folder.
bool sameDestination(platform::FileSystem& files, const std::string& first,
                     const std::string& second) {
  std::string firstSpelled;
  std::string secondSpelled;
  if (!files.resolveForCreation(first, firstSpelled) ||
      !files.resolveForCreation(second, secondSpelled)) {
    return false;
  }
  platform::FileIdentity firstThere;
  platform::FileIdentity secondThere;
  const bool firstExists = platform::identifyFile(firstSpelled, firstThere);
  const bool secondExists = platform::identifyFile(secondSpelled, secondThere);
  if (firstExists || secondExists) return firstExists && secondExists && firstThere == secondThere;
  const auto folderOf = [](const std::string& path) {
    const std::string folder = platform::directoryPart(path);
    return folder.empty() ? std::string(".") : folder;
  };
  return equalFolded(platform::leafPart(firstSpelled), platform::leafPart(secondSpelled)) &&
         platform::identifyFile(folderOf(firstSpelled), firstThere) &&
         platform::identifyFile(folderOf(secondSpelled), secondThere) && firstThere == secondThere;
}

// Whether a file written at `path` would be inside the folder `folder`:
// one of the folders on its way, from its own up, is that folder. False
// when `folder` is not there yet.
bool landsInside(platform::FileSystem& files, const std::string& path, const std::string& folder) {
  platform::FileIdentity target;
  std::string spelled;
  if (!platform::identifyFile(folder, target) || !files.resolveForCreation(path, spelled)) {
    return false;
  }
  const platform::PathText whole = platform::joinPath(platform::currentDirectory(), spelled);
  platform::PathText above = whole;
  for (size_t folders = whole.components.size(); folders-- > 0;) {
    above.components.resize(folders);
    platform::FileIdentity there;
    if (platform::identifyFile(platform::pathString(above), there) && there == target) return true;
  }
  return false;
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
  ModelCache models;  // one check reads each model once anyway: it keeps none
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
  // With --write-baseline: what was at its destination at the start, and
  // why the run stops, if a check read the file there as a model.
  bool baselineThere = false;
  platform::FileIdentity baselineDestination;
  std::string baselineRefused;
  std::unique_ptr<Check> last;  // the check done last
  // With `ahead` and reports made there: by check, until it is written.
  struct MadeAhead {
    std::string report;
    // Without `wholeChecks`, the check is let go of once this is made, on
    // the thread that made it (which is where its memory came from).
    bool missing = false;  // what finishAfter asks
    ModelsRead models;     // what modelAtDestination asks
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
    made.models = modelsReadBy(done);
    done.names.release();
    done.findings.clear();
    return bytes + made.models.size() * sizeof(ModelsRead::value_type);
  }

  // Whether the check has a missing file that counts for --fail-on-missing.
  bool missingIn(const Check& done) const {
    return baseline ? done.baselineCounts.fresh > 0 : ::anyMissing(done);
  }

  // The check taken last was let go of where it was made.
  const MadeAhead* letGo() const {
    return madeAhead.empty() || wholeChecks ? nullptr : &madeAhead[taken - 1];
  }

  // The model the check read that sits where the report would go, if any.
  const std::string* modelAtDestination(const platform::ReportFile& output,
                                        const Check& check) const {
    platform::FileIdentity destination;
    if (!output.destinationIdentity(destination)) return nullptr;
    return modelAt(destination, check);
  }
  // The model the check read that is the file `destination`, if any.
  const std::string* modelAt(const platform::FileIdentity& destination, const Check& check) const {
    if (const MadeAhead* made = letGo()) {
      for (const auto& [identity, name] : made->models) {
        if (identity == destination) return &name;
      }
      return nullptr;
    }
    // Most destinations are no model the run read: asked of the cache first,
    // rather than of every finding.
    if (!models.known(destination)) return nullptr;
    for (int32_t slot = 0; slot < check.names.count(); ++slot) {
      const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
      if (findings.identified && findings.identity == destination)
        return &check.names.at(slot)->name;
    }
    return nullptr;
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

  // A model whose report cannot be made is not checked: the check made
  // ahead for it is dropped.
  void skipCheck() {
    if (!ahead) return;
    ahead->takeNext();
    if (!madeAhead.empty()) madeAhead[taken] = MadeAhead();
    ++taken;
  }

  // What follows each check, in the order given.
  void finishAfter(const Check& result) {
    const MadeAhead* made = letGo();
    anyMissing = anyMissing || (made ? made->missing : missingIn(result));
    if (!options.writeBaselinePath.empty()) keepForBaseline(result);
  }

  void keepForBaseline(const Check& result) {
    if (baselineThere && baselineRefused.empty()) {
      if (const std::string* model = modelAt(baselineDestination, result)) {
        baselineRefused = "the baseline " + quoted(options.writeBaselinePath) +
                          " would overwrite the model " + quoted(*model);
      }
    }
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

// Each model's text report in its default place, next to the model.
int checkEachToItsOwnReport(Run& run, const std::vector<std::string>& modelPaths) {
  int status = kExitSuccess;
  run.checkAhead(modelPaths, true);
  for (const std::string& modelPath : modelPaths) {
    const std::string reportPath = defaultReportPath(modelPath);
    run.progress.finish();  // before a message that the report cannot be made
    platform::ReportFile output;
    if (const int opened = openReport(run.files, modelPath, reportPath, output);
        opened != kExitSuccess) {
      status = opened;
      run.skipCheck();
      continue;
    }
    Check check = run.check(modelPath);
    if (!run.baselineRefused.empty()) {
      run.progress.finish();
      return usageError(run.baselineRefused);
    }
    if (const std::string* model = run.modelAtDestination(output, check)) {
      run.progress.finish();
      status = usageError("the report " + quoted(reportPath) + " would overwrite the model " +
                          quoted(*model));
      continue;
    }
    ReportOutput out(output);
    if (!run.addReportMadeAhead(out)) render(check, run.options, out, run.settings.jobs);
    std::string error;
    if (!out.finish(error) || !output.commit(error)) {
      run.progress.finish();
      status = writeFailure(reportPath, false, error);
      continue;
    }
    run.finishCheck(check);
    run.keep(std::move(check));
  }
  run.progress.finish();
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
  } else {
    for (const std::string& modelPath : modelPaths) {
      if (samePathText(reportPath, modelPath)) {
        return usageError("the report " + quoted(reportPath) + " would overwrite the model");
      }
    }
    if (const int opened = openReport(run.files, modelPaths.front(), reportPath, output);
        opened != kExitSuccess) {
      return opened;
    }
  }
  ReportOutput out(output);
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
  // A model the checks read can only be there already: what is at the
  // destination is asked once, not after every check.
  platform::FileIdentity destination;
  const bool somethingThere = output.destinationIdentity(destination);
  std::vector<Check> checks;
  for (const std::string& modelPath : modelPaths) {
    Check check = run.check(modelPath);
    if (!run.baselineRefused.empty()) {
      run.progress.finish();
      return usageError(run.baselineRefused);
    }
    if (list) {
      list->add(check, reportOptions);
    } else if (!run.addReportMadeAhead(out)) {
      render(check, options, out, run.settings.jobs);
    }
    out.flushIfFull();
    if (const std::string* model = somethingThere ? run.modelAt(destination, check) : nullptr) {
      run.progress.finish();
      return usageError("the report " + quoted(reportPath) + " would overwrite the model " +
                        quoted(*model));
    }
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
  if (!out.finish(error) || !output.commit(error)) {
    return writeFailure(reportPath, toStandardOutput, error);
  }
  return kExitSuccess;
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
  int status = kExitSuccess;
  std::vector<std::string> modelPaths;
  for (const std::string& modelPath : given) {
    if (!options.writeBaselinePath.empty() && samePathText(options.writeBaselinePath, modelPath)) {
      return usageError("the baseline " + quoted(options.writeBaselinePath) +
                        " would overwrite the model");
    }
    if (modelPath.size() < 3) {
      status = usageError(quoted(modelPath) + " is too short for a model path");
    } else if (!oneReport && samePathText(defaultReportPath(modelPath), modelPath)) {
      status = usageError("the report " + quoted(defaultReportPath(modelPath)) +
                          " would overwrite the model");
    } else {
      modelPaths.push_back(modelPath);
    }
  }
  if (modelPaths.empty()) return status;

  const LeftToTheEnd<Run> end(std::make_unique<Run>(options, modelPaths.size()));
  Run& run = *end;
  const std::string& baselinePath = options.writeBaselinePath;
  // The reports of the run, under any name: refused before anything is written.
  std::vector<std::string> reportPaths;
  if (!oneReport) {
    for (const std::string& modelPath : modelPaths)
      reportPaths.push_back(defaultReportPath(modelPath));
  } else if (!options.outputPath.empty() && options.outputPath != "-") {
    reportPaths.push_back(options.outputPath);
  }
  if (!baselinePath.empty()) {
    for (const std::string& reportPath : reportPaths) {
      if (sameDestination(run.files, baselinePath, reportPath)) {
        return usageError("the baseline " + quoted(baselinePath) + " would overwrite the report " +
                          quoted(reportPath));
      }
    }
    // A model the checks read can only be there already.
    run.baselineThere = identifyDestination(run.files, baselinePath, run.baselineDestination);
  }
  run.settings.wantSpellings = options.verbose || options.format == ReportFormat::kJson ||
                               options.format == ReportFormat::kHtml;
  run.settings.jobs = options.jobs > 0 ? options.jobs : defaultJobs();
  run.settings.keepResolved = !options.packDestination.empty();
  if (!options.packDestination.empty()) {
    std::string error;
    if (!canPackTo(options.packDestination, error)) return usageError(error);
    // The pack never takes the place of the run's own report or baseline.
    if (!baselinePath.empty()) reportPaths.push_back(baselinePath);
    for (const std::string& written : reportPaths) {
      if (sameDestination(run.files, options.packDestination, written)) {
        return usageError("the pack " + quoted(options.packDestination) + " would overwrite " +
                          (written == baselinePath ? "the baseline " : "the report ") +
                          quoted(written));
      }
      // Nor is a report written into the empty folder the pack fills.
      if (landsInside(run.files, written, options.packDestination)) {
        return usageError(std::string(written == baselinePath ? "the baseline " : "the report ") +
                          quoted(written) + " would be written into the pack " +
                          quoted(options.packDestination));
      }
    }
    run.packSettings.reset(new PackSettings{options.packDestination, options.packRoot,
                                            options.dryRun, run.settings.jobs});
    run.pack =
        std::make_unique<PackPlan>(run.files, *run.packSettings, platform::currentDirectory());
    if (!run.pack->prepare(error)) return usageError(error);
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

}  // namespace

int runDepcheck(const std::vector<std::string>& arguments) {
  // The one place where running out of memory becomes a message: whatever
  // was being built is dropped, and a report not yet complete is not written.
  try {
    return runChecked(arguments);
  } catch (const std::bad_alloc&) {
    printError("out of memory");
  } catch (const std::exception& failure) {
    // Nothing else is expected to fail this way (a thread or lock the
    // system refused): still one line and a status, never an abort.
    printError(failure.what());
  }
  return kExitFailure;
}
