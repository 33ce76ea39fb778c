#include "report/verbose_notes.h"

#include <string>
#include <vector>

#include "model/model_damage.h"
#include "platform/file_system.h"
#include "report/messages.h"

namespace depcheck {

namespace {

std::string listOf(const std::vector<std::string>& spellings) {
  std::string list;
  for (const std::string& spelling : spellings)
    list += (list.empty() ? "" : ", ") + quoted(spelling);
  return list;
}

}  // namespace

void printVerboseNotes(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    const std::string name = quoted(entry->name);
    if (findings.damage.kind != DamageKind::kNone) {
      printError("warning: " + name + ": byte " + std::to_string(findings.damage.offset) + ": " +
                 describeDamage(findings.damage));
    }
    if (!findings.diskPath.empty()) {
      printError("note: " + name + " found as " + quoted(findings.diskPath));
    }
    if (!findings.clashes.empty()) {
      printError("note: " + name + " matches " + std::to_string(findings.clashes.size()) +
                 " files whose names differ only in case: " + listOf(findings.clashes) +
                 "; the first is used");
    }
    if (isMissing(entry) && findings.absence != platform::Absence::kNotFound) {
      printError("note: " + name + " is missing: " + platform::describeAbsence(findings.absence));
    }
    for (const HintList::Item hint : findings.hints) {
      printError("hint: " + name + " is missing; " + quoted(hint.path()) + " exists");
    }
  }
}

void printBaselineSummary(const Check& check) {
  const BaselineCounts& counts = check.baselineCounts;
  printError("baseline: " + quoted(check.input) + ": " + std::to_string(counts.fresh) +
             " new missing, " + std::to_string(counts.known) + " known missing, " +
             std::to_string(counts.fixed) + " fixed");
}

}  // namespace depcheck
