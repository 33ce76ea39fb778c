#include "cli/command_line.h"

#include <string>

#include "cli/option_parser.h"

namespace depcheck {

const char kUsage[] =
    "Usage: depcheck [OPTION]... MODEL.vxm\n"
    "  or:  depcheck [OPTION]... --audit DIR\n"
    "Checks that every texture (.mip), .srb file and sub-model (.vxm) that a model\n"
    "needs is present, reading every sub-model in turn, and writes a report with one\n"
    "line per file. Names inside every model are looked up in the folder of the\n"
    "MODEL given. Several models are checked in one run, each as on its own.\n"
    "Options may come before and after MODEL.vxm.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     write the report to FILE ('-' for standard output);\n"
    "                        by default the text report goes to MODEL with its last\n"
    "                        three characters replaced by 'wob', and the tree,\n"
    "                        json and html reports go to standard output; an empty\n"
    "                        FILE, or one the run reads or finds, is refused\n"
    "      --format FORMAT   text (the default), tree (each file under the model\n"
    "                        that first named it), json, html (a page for a\n"
    "                        browser), sarif (SARIF 2.1.0, for code scanning),\n"
    "                        github (GitHub Actions workflow commands) or junit\n"
    "                        (JUnit XML test results; any other is refused)\n"
    "      --missing-only    list only the files that are missing\n"
    "      --fail-on-missing\n"
    "                        exit with status 1 when a file is missing\n"
    "  -v, --verbose         warn on standard error about damaged models, about\n"
    "                        names found only under another case or under several,\n"
    "                        and about files there that cannot be used, and name\n"
    "                        the files a missing name probably meant\n"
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
    "                        under DIR none of them uses\n"
    "      --keep PATTERN    with --audit: files matching PATTERN (a glob over\n"
    "                        paths below DIR; '*', '?', '**'; not empty) are never\n"
    "                        listed as unreferenced; may be repeated\n"
    "      --keep-from FILE  with --audit: the patterns of --keep, one a line\n"
    "                        (as for --models-from; '#' starts a comment line)\n"
    "      --fail-on-unreferenced\n"
    "                        with --audit: exit with status 1 when a file under\n"
    "                        DIR is unreferenced\n"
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
    "Refused as usage errors: an unknown option, an option without its value, a\n"
    "value given to an option that takes none, no model, a bad number of jobs, a model\n"
    "path shorter than three characters, a model path ending in 'wob' (in any\n"
    "case) when the text report would go to its default place and overwrite it,\n"
    "--dry-run with a report bound for standard output, two inputs read from\n"
    "standard input, and a report, baseline or pack that would replace a file the\n"
    "run reads (a model, a list, a baseline) or that a check finds (a model, a\n"
    "texture), under any name, or another file the run writes: all refused before\n"
    "anything is written.\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written (with --fail-on-missing: and no file is missing)\n"
    "  1  with --fail-on-missing: a file is missing (with --baseline: a file\n"
    "     missing that the baseline does not know); with --fail-on-unreferenced:\n"
    "     a file is unreferenced\n"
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
  } else if (text == "sarif") {
    format = ReportFormat::kSarif;
  } else if (text == "github") {
    format = ReportFormat::kGithub;
  } else if (text == "junit") {
    format = ReportFormat::kJunit;
  } else {
    return false;
  }
  return true;
}

// An audit finds its own models, and has no tree to draw.
std::string auditConflict(const Options& options) {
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
  return "";
}

// The first option given that only an audit takes.
const char* auditOnlyOption(const Options& options) {
  if (!options.keep.empty()) return "--keep";
  if (!options.keepFrom.empty()) return "--keep-from";
  if (options.failOnUnreferenced) return "--fail-on-unreferenced";
  return nullptr;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  OptionParser parser;
  parser.addPath("-o", "--output", options.outputPath);
  parser.addValue(nullptr, "--format", [&options](const std::string& value, const std::string&) {
    if (parseFormat(value, options.format)) return std::string();
    return "unknown format '" + value + "' (use text, tree, json, html, sarif, github or junit)";
  });
  parser.addFlag(nullptr, "--missing-only", options.missingOnly);
  parser.addFlag(nullptr, "--fail-on-missing", options.failOnMissing);
  parser.addFlag("-v", "--verbose", options.verbose);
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
  if (result.error.empty() && !stopped && options.packDestination.empty()) {
    if (!options.packRoot.empty()) result.error = "--root is only for --pack";
    if (options.dryRun) result.error = "--dry-run is only for --pack";
  }
  // The plan of a dry run goes to standard output, a place of its own.
  const bool reportToStandardOutput =
      options.outputPath == "-" ||
      (options.outputPath.empty() && options.format != ReportFormat::kText);
  if (result.error.empty() && options.dryRun && reportToStandardOutput) {
    result.error =
        "--dry-run writes its plan to standard output, so the report needs a file (-o FILE)";
  }
  return result;
}

}  // namespace depcheck
