/*
 * Turns what a finished check knows about its names into one-line messages sent through
 * printError. One function walks the slots in order and may give several notes for one name; the
 * other sums up the baseline in a single line. Both only read the check.
 */
#include "report/verbose_notes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_damage.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "report/hint_text.h"
#include "report/messages.h"

namespace depcheck {

namespace {

std::string listOf(const std::vector<std::string>& spellings) {
  std::string list;
  for (const std::string& spelling : spellings)
    list += (list.empty() ? "" : ", ") + quoted(platform::withSystemSeparators(spelling));
  return list;
}

}  // namespace

// `verbosity` affects only the notes on names found in another case: from 2 up each gets its own
// line, below that they are counted and summed up once after the walk. The other notes appear at
// any level.
void printVerboseNotes(const Check& check, int verbosity) {
  ShownPaths paths(check);
  int64_t caseOnly = 0;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    // An empty slot has no name to report, and the lines below read through `entry`.
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    const std::string name = quoted(entry->name);
    if (findings.damage().kind != DamageKind::kNone) {
      printError("warning: " + name + ": byte " + std::to_string(findings.damage().offset) + ": " +
                 describeDamage(findings.damage()));
    }
    // Where the system's look-ups ignore case, another case is no concern.
    if (!findings.diskPath().empty() && platform::kCaseCounts) {
      ++caseOnly;
      if (verbosity >= 2) {
        printError("note: " + name + " found as " +
                   quoted(platform::withSystemSeparators(findings.diskPath())));
      }
    }
    if (!findings.clashes().empty()) {
      printError("note: " + name + " matches " + std::to_string(findings.clashes().size()) +
                 " files whose names differ only in case: " + listOf(findings.clashes()) +
                 "; the first is used");
    }
    // Plainly not found is the ordinary case and gets no note; another kind of absence has its
    // reason told.
    if (isMissing(entry) && findings.absence != platform::Absence::kNotFound) {
      printError("note: " + name + " is missing: " + platform::describeAbsence(findings.absence));
    }
    if (!findings.hints().empty()) {
      // The line is built in pieces, name, place looked for, then hints, so that it goes out as
      // one message.
      std::string line = "hint: " + name + " is missing: ";
      appendLookedFor(line, paths, slot);
      printError(line + "; " + hintsText(paths, findings.hints()));
    }
  }
  // Three such names give "3 names found only in another case; -vv lists them", and none gives no
  // line.
  if (caseOnly > 0 && verbosity < 2) {
    printError("note: " + std::to_string(caseOnly) +
               (caseOnly == 1 ? " name found only in another case; -vv lists it"
                              : " names found only in another case; -vv lists them"));
  }
}

void printBaselineSummary(const Check& check) {
  const BaselineCounts& counts = check.baselineCounts;
  // Printed even when the three counts are zero.
  printError("baseline: " + quoted(check.input) + ": " + std::to_string(counts.fresh) +
             " new missing, " + std::to_string(counts.known) + " known missing, " +
             std::to_string(counts.fixed) + " fixed");
}

}  // namespace depcheck
