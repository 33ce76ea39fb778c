#include "depcheck/command_line.h"

#include <cstddef>

const char kUsage[] =
    "Usage: depcheck [OPTION]... MODEL.vxm\n"
    "Checks that every texture (.mip), .srb file and sub-model (.vxm) that a model\n"
    "needs is present, reading every sub-model in turn, and writes a report with one\n"
    "line per file. Names inside models are looked up in the model's directory.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE     write the report to FILE ('-' for standard output);\n"
    "                        by default the text report goes to MODEL with its last\n"
    "                        three characters replaced by 'wob', and the tree and\n"
    "                        json reports go to standard output\n"
    "      --format FORMAT   text (the default), tree (each file under the model\n"
    "                        that first named it) or json\n"
    "      --missing-only    list only the files that are missing\n"
    "      --fail-on-missing\n"
    "                        exit with status 1 when a file is missing\n"
    "  -v, --verbose         warn on standard error about damaged models and about\n"
    "                        names found only under another case\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "      --                end the options; the next argument is the model\n"
    "\n"
    "Exit status:\n"
    "  0  the report was written (with --fail-on-missing: and no file is missing)\n"
    "  1  with --fail-on-missing: a file is missing\n"
    "  2  a usage error, or the report could not be written\n";

namespace {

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

// An option that takes a value: "--name VALUE" or "--name=VALUE" (and
// "-oVALUE" for the short form). Returns false when `argument` is not it.
bool takeValue(const std::vector<std::string>& arguments, size_t& index, const char* shortName,
               const char* longName, std::string& value, std::string& error) {
  const std::string& argument = arguments[index];
  const std::string longPrefix = std::string(longName) + "=";
  if (argument.compare(0, longPrefix.size(), longPrefix) == 0) {
    value = argument.substr(longPrefix.size());
    return true;
  }
  const bool isShort = shortName != nullptr && argument.compare(0, 2, shortName) == 0;
  if (isShort && argument.size() > 2) {
    value = argument.substr(2);
    return true;
  }
  if (!isShort && argument != longName) return false;
  if (index + 1 == arguments.size()) {
    error = "option '" + argument + "' needs a value";
    return true;
  }
  value = arguments[++index];
  return true;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  Options& options = result.options;
  bool haveModel = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      haveModel = i + 1 < arguments.size();
      if (haveModel) options.modelPath = arguments[i + 1];
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      options.modelPath = argument;
      haveModel = true;
      break;
    }
    std::string value;
    if (argument == "-h" || argument == "--help") {
      options.help = true;
      return result;
    } else if (argument == "--version") {
      options.version = true;
      return result;
    } else if (argument == "-v" || argument == "--verbose") {
      options.verbose = true;
    } else if (argument == "--fail-on-missing") {
      options.failOnMissing = true;
    } else if (argument == "--missing-only") {
      options.missingOnly = true;
    } else if (takeValue(arguments, i, "-o", "--output", value, result.error)) {
      if (!result.error.empty()) return result;
      if (value.empty()) result.error = "option '" + argument + "' needs a file name";
      options.outputPath = value;
    } else if (takeValue(arguments, i, nullptr, "--format", value, result.error)) {
      if (!result.error.empty()) return result;
      if (!parseFormat(value, options.format)) {
        result.error = "unknown format '" + value + "' (use text, tree or json)";
      }
    } else {
      result.error = "unknown option '" + argument + "'";
    }
    if (!result.error.empty()) return result;
  }
  if (!haveModel) result.error = "no model file given";
  return result;
}
