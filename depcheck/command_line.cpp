/*
 * Turns the argument list into Options and at most one usage error. parseCommandLine ties each
 * option to a field of the result or to a small function that checks the value, and then a single
 * parse call fills them in. Errors travel as text: an empty string means success, both from those
 * functions and in the returned error. Nothing is printed here.
 */
#include "depcheck/command_line.h"

#include "depcheck/option_parser.h"

// The compiler joins the adjacent literals into one string, so every line of the help needs its
// own \n. The extern declaration in the header gives it external linkage, which a const at
// namespace scope would otherwise not have. The format names also appear in parseFormat and in the
// message that refuses a format, so all three change together.
const char kUsage[] =
    "Usage: depcheck [OPTION]... MODEL.vxm\n"
    "Checks that every texture (.mip), .srb file and sub-model (.vxm) that a model\n"
    "needs is present, reading every sub-model in turn, and writes a report with one\n"
    "line per file. Names inside models are looked up in the model's directory.\n"
    "Options may come before and after MODEL.vxm.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     write the report to FILE ('-' for standard output);\n"
    "                        by default the text report goes to MODEL with its last\n"
    "                        three characters replaced by 'wob', and the tree and\n"
    "                        json reports go to standard output; an empty FILE,\n"
    "                        or FILE the model itself, is refused\n"
    "      --format FORMAT   text (the default), tree (each file under the model\n"
    "                        that first named it) or json (any other is refused)\n"
    "      --missing-only    list only the files that are missing\n"
    "      --fail-on-missing\n"
    "                        exit with status 1 when a file is missing\n"
    "  -v, --verbose         warn on standard error about damaged models and about\n"
    "                        names found only under another case, and name the\n"
    "                        files a missing name probably meant\n"
    "      --search DIR      also look below DIR for a missing file that moved\n"
    "                        (may be repeated)\n"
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
    "value given to an option that takes none, no model or more than one, a model\n"
    "path shorter than three characters, and a model path ending in 'wob' (in any\n"
    "case) when the text report would go to its default place and overwrite it.\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written (with --fail-on-missing: and no file is missing)\n"
    "  1  with --fail-on-missing: a file is missing (with --baseline: a file\n"
    "     missing that the baseline does not know)\n"
    "  2  a usage error (one line on standard error; no report is written), or the\n"
    "     report could not be created or written\n";

namespace {

// Only the exact lower-case names match, so "JSON" is refused. On false, `format` is left as it
// was.
bool parseFormat(const std::string& text, ReportFormat& format) {
  if (text == "text") {
    format = ReportFormat::kText;
  } else if (text == "tree") {
    format = ReportFormat::kTree;
  } else if (text == "json") {
    format = ReportFormat::kJson;
  } else {
    return false;
  }
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  OptionParser parser;
  parser.addPath("-o", "--output", options.outputPath);
  // Returns the error, empty when the value was taken. It is std::string() and not "" because all
  // returns of a lambda without a declared type must have the same type.
  parser.addValue(nullptr, "--format", [&options](const std::string& value, const std::string&) {
    if (parseFormat(value, options.format)) return std::string();
    return "unknown format '" + value + "' (use text, tree or json)";
  });
  parser.addFlag(nullptr, "--missing-only", options.missingOnly);
  parser.addFlag(nullptr, "--fail-on-missing", options.failOnMissing);
  parser.addFlag("-v", "--verbose", options.verbose);
  parser.addInteger("-j", "--jobs", options.jobs, 1, 1024);
  parser.addPath(nullptr, "--models-from", options.modelsFrom);
  // Each use appends, so --search a --search b keeps both in that order.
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

  // The lambdas above hold a reference into `result`, so parsing has to finish before it is
  // returned. A format or folder already stored is not undone by a later error, so callers must
  // look at `error` first.
  result.error = parser.parse(arguments, options.modelPaths);
  const bool stopped = options.help || options.version;
  // A missing model is reported only when parsing found no error, so the parser's own message is
  // kept. --help and --version need no model, and a --models-from value stands in for one.
  if (result.error.empty() && !stopped && options.modelPaths.empty() &&
      options.modelsFrom.empty()) {
    result.error = "no model file given";
  }
  return result;
}
