#include "report/tree_report.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The lines of `hints`, some of whose paths need escaping.
void appendEscapedHints(std::string& text, size_t indent, const HintList& hints) {
  for (const HintList::Item hint : hints) {
    text.append(indent, ' ');
    text += hintLead(hint.tier);
    appendEscaped(text, hint.folder);
    appendEscaped(text, hint.name);
    text += "'\n";
  }
}

// A file's line, then a line for each file its missing name probably meant,
// two blanks further in: "hint (other folder): 'Sails/sail.mip'". A file's
// line starts with a quote or a bracket after its blanks, a hint's with
// "hint", so each line reads one way.
void appendLines(std::string& text, const NameEntry& entry, const FileFindings& findings) {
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
  if (findings.hints.empty()) return;
  // The hints' lines in one piece: a missing file may have many. Paths
  // seldom need escaping, so the room is measured as if none did, and the
  // lines are made again, measured, when one does.
  const size_t hintIndent = indent + 2;
  size_t size = 0;
  for (const HintList::Item hint : findings.hints) {
    size += hintIndent + hintLead(hint.tier).size() + hint.folder.size() + hint.name.size() + 2;
  }
  const size_t start = text.size();
  text.resize(start + size);
  char* at = &text[start];
  for (const HintList::Item hint : findings.hints) {
    if (!isPlain(hint.folder) || !isPlain(hint.name)) {
      text.resize(start);
      appendEscapedHints(text, hintIndent, findings.hints);
      return;
    }
    std::memset(at, ' ', hintIndent);
    at += hintIndent;
    const std::string& lead = hintLead(hint.tier);
    at = std::copy(lead.begin(), lead.end(), at);
    std::memcpy(at, hint.folder.data(), hint.folder.size());
    at += hint.folder.size();
    std::memcpy(at, hint.name.data(), hint.name.size());
    at += hint.name.size();
    *at++ = '\'';
    *at++ = '\n';
  }
}

}  // namespace

void renderTreeReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  const NameList& names = check.names;
  const auto count = static_cast<size_t>(names.count());
  // A model always comes before the names it holds, so one backward sweep
  // marks every model on the way to a missing file.
  std::vector<bool> shown(count, !options.missingOnly);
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

  // Depth first without recursion: a chain of models can be very deep.
  std::vector<int32_t> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    const int32_t slot = pending.back();
    pending.pop_back();
    appendLines(out.text(), *names.at(slot), check.findings[static_cast<size_t>(slot)]);
    out.flushIfFull();
    const auto first = children.begin() + firstChild[static_cast<size_t>(slot)];
    const auto last = children.begin() + firstChild[static_cast<size_t>(slot) + 1];
    pending.insert(pending.end(), std::make_reverse_iterator(last),
                   std::make_reverse_iterator(first));
  }
}

}  // namespace depcheck
