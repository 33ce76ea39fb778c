#ifndef DEPCHECK_CLI_RUN_SUMMARY_H_
#define DEPCHECK_CLI_RUN_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check/check.h"
#include "cli/command_line.h"
#include "platform/file_system.h"

namespace depcheck {

// The missing files a summary names at most for each check, under
// --fail-on-missing; the rest are counted ("and 3 more").
constexpr size_t kMissingNamedAtMost = 5;

// The slots of the missing files a summary names (with a baseline, only
// those the baseline does not know), in report order, at most
// kMissingNamedAtMost: those whose hints it shows.
std::vector<int32_t> missingToName(const Check& check);

// What the summary says of one check, kept once the check is gone.
struct CheckOutcome {
  std::string input;  // the model path as given
  int64_t files = 0;  // the report's lines
  int64_t missing = 0;
  // Why the input itself cannot be read; kNone when it can. kNotRegularFile
  // comes with what it is instead.
  platform::Absence inputAbsence = platform::Absence::kNone;
  platform::EntryKind inputKind = platform::EntryKind::kNothing;
  // Under --fail-on-missing: the files named, each as "'name'" and its best
  // hint, and how many more (with a baseline, new ones) are not named.
  std::vector<std::string> named;
  int64_t notNamed = 0;
  // Its own report ("art/knight.wob"), when each check has one; else "".
  std::string report;
};

// `check`'s outcome; `nameMissing` fills what --fail-on-missing names.
CheckOutcome outcomeOf(const Check& check, bool nameMissing);

// Whether the summary is coloured: --color, standard error a terminal, and
// NO_COLOR (any value but an empty one turns colour off for auto).
bool summaryInColour(ColourChoice choice, bool terminal);

// The lines on standard error that end a check command: for each check
// that misses a file, what is missing and where its report went, and for
// several checks one total; on a terminal, a clean run says so too. An
// input that cannot be a model (no such file, a folder, a device) is named
// whatever else the run says, -q or not.
class RunSummary {
 public:
  struct Settings {
    bool quiet = false;     // only the inputs that cannot be models
    bool terminal = false;  // standard error is a terminal
    bool colour = false;
    // Where the one document of every check went ("all.txt", "on standard
    // output"); "" when each check has its own report, or none is written.
    std::string document;
  };
  explicit RunSummary(Settings settings) : settings_(std::move(settings)) {}

  void add(CheckOutcome outcome) { outcomes_.push_back(std::move(outcome)); }
  // The lines, "depcheck: " and a line end left out, once every check is
  // done and its report written.
  std::vector<std::string> lines() const;
  void print() const;

 private:
  // Where a report went, as each line ends: " (report X)", or "".
  std::string reportPart(const std::string& report) const;
  std::string red(const std::string& text) const;
  std::string green(const std::string& text) const;
  // The line of an input that cannot be a model.
  std::string unusableInput(const CheckOutcome& outcome, const std::string& report) const;

  Settings settings_;
  std::vector<CheckOutcome> outcomes_;
};

}  // namespace depcheck

#endif  // DEPCHECK_CLI_RUN_SUMMARY_H_
