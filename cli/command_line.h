#ifndef DEPCHECK_CLI_COMMAND_LINE_H_
#define DEPCHECK_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "report/report_form.h"

namespace depcheck {

// When the messages on standard error are coloured (--color).
enum class ColourChoice { kAuto, kAlways, kNever };

struct Options {
  std::vector<std::string> modelPaths;  // every positional argument, in order
  std::string modelsFrom;               // a file of model paths, one a line; "-": standard input
  std::string outputPath;  // empty: the default place of the format; "-": standard output
  ReportFormat format = ReportFormat::kText;
  bool formatGiven = false;  // --format was given
  bool noReport = false;     // --no-report: check only, write no report
  bool failOnMissing = false;
  bool missingOnly = false;
  int verbose = 0;     // -v given this many times: -vv also lists the names found in another case
  bool quiet = false;  // -q: no summary and no notes; errors still (of -q and -v the last counts)
  ColourChoice colour = ColourChoice::kAuto;
  int jobs = 0;                   // 0: as many as the machine has, up to 16
  std::string auditFolder;        // --audit: the folder audited as a whole, instead of models
  std::vector<std::string> keep;  // globs of files never listed as unreferenced
  std::string keepFrom;           // a file of such globs, one a line
  bool failOnUnreferenced = false;
  std::vector<std::string> entries;     // --entry: globs of the models that are the audit's roots
  std::string entriesFrom;              // a file of such globs, one a line
  std::vector<std::string> affectedBy;  // --affected-by: files a change touched, seen from here
  std::string affectedFrom;             // a file of such paths, one a line
  bool nullEnds = false;                // --null: each path of --format paths ends in a NUL byte
  std::string packDestination;          // --pack: a folder or a .zip; empty: no pack
  std::string packRoot;                 // --root: empty for each model's own folder
  bool dryRun = false;
  std::vector<std::string> searchFolders;  // --search: where moved files are looked for
  bool noHints = false;
  std::string baselinePath;       // an earlier JSON report; its missing files are known
  std::string writeBaselinePath;  // where the missing files of this run go as a baseline
  bool help = false;
  bool version = false;
};

// Whether the report goes to standard output: no -o, or -o -.
inline bool reportToStandardOutput(const Options& options) {
  return options.outputPath.empty() || options.outputPath == "-";
}

struct CommandLine {
  Options options;
  std::string error;  // a usage error, when not empty
};

// Options may come before and after the model paths, as GNU tools take
// them; "--" ends them. The first usage error, or --help or --version,
// decides: what follows it is not looked at.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char kUsage[];

}  // namespace depcheck

#endif  // DEPCHECK_CLI_COMMAND_LINE_H_
