/*
 * Turns the argument list into an Options value plus one error message, where an empty message
 * means the run may go on. It works in two passes: the parser first writes values straight into
 * the options through references and small handlers, then checks compare the options with one
 * another, which has to wait until the last argument is read because options may come in any
 * order. The helpers return an empty string or a null pointer for no conflict. A check runs while
 * no earlier one has failed, so the order of the checks decides which message a user with several
 * conflicts sees.
 */
#include "cli/command_line.h"

#include <string>

#include "cli/option_parser.h"
#include "cli/suggestion.h"

namespace depcheck {

// Adjacent literals join into one string, so a line of help without its own \n would run into the
// next. Parts of this text repeat facts held in code further down and have to be changed with
// them: the range 1 to 1024 for --jobs, the format names in parseFormat, and the colour choices in
// parseColour.
const char kUsage[] =
    "Usage: depcheck [OPTION]... MODEL.vxm\n"
    "  or:  depcheck [OPTION]... --audit DIR\n"
    "Checks that every texture (.mip), .srb file and sub-model (.vxm) that a model\n"
    "needs is present, reading every sub-model in turn, and writes a report with one\n"
    "line per file. Names inside every model are looked up in the folder of the\n"
    "MODEL given. Several models are checked in one run, each as on its own.\n"
    "A line on standard error sums up each check that misses a file (on a\n"
    "terminal, each check), and names a MODEL that is no file to read.\n"
    "Options may come before and after MODEL.vxm.\n"
    "\n"
    "Options:\n"
    "\n"
    "Checking:\n"
    "      --models-from FILE\n"
    "                        also check the models listed in FILE, one a line\n"
    "                        ('-' for standard input)\n"
    "      --fail-on-missing\n"
    "                        exit with status 1 when a file is missing, or a pack\n"
    "                        leaves one out; the summary names the first ones\n"
    "  -j, --jobs N          threads, N from 1 to 1024 (default: the hardware's,\n"
    "                        at most 16, and up to 64 when look-ups are slow, as\n"
    "                        on a network share); any N gives the report of -j 1\n"
    "\n"
    "Output:\n"
    "  -o, --output FILE     write the report to FILE ('-' for standard output);\n"
    "                        by default the text report goes to MODEL with 'wob'\n"
    "                        for its last three characters, the others to\n"
    "                        standard output\n"
    "      --format FORMAT   text (the default), tree (each file under the model\n"
    "                        that first named it), json, html (a page for a\n"
    "                        browser), sarif (SARIF 2.1.0, for code scanning),\n"
    "                        github (GitHub Actions workflow commands), junit\n"
    "                        (JUnit XML test results) or paths (the missing\n"
    "                        files' paths alone)\n"
    "  -0, --null            with --format paths: end each path with a NUL byte\n"
    "      --missing-only    list only the files that are missing\n"
    "      --no-report       check only: write no report\n"
    "  -v, --verbose         notes on standard error: damaged models, what a\n"
    "                        missing name probably meant, names found only in\n"
    "                        another case (-vv lists them), and more\n"
    "  -q, --quiet           no summary, notes or warnings: only errors (of -q\n"
    "                        and -v, the last one counts)\n"
    "      --color WHEN      colour the summary: auto (the default: on a terminal,\n"
    "                        unless NO_COLOR is set), always or never\n"
    "\n"
    "Audit:\n"
    "      --audit DIR       check the roots of DIR (the models no other model\n"
    "                        names): what they miss, and the files under DIR\n"
    "                        none of them uses\n"
    "      --entry PATTERN   the models matching PATTERN (a glob below DIR: '*',\n"
    "                        '?', '**') are the roots; may be repeated\n"
    "      --entries-from FILE\n"
    "                        the patterns of --entry, one a line\n"
    "      --affected-by FILE\n"
    "                        only the roots that reach FILE (there or deleted),\n"
    "                        each with the way there; may be repeated\n"
    "      --affected-from FILE\n"
    "                        the files of --affected-by, one a line\n"
    "      --keep PATTERN    files matching PATTERN (a glob as for --entry) are\n"
    "                        never unreferenced; may be repeated\n"
    "      --keep-from FILE  the patterns of --keep, one a line\n"
    "      --fail-on-unreferenced\n"
    "                        exit with status 1 when a file is unreferenced\n"
    "\n"
    "Pack:\n"
    "      --pack DEST       copy each model and every file it needs into DEST (a\n"
    "                        new or empty folder, or a .zip), with pack.json\n"
    "      --root DIR        the folder the pack mirrors (by default each model's\n"
    "                        own); files outside it stay out\n"
    "      --dry-run         print what would be copied, and copy nothing\n"
    "\n"
    "Hints and baselines:\n"
    "      --search DIR      also look below DIR for a missing file that moved;\n"
    "                        may be repeated\n"
    "      --no-hints        do not look for what missing names probably meant\n"
    "      --baseline FILE   an earlier json report: --fail-on-missing then fails\n"
    "                        only on files missing that it does not know\n"
    "      --write-baseline FILE\n"
    "                        write this run's missing files to FILE as a baseline\n"
    "\n"
    "General:\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "      --                end the options: every argument after it is a model\n"
    "\n"
    "Refused as usage errors, before anything is written: an unknown option (named\n"
    "with the option it was probably meant to be), an option without its value or\n"
    "with one it does not take, no model, a bad number of jobs, a model path\n"
    "shorter than three characters, or ending in 'wob' (in any case) when its text\n"
    "report would overwrite it, an option without the one it needs or with one it\n"
    "excludes, an --entry that matches no model, two inputs read from standard\n"
    "input, and an output that would replace a file the run reads, finds or\n"
    "writes, under any name.\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written, or with --no-report the check made (and with\n"
    "     the option --fail-on-missing, no file is missing)\n"
    "  1  with --fail-on-missing: a file is missing (with --baseline: one that the\n"
    "     baseline does not know; with --affected-by: from a root that reaches a\n"
    "     file given), or the pack left one out; with --fail-on-unreferenced\n"
    "     (an audit): a file is unreferenced\n"
    "  2  a usage error (one line on standard error; no report is written), or the\n"
    "     report could not be created or written, or the pack failed\n"
    "\n"
    "The full documentation: /usr/share/doc/depcheck, and docs/ in the sources.\n";

namespace {

// Matches the whole word in its exact case, so "json" is accepted and "JSON" is not. On a miss it
// returns false and leaves format as it was. A new format needs a branch here and its name in
// three more places: the list given to didYouMean, the fallback message of the --format handler,
// and kUsage.
bool parseFormat(const std::string& text, ReportFormat& format) {
  if (text == "text") {
    format = ReportFormat::kText;
  } else if (text == "tree") {
    format = ReportFormat::kTree;
  } else if (text == "json") {
    format = ReportFormat::kJson;
  } else if (text == "html") {
    format = ReportFormat::kHtml;
  } else if (text == "sarif") {
    format = ReportFormat::kSarif;
  } else if (text == "github") {
    format = ReportFormat::kGithub;
  } else if (text == "junit") {
    format = ReportFormat::kJunit;
  } else if (text == "paths") {
    format = ReportFormat::kPaths;
  } else {
    return false;
  }
  return true;
}

// Works as parseFormat does: an exact match sets colour, and any other text returns false with
// colour untouched. The three words are repeated in the --color handler, for its guess and for its
// message.
bool parseColour(const std::string& text, ColourChoice& colour) {
  if (text == "auto") {
    colour = ColourChoice::kAuto;
  } else if (text == "always") {
    colour = ColourChoice::kAlways;
  } else if (text == "never") {
    colour = ColourChoice::kNever;
  } else {
    return false;
  }
  return true;
}

// Options that only shape the report, which --no-report does not write.
std::string noReportConflict(const Options& options) {
  // The order of this chain picks the option named in the message: --no-report with both
  // --missing-only and -o complains of -o. It tests formatGiven and not the format itself, so that
  // an explicit --format text, which asks for a report as much as --format json does, is a
  // conflict too.
  const char* shaping = !options.outputPath.empty() ? "-o"
                        : options.formatGiven       ? "--format"
                        : options.missingOnly       ? "--missing-only"
                                                    : nullptr;
  // This test has to come before the message is built, since adding a null pointer to a
  // std::string is undefined behaviour.
  if (shaping == nullptr) return "";
  return std::string("--no-report cannot be used with ") + shaping + " (no report is written)";
}

// An audit finds its own models, and has no tree to draw.
std::string auditConflict(const Options& options) {
  // The tests run from top to bottom and the first that matches gives the message, so an audit
  // with both a model path and --pack is told of the model path. The caller has already made sure
  // that --audit was given.
  if (!options.modelPaths.empty()) return "--audit takes no model path";
  if (!options.modelsFrom.empty()) return "--audit cannot be used with --models-from";
  if (options.format == ReportFormat::kTree) {
    return "--audit has no tree format (use text, json, html, sarif, github or junit)";
  }
  if (!options.packDestination.empty()) return "--audit cannot be used with --pack";
  if (!options.writeBaselinePath.empty()) {
    return "--audit writes no baseline of its own: its JSON report (--format json -o FILE) is one";
  }
  if (options.missingOnly) return "--audit lists only what is missing already: no --missing-only";
  if (options.noReport) {
    return "--audit cannot be used with --no-report (its report goes to standard output)";
  }
  // Either way of naming the files counts. The list file has not been read here, so
  // --affected-from alone is enough, whatever the file holds.
  const bool affected = !options.affectedBy.empty() || !options.affectedFrom.empty();
  if (affected && options.failOnUnreferenced) {
    return "--affected-by checks only the roots that reach the files given, which cannot tell "
           "what is unused: no --fail-on-unreferenced";
  }
  if (affected && options.format == ReportFormat::kPaths) {
    return "--format paths lists the unreferenced files, which --affected-by does not look for";
  }
  return "";
}

// The first option given that only an audit takes.
const char* auditOnlyOption(const Options& options) {
  // The order of these tests, not the order on the command line, decides which option is named:
  // --entry followed by --keep yields "--keep". The result points to a string literal, so it stays
  // valid and needs no freeing; null means that none was given. A new option that needs --audit
  // has to be added here, or a run without --audit would not be told so.
  if (!options.keep.empty()) return "--keep";
  if (!options.keepFrom.empty()) return "--keep-from";
  if (options.failOnUnreferenced) return "--fail-on-unreferenced";
  if (!options.entries.empty()) return "--entry";
  if (!options.entriesFrom.empty()) return "--entries-from";
  if (!options.affectedBy.empty()) return "--affected-by";
  if (!options.affectedFrom.empty()) return "--affected-from";
  return nullptr;
}

}  // namespace

// The options reference is an alias of result.options, so whatever was parsed before an error is
// still in the value returned, and callers should look at error first. The handlers capture
// options by reference and therefore must run while result is alive, which holds because parser is
// local and parses before the return.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  OptionParser parser;
  // Registration only ties a spelling to the place its value goes; nothing is read until
  // parser.parse runs. The first argument is the short form, null where an option has none.
  parser.addPath("-o", "--output", options.outputPath);
  parser.addValue(nullptr, "--format", [&options](const std::string& value, const std::string&) {
    // Set apart from the value because the format alone cannot tell an explicit --format text from
    // no --format; noReportConflict relies on the difference.
    options.formatGiven = true;
    // A handler returns its error message, empty when the value is accepted. It has to be written
    // as std::string() and not "", because the lambda's return type is deduced and every return
    // must give the same type.
    if (parseFormat(value, options.format)) return std::string();
    // The guess is a ready-made ending for the message, empty when no name is close enough; in
    // that case the full list of formats is shown instead.
    const std::string guess =
        didYouMean(value, {"text", "tree", "json", "html", "sarif", "github", "junit", "paths"});
    if (!guess.empty()) return "unknown format '" + value + "'" + guess;
    return "unknown format '" + value +
           "' (use text, tree, json, html, sarif, github, junit or paths)";
  });
  parser.addFlag(nullptr, "--no-report", options.noReport);
  parser.addFlag(nullptr, "--missing-only", options.missingOnly);
  parser.addFlag(nullptr, "--fail-on-missing", options.failOnMissing);
  // Of -v and -q, the last one given counts.
  parser.addFlagAction("-v", "--verbose", [&options] {
    // Counts up, so -v -v gives a higher level than a single -v. Clearing quiet lets a later -v
    // undo an earlier -q.
    ++options.verbose;
    options.quiet = false;
  });
  parser.addFlagAction("-q", "--quiet", [&options] {
    // Resets the count as well as setting quiet, so -v -v -q -v ends at level 1 and not 3.
    options.quiet = true;
    options.verbose = 0;
  });
  parser.addValue(nullptr, "--color", [&options](const std::string& value, const std::string&) {
    if (parseColour(value, options.colour)) return std::string();
    const std::string guess = didYouMean(value, {"auto", "always", "never"});
    if (!guess.empty()) return "unknown --color choice '" + value + "'" + guess;
    return "unknown --color choice '" + value + "' (use auto, always or never)";
  });
  // The last two arguments are the smallest and largest number of jobs accepted, the same range
  // that kUsage promises.
  parser.addInteger("-j", "--jobs", options.jobs, 1, 1024);
  parser.addPath(nullptr, "--models-from", options.modelsFrom);
  // No separate flag records the mode: a folder that is not empty is what marks the run as an
  // audit in the checks below.
  parser.addPath(nullptr, "--audit", options.auditFolder);
  parser.addValue(nullptr, "--keep",
                  [&options](const std::string& value, const std::string& spelling) {
                    if (value.empty()) return "option '" + spelling + "' needs a pattern";
                    // Appends where a plain path option would hold one value, so --keep a --keep b
                    // leaves both patterns, in that order. The handlers of --entry, --affected-by
                    // and --search do the same.
                    options.keep.push_back(value);
                    return std::string();
                  });
  parser.addPath(nullptr, "--keep-from", options.keepFrom);
  parser.addFlag(nullptr, "--fail-on-unreferenced", options.failOnUnreferenced);
  parser.addValue(nullptr, "--entry",
                  [&options](const std::string& value, const std::string& spelling) {
                    if (value.empty()) return "option '" + spelling + "' needs a pattern";
                    options.entries.push_back(value);
                    return std::string();
                  });
  parser.addPath(nullptr, "--entries-from", options.entriesFrom);
  parser.addValue(nullptr, "--affected-by",
                  [&options](const std::string& value, const std::string& spelling) {
                    if (value.empty()) return "option '" + spelling + "' needs a file name";
                    options.affectedBy.push_back(value);
                    return std::string();
                  });
  parser.addPath(nullptr, "--affected-from", options.affectedFrom);
  // Whether the format is paths cannot be judged at this point, since --format may still follow
  // -0; the check after parsing does it.
  parser.addFlag("-0", "--null", options.nullEnds);
  parser.addPath(nullptr, "--pack", options.packDestination);
  parser.addPath(nullptr, "--root", options.packRoot);
  parser.addFlag(nullptr, "--dry-run", options.dryRun);
  parser.addValue(nullptr, "--search",
                  [&options](const std::string& value, const std::string& spelling) {
                    if (value.empty()) return "option '" + spelling + "' needs a folder name";
                    options.searchFolders.push_back(value);
                    return std::string();
                  });
  parser.addFlag(nullptr, "--no-hints", options.noHints);
  parser.addPath(nullptr, "--baseline", options.baselinePath);
  parser.addPath(nullptr, "--write-baseline", options.writeBaselinePath);
  // Help and version are registered as stops, and once one of them is set the checks between
  // options are skipped.
  parser.addStop("-h", "--help", options.help);
  parser.addStop(nullptr, "--version", options.version);

  // Arguments that are not options end up in modelPaths. From here on the options are complete and
  // can be compared.
  result.error = parser.parse(arguments, options.modelPaths);
  const bool stopped = options.help || options.version;
  // Returning early lets --help work without a model, which would otherwise be refused as "no
  // model file given". It also keeps the checks below from replacing an error of the parser.
  if (!result.error.empty() || stopped) return result;
  // Exactly one of these cases applies. An audit finds its own models, so the demand for one comes
  // last and is not made of it. Testing the audit-only options before that means that --keep x
  // with no model is answered with the need for --audit, the likelier slip. --models-from counts
  // as giving models, whatever its file lists.
  if (!options.auditFolder.empty()) {
    result.error = auditConflict(options);
  } else if (const char* option = auditOnlyOption(options)) {
    result.error = std::string("option '") + option + "' needs --audit";
  } else if (options.modelPaths.empty() && options.modelsFrom.empty()) {
    result.error = "no model file given";
  }
  // Audits are left out because auditConflict has already refused --no-report for them. An empty
  // answer leaves error empty, so the next checks still run.
  if (result.error.empty() && options.noReport && options.auditFolder.empty()) {
    result.error = noReportConflict(options);
  }
  if (result.error.empty() && options.nullEnds && options.format != ReportFormat::kPaths) {
    result.error = "--null is only for --format paths";
  }
  // Also reached by an audit: --pack is refused there, so --audit with --root or --dry-run ends in
  // one of these messages.
  if (result.error.empty() && !stopped && options.packDestination.empty()) {
    if (!options.packRoot.empty()) result.error = "--root is only for --pack";
    if (options.dryRun) result.error = "--dry-run is only for --pack";
  }
  // The plan of a dry run goes to standard output, a place of its own.
  const bool reportToStandardOutput =
      !options.noReport && (options.outputPath == "-" ||
                            (options.outputPath.empty() && options.format != ReportFormat::kText));
  // With --pack and --dry-run, --format json without -o is refused, since that report would mix
  // with the plan on standard output; adding -o r.json resolves it. Plain text without -o passes,
  // because that report goes to a file named after the model, while -o - is refused in any format.
  // With --no-report there is nothing to mix.
  if (result.error.empty() && options.dryRun && reportToStandardOutput) {
    result.error =
        "--dry-run writes its plan to standard output, so the report needs a file (-o FILE)";
  }
  return result;
}

}  // namespace depcheck
