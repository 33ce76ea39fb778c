#include "report/tree_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "report/hint_text.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// What a hint's line says before its path: "hint (other folder): '".
const std::string& hintLead(HintTier tier) {
  static const std::string kLeads[] = {
      std::string("hint (") + describeHintTier(HintTier::kOtherExtension) + "): '",
      std::string("hint (") + describeHintTier(HintTier::kOtherFolder) + "): '",
      std::string("hint (") + describeHintTier(HintTier::kSimilarName) + "): '",
  };
  return kLeads[static_cast<size_t>(tier) - 1];
}

// A file's line, then, for a missing file with hints, two blanks further
// in, where its name was looked for and a line for each of the first files
// it probably meant, the last of them with how many more there are:
//   looked for as 'ship/sail.mip' (names resolve from the folder of ship/Ship.vxm)
//   hint (other folder): 'ship/Sails/sail.mip'
// A file's line starts with a quote or a bracket after its blanks, the
// others with a word, so each line reads one way.
void appendLines(std::string& text, const Check& check, int32_t slot, ShownPaths& paths) {
  const NameEntry& entry = *check.names.at(slot);
  const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
  const size_t indent = 2 * static_cast<size_t>(std::min(findings.depth, kTreeIndentLevels));
  text.append(indent, ' ');
  if (findings.depth > kTreeIndentLevels) text += "[" + std::to_string(findings.depth) + "] ";
  text += '\'';
  appendEscaped(text, entry.name);
  text += "' ";
  text += verdictWords(entry.existence);
  if (findings.baseline == BaselineState::kKnown) text += " (known)";
  if (findings.baseline == BaselineState::kNew) text += " (new)";
  text += '\n';
  const HintList& hints = findings.hints();
  if (hints.empty()) return;
  const size_t hintIndent = indent + 2;
  text.append(hintIndent, ' ');
  appendLookedFor(text, paths, slot);
  text += '\n';
  const size_t shown = std::min(hints.size(), kHintsShown);
  for (size_t i = 0; i < shown; ++i) {
    const HintList::Item hint = hints[i];
    text.append(hintIndent, ' ');
    text += hintLead(hint.tier);
    appendEscaped(text, paths.hint(hint));
    text += '\'';
    if (i + 1 == shown) text += moreHints(hints.size());
    text += '\n';
  }
}

}  // namespace

void renderTreeReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  const NameList& names = check.names;
  const auto count = static_cast<size_t>(names.count());
  // A model always comes before the names it holds, so one backward sweep
  // marks every model on the way to a missing file.
  std::vector<bool> shown(count, !options.missingOnly);
  if (options.inputLine && count > 0) shown[0] = true;
  for (size_t slot = count; options.missingOnly && slot-- > 0;) {
    if (isMissing(names.at(static_cast<int32_t>(slot)))) shown[slot] = true;
    const int32_t parent = check.findings[slot].namedBy;
    if (shown[slot] && parent >= 0) shown[static_cast<size_t>(parent)] = true;
  }
  // Each shown slot's parent, read once: a slot's findings are large, and
  // the children are counted and then placed. kHidden for a slot not shown.
  constexpr int32_t kHidden = -2;
  std::vector<int32_t> parentOf(count, kHidden);
  for (size_t slot = 0; slot < count; ++slot) {
    if (shown[slot] && names.at(static_cast<int32_t>(slot)) != nullptr)
      parentOf[slot] = check.findings[slot].namedBy;
  }
  // The children of each slot, as one array: `firstChild[s]` .. `firstChild[s + 1]`.
  std::vector<int32_t> firstChild(count + 1, 0);
  std::vector<int32_t> roots;
  for (size_t slot = 0; slot < count; ++slot) {
    const int32_t parent = parentOf[slot];
    if (parent == kHidden) continue;
    if (parent < 0) {
      roots.push_back(static_cast<int32_t>(slot));
    } else {
      ++firstChild[static_cast<size_t>(parent) + 1];
    }
  }
  for (size_t slot = 0; slot < count; ++slot) firstChild[slot + 1] += firstChild[slot];
  std::vector<int32_t> children(static_cast<size_t>(firstChild[count]));
  std::vector<int32_t> fill(firstChild.begin(), firstChild.end() - 1);
  for (size_t slot = 0; slot < count; ++slot) {
    const int32_t parent = parentOf[slot];
    if (parent >= 0)
      children[static_cast<size_t>(fill[static_cast<size_t>(parent)]++)] =
          static_cast<int32_t>(slot);
  }

  ShownPaths paths(check);
  // Depth first without recursion: a chain of models can be very deep.
  std::vector<int32_t> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    const int32_t slot = pending.back();
    pending.pop_back();
    appendLines(out.text(), check, slot, paths);
    out.flushIfFull();
    const auto first = children.begin() + firstChild[static_cast<size_t>(slot)];
    const auto last = children.begin() + firstChild[static_cast<size_t>(slot) + 1];
    pending.insert(pending.end(), std::make_reverse_iterator(last),
                   std::make_reverse_iterator(first));
  }
}

}  // namespace depcheck
