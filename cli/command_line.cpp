#include "cli/command_line.h"

#include <string>

#include "cli/option_parser.h"
#include "cli/suggestion.h"

namespace depcheck {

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
    "  -o, --output FILE     write the report to FILE ('-' for standard output);\n"
    "                        by default the text report goes to MODEL with its last\n"
    "                        three characters replaced by 'wob', and the other\n"
    "                        forms go to standard output; an empty FILE, or one\n"
    "                        the run reads or finds, is refused\n"
    "      --format FORMAT   text (the default), tree (each file under the model\n"
    "                        that first named it), json, html (a page for a\n"
    "                        browser) or paths (the missing files' paths, one a\n"
    "                        line, nothing else; any other is refused)\n"
    "  -0, --null            with --format paths: end each path with a NUL byte\n"
    "                        instead of a line feed (for xargs -0)\n"
    "      --missing-only    list only the files that are missing\n"
    "      --no-report       check only: write no report (the summary, the exit\n"
    "                        status, the baseline and the pack as ever); not\n"
    "                        with -o, --format or --missing-only\n"
    "      --fail-on-missing\n"
    "                        exit with status 1 when a file is missing, or a\n"
    "                        pack leaves out a file the check found; the summary\n"
    "                        then names the first missing files\n"
    "  -v, --verbose         warn on standard error about damaged models, about\n"
    "                        names found under several spellings, and about files\n"
    "                        there that cannot be used; count the names found only\n"
    "                        under another case (-vv lists them); and name the\n"
    "                        files a missing name probably meant, with where it\n"
    "                        was looked for\n"
    "  -q, --quiet           no summary, no notes and no warnings on standard\n"
    "                        error, only errors; of -q and -v the last one counts\n"
    "      --color WHEN      colour the summary: auto (the default: on a terminal,\n"
    "                        unless NO_COLOR is set), always or never\n"
    "  -j, --jobs N          threads that look files up and read models (default:\n"
    "                        the machine's hardware threads, at most 16); N from 1\n"
    "                        to 1024, any N gives the report of -j 1\n"
    "      --models-from FILE\n"
    "                        also check the models listed in FILE, one a line\n"
    "                        ('-' for standard input); a line holding a NUL\n"
    "                        byte is refused\n"
    "      --audit DIR       audit every model under DIR instead: check the roots\n"
    "                        (models no other model names) and report, on\n"
    "                        standard output, what they miss and which files\n"
    "                        under DIR none of them uses (--format paths: the\n"
    "                        paths of those files alone)\n"
    "      --keep PATTERN    with --audit: files matching PATTERN (a glob over\n"
    "                        paths below DIR; '*', '?', '**'; not empty) are never\n"
    "                        listed as unreferenced; may be repeated\n"
    "      --keep-from FILE  with --audit: the patterns of --keep, one a line\n"
    "                        (as for --models-from; '#' starts a comment line)\n"
    "      --fail-on-unreferenced\n"
    "                        with --audit: exit with status 1 when a file under\n"
    "                        DIR is unreferenced\n"
    "      --entry PATTERN   with --audit: the models matching PATTERN (a glob as\n"
    "                        for --keep) are the roots, instead of the models no\n"
    "                        other model names; every file under DIR that no\n"
    "                        entry reaches is unreferenced; may be repeated; a\n"
    "                        PATTERN that matches no model is refused\n"
    "      --entries-from FILE\n"
    "                        with --audit: the patterns of --entry, one a line\n"
    "                        (as for --keep-from)\n"
    "      --affected-by FILE\n"
    "                        with --audit: the roots that reach FILE, a path\n"
    "                        from the current directory (at the repository's\n"
    "                        top, as 'git diff --name-only' gives them), there\n"
    "                        or deleted; each root with the way to FILE; only\n"
    "                        those roots are checked and reported; may be\n"
    "                        repeated\n"
    "      --affected-from FILE\n"
    "                        with --audit: the files of --affected-by, one a\n"
    "                        line (as for --models-from)\n"
    "      --pack DIR        after the checks, copy each model and every file it\n"
    "                        needs into DIR (a new or empty folder, or a .zip),\n"
    "                        keeping their places below the root, with pack.json\n"
    "      --root DIR        with --pack: the folder the pack mirrors (by default\n"
    "                        each model's own folder); files outside it stay out\n"
    "      --dry-run         with --pack: print what would be copied on standard\n"
    "                        output, copy nothing (a report bound for standard\n"
    "                        output then needs -o FILE)\n"
    "      --search DIR      also look below DIR for a missing file that moved\n"
    "                        (may be repeated; DIR must be a folder)\n"
    "      --no-hints        do not look for what missing names probably meant\n"
    "      --baseline FILE   an earlier json report: its missing files are known,\n"
    "                        and --fail-on-missing fails only on new ones\n"
    "      --write-baseline FILE\n"
    "                        write the missing files of this run to FILE as a\n"
    "                        baseline\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "      --                end the options: every argument after it is a model\n"
    "\n"
    "Refused as usage errors: an unknown option (named with the option it was\n"
    "probably meant to be), an option without its value, a value given to an\n"
    "option that takes none, no model, a bad number of jobs, a model path shorter\n"
    "than three characters, a model path ending in 'wob' (in any case) when the\n"
    "text report would go to its default place and overwrite it, --dry-run with\n"
    "a report bound for standard output, --no-report with -o, --format or\n"
    "--missing-only, --null without --format paths, an --entry pattern that\n"
    "matches no model, two inputs read from standard input, and a report,\n"
    "baseline or pack that would replace a file the run reads (a model, a list,\n"
    "a baseline) or that a check finds (a model, a texture), under any name, or\n"
    "another file the run writes: all refused before anything is written.\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written, or with --no-report the check made (and with\n"
    "     --fail-on-missing, no file is missing)\n"
    "  1  with --fail-on-missing: a file is missing (with --baseline: a file\n"
    "     missing that the baseline does not know; with --affected-by: from a\n"
    "     root that reaches a file given), or the pack left one out; and with\n"
    "     audits, with --fail-on-unreferenced: a file is unreferenced\n"
    "  2  a usage error (one line on standard error; no report is written), or the\n"
    "     report could not be created or written, or the pack failed\n";

namespace {

bool parseFormat(const std::string& text, ReportFormat& format) {
  if (text == "text") {
    format = ReportFormat::kText;
  } else if (text == "tree") {
    format = ReportFormat::kTree;
  } else if (text == "json") {
    format = ReportFormat::kJson;
  } else if (text == "html") {
    format = ReportFormat::kHtml;
  } else if (text == "paths") {
    format = ReportFormat::kPaths;
  } else {
    return false;
  }
  return true;
}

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
  const char* shaping = !options.outputPath.empty() ? "-o"
                        : options.formatGiven       ? "--format"
                        : options.missingOnly       ? "--missing-only"
                                                    : nullptr;
  if (shaping == nullptr) return "";
  return std::string("--no-report cannot be used with ") + shaping + " (no report is written)";
}

// An audit finds its own models, and has no tree to draw.
std::string auditConflict(const Options& options) {
  if (!options.modelPaths.empty()) return "--audit takes no model path";
  if (!options.modelsFrom.empty()) return "--audit cannot be used with --models-from";
  if (options.format == ReportFormat::kTree) {
    return "--audit has no tree format (use text, json or html)";
  }
  if (!options.packDestination.empty()) return "--audit cannot be used with --pack";
  if (!options.writeBaselinePath.empty()) {
    return "--audit writes no baseline of its own: its JSON report (--format json -o FILE) is one";
  }
  if (options.missingOnly) return "--audit lists only what is missing already: no --missing-only";
  if (options.noReport) {
    return "--audit cannot be used with --no-report (its report goes to standard output)";
  }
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

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  OptionParser parser;
  parser.addPath("-o", "--output", options.outputPath);
  parser.addValue(nullptr, "--format", [&options](const std::string& value, const std::string&) {
    options.formatGiven = true;
    if (parseFormat(value, options.format)) return std::string();
    const std::string guess = didYouMean(value, {"text", "tree", "json", "html", "paths"});
    if (!guess.empty()) return "unknown format '" + value + "'" + guess;
    return "unknown format '" + value + "' (use text, tree, json, html or paths)";
  });
  parser.addFlag(nullptr, "--no-report", options.noReport);
  parser.addFlag(nullptr, "--missing-only", options.missingOnly);
  parser.addFlag(nullptr, "--fail-on-missing", options.failOnMissing);
  // Of -v and -q, the last one given counts.
  parser.addFlagAction("-v", "--verbose", [&options] {
    ++options.verbose;
    options.quiet = false;
  });
  parser.addFlagAction("-q", "--quiet", [&options] {
    options.quiet = true;
    options.verbose = 0;
  });
  parser.addValue(nullptr, "--color", [&options](const std::string& value, const std::string&) {
    if (parseColour(value, options.colour)) return std::string();
    const std::string guess = didYouMean(value, {"auto", "always", "never"});
    if (!guess.empty()) return "unknown --color choice '" + value + "'" + guess;
    return "unknown --color choice '" + value + "' (use auto, always or never)";
  });
  parser.addInteger("-j", "--jobs", options.jobs, 1, 1024);
  parser.addPath(nullptr, "--models-from", options.modelsFrom);
  parser.addPath(nullptr, "--audit", options.auditFolder);
  parser.addValue(nullptr, "--keep",
                  [&options](const std::string& value, const std::string& spelling) {
                    if (value.empty()) return "option '" + spelling + "' needs a pattern";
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
  parser.addStop("-h", "--help", options.help);
  parser.addStop(nullptr, "--version", options.version);

  result.error = parser.parse(arguments, options.modelPaths);
  const bool stopped = options.help || options.version;
  if (!result.error.empty() || stopped) return result;
  if (!options.auditFolder.empty()) {
    result.error = auditConflict(options);
  } else if (const char* option = auditOnlyOption(options)) {
    result.error = std::string("option '") + option + "' needs --audit";
  } else if (options.modelPaths.empty() && options.modelsFrom.empty()) {
    result.error = "no model file given";
  }
  if (result.error.empty() && options.noReport && options.auditFolder.empty()) {
    result.error = noReportConflict(options);
  }
  if (result.error.empty() && options.nullEnds && options.format != ReportFormat::kPaths) {
    result.error = "--null is only for --format paths";
  }
  if (result.error.empty() && !stopped && options.packDestination.empty()) {
    if (!options.packRoot.empty()) result.error = "--root is only for --pack";
    if (options.dryRun) result.error = "--dry-run is only for --pack";
  }
  // The plan of a dry run goes to standard output, a place of its own.
  const bool reportToStandardOutput =
      !options.noReport && (options.outputPath == "-" ||
                            (options.outputPath.empty() && options.format != ReportFormat::kText));
  if (result.error.empty() && options.dryRun && reportToStandardOutput) {
    result.error =
        "--dry-run writes its plan to standard output, so the report needs a file (-o FILE)";
  }
  return result;
}

}  // namespace depcheck
