/*
 * Turns the results of checks into the short summary a person reads after a run. Data passes
 * through two stages: outcomeOf reduces a Check to a CheckOutcome of counts and ready-made text,
 * then RunSummary::lines combines the stored outcomes with the settings into lines, which print
 * hands on one by one. Slot 0 of a check is the input itself, so a missing input is worded by
 * unusableInput, apart from the missing files it refers to.
 */
#include "cli/run_summary.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "report/hint_text.h"
#include "report/messages.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// The colours of the terminal, as git and grep write them.
const char kRed[] = "\x1b[31m";
const char kGreen[] = "\x1b[32m";
const char kPlain[] = "\x1b[m";

// Whether the summary names the file of `slot` under --fail-on-missing.
bool named(const Check& check, int32_t slot) {
  if (!isMissing(check.names.at(slot))) return false;
  // Without a baseline every missing file qualifies; with one, files whose finding is kKnown are
  // left out. Findings are indexed by the same slot as names.
  if (!check.baselineCounts.used) return true;
  return check.findings[static_cast<size_t>(slot)].baseline != BaselineState::kKnown;
}

// "14 files", "1 file".
std::string filesText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

// A path as a word of a command line for the shell it is typed in: as it
// is when nothing in it needs quoting, else quoted.
std::string commandWord(const std::string& path) {
  std::string text = escapeName(path);
  // An empty text starts as not plain, so text[0] below is read only when there is a character,
  // and the result is an empty pair of quotes.
  bool plain = !text.empty();
  for (const char c : text) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string("_-./+,:@%=\\").find(c) != std::string::npos;
    plain = plain && safe;
  }
  // A leading '-' would be an option, and the shell's own words stay out.
  if (plain && text[0] != '-') return text;
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  std::string quotedText = "'";
  // A single quote cannot stand inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quotedText += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quotedText + "'";
#endif
}

// What an input that is no file to read is, as a summary says it.
const char* kindInWords(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kFolder:
      return "a folder";
    case platform::EntryKind::kCharacterDevice:
      return "a character device";
    case platform::EntryKind::kBlockDevice:
      return "a block device";
    case platform::EntryKind::kPipe:
      return "a named pipe";
    case platform::EntryKind::kSocket:
      return "a socket";
    case platform::EntryKind::kNothing:
    case platform::EntryKind::kRegularFile:
    case platform::EntryKind::kOther:
      break;
  }
  // Null means there is no wording for this kind; unusableInput tests for it and falls back to
  // "not a regular file".
  return nullptr;
}

}  // namespace

// Picks slots in ascending order and stops at kMissingNamedAtMost, so the result may be shorter
// than the number that qualify; outcomeOf works out the rest.
std::vector<int32_t> missingToName(const Check& check) {
  std::vector<int32_t> slots;
  // The input's own slot is named by a line of its own.
  for (int32_t slot = 1; slot < check.names.count() && slots.size() < kMissingNamedAtMost; ++slot) {
    if (named(check, slot)) slots.push_back(slot);
  }
  return slots;
}

// Counts every missing slot, the input and baseline-known files included, so `missing` can exceed
// the named and not named files together. The lines that name files are built only when
// nameMissing is set and the input itself was usable.
CheckOutcome outcomeOf(const Check& check, bool nameMissing) {
  CheckOutcome outcome;
  outcome.input = check.input;
  outcome.files = check.names.count();
  if (check.names.count() > 0 && isMissing(check.names.at(0))) {
    outcome.inputAbsence = check.findings[0].absence;
    // The file system is asked for the kind only here, because unusableInput reads inputKind for
    // this absence alone.
    if (outcome.inputAbsence == platform::Absence::kNotRegularFile) {
      outcome.inputKind = platform::entryKindAt(check.input);
    }
  }
  // Counts all slots that qualify for naming, past the limit missingToName stops at, so that the
  // surplus can be told at the end.
  int64_t toName = 0;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (!isMissing(check.names.at(slot))) continue;
    ++outcome.missing;
    if (slot > 0 && named(check, slot)) ++toName;
  }
  if (!nameMissing || outcome.inputAbsence != platform::Absence::kNone) return outcome;
  // The best hint's path from the start directory, as the other forms for
  // people show it.
  ShownPaths paths(check);
  for (const int32_t slot : missingToName(check)) {
    std::string line = "missing " + quoted(check.names.at(slot)->name);
    const HintList& hints = check.findings[static_cast<size_t>(slot)].hints();
    if (!hints.empty()) {
      line +=
          std::string("; ") + describeHintTier(hints[0].tier) + ": " + quoted(paths.hint(hints[0]));
    }
    outcome.named.push_back(std::move(line));
  }
  // With 12 files that qualify and 10 lines made, 2 are left for the "and 2 more" line.
  outcome.notNamed = toName - static_cast<int64_t>(outcome.named.size());
  return outcome;
}

// kAlways skips the terminal and NO_COLOR tests, yet colour still depends on
// standardErrorTakesColour.
bool summaryInColour(ColourChoice choice, bool terminal) {
  switch (choice) {
    case ColourChoice::kNever:
      return false;
    case ColourChoice::kAlways:
      return platform::standardErrorTakesColour();
    case ColourChoice::kAuto:
      break;
  }
  const char* noColour = std::getenv("NO_COLOR");
  // A NO_COLOR that is set but empty does not turn colour off.
  if (!terminal || (noColour != nullptr && noColour[0] != '\0')) return false;
  return platform::standardErrorTakesColour();
}

std::string RunSummary::reportPart(const std::string& report) const {
  return report.empty() ? std::string() : " (report " + report + ")";
}

std::string RunSummary::red(const std::string& text) const {
  return settings_.colour ? kRed + text + kPlain : text;
}

std::string RunSummary::green(const std::string& text) const {
  return settings_.colour ? kGreen + text + kPlain : text;
}

// Expects an outcome whose inputAbsence is not kNone, as lines() ensures before the call.
std::string RunSummary::unusableInput(const CheckOutcome& outcome,
                                      const std::string& report) const {
  const std::string input = escapeName(outcome.input);
  switch (outcome.inputAbsence) {
    case platform::Absence::kNotFound:
      return input + ": no such file" + reportPart(report);
    case platform::Absence::kNotRegularFile:
      if (outcome.inputKind == platform::EntryKind::kFolder) {
        return input + " is a folder, not a model" + reportPart(report) +
               "; to audit it: depcheck --audit " + commandWord(outcome.input);
      }
      if (const char* kind = kindInWords(outcome.inputKind)) {
        return input + " is " + kind + ", not a model" + reportPart(report);
      }
      return input + ": not a regular file" + reportPart(report);
    default:
      return input + ": " + platform::describeAbsence(outcome.inputAbsence) + reportPart(report);
  }
}

// Gives one block per outcome in stored order, then a total when there are several. In quiet mode
// only the lines for unusable inputs remain.
std::vector<std::string> RunSummary::lines() const {
  std::vector<std::string> lines;
  const bool several = outcomes_.size() > 1;
  // With one document for several checks, the total says where it went.
  const std::string document = several ? std::string() : settings_.document;
  int64_t files = 0;
  int64_t missing = 0;
  size_t missingModels = 0;
  for (const CheckOutcome& outcome : outcomes_) {
    // The totals are added up before either `continue`, so unusable inputs count in them too.
    files += outcome.files;
    missing += outcome.missing;
    if (outcome.missing > 0) ++missingModels;
    const std::string& report = outcome.report.empty() ? document : outcome.report;
    // This comes before the quiet test, so an unusable input is reported even in quiet mode.
    if (outcome.inputAbsence != platform::Absence::kNone) {
      lines.push_back(unusableInput(outcome, report));
      continue;
    }
    if (settings_.quiet) continue;
    if (outcome.missing > 0) {
      lines.push_back(
          escapeName(outcome.input) + ": " +
          red(std::to_string(outcome.missing) + " of " + filesText(outcome.files) + " missing") +
          reportPart(report));
      for (const std::string& name : outcome.named) lines.push_back("  " + name);
      if (outcome.notNamed > 0)
        lines.push_back("  and " + std::to_string(outcome.notNamed) + " more");
    } else if (!several && settings_.terminal) {
      lines.push_back(escapeName(outcome.input) + ": " +
                      green(outcome.files == 1 ? "1 file present"
                                               : "all " + filesText(outcome.files) + " present"));
    }
  }
  if (!several || settings_.quiet) return lines;
  const std::string models = std::to_string(outcomes_.size()) + " models";
  // Three models of 14 files each, two of them lacking one file, give "2 of 42 files missing in 2
  // of 3 models".
  if (missing > 0) {
    lines.push_back(red(std::to_string(missing) + " of " + filesText(files) + " missing") + " in " +
                    std::to_string(missingModels) + " of " + models +
                    reportPart(settings_.document));
  } else if (settings_.terminal) {
    lines.push_back(green("all " + filesText(files) + " present") + " in " + models);
  }
  return lines;
}

void RunSummary::print() const {
  for (const std::string& line : lines()) printError(line);
}

}  // namespace depcheck
