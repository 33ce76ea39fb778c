#ifndef DEPCHECK_DEPCHECK_COMMAND_LINE_H_
#define DEPCHECK_DEPCHECK_COMMAND_LINE_H_

#include <string>
#include <vector>

enum class ReportFormat { kText, kTree, kJson };

struct Options {
  std::string modelPath;
  std::string outputPath;  // empty: the default place of the format; "-": standard output
  ReportFormat format = ReportFormat::kText;
  bool failOnMissing = false;
  bool missingOnly = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

struct CommandLine {
  Options options;
  std::string error;  // a usage error, when not empty
};

// Options come first; the first argument that is not an option (or the one
// after "--") is the model path, and whatever follows it is ignored.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

extern const char kUsage[];

#endif  // DEPCHECK_DEPCHECK_COMMAND_LINE_H_
