#include <vector>

#include "depcheck/report.h"

namespace {

bool isMissing(const NameEntry* entry) { return entry != nullptr && entry->existence == 0; }

}  // namespace

std::string writeTreeReport(const DependencyCheck& check, bool missingOnly) {
  const NameList& names = check.names;
  const auto count = static_cast<size_t>(names.count());
  // A model always comes before the names it holds, so one backward sweep
  // marks every model on the way to a missing file.
  std::vector<bool> shown(count, !missingOnly);
  for (size_t slot = count; missingOnly && slot-- > 0;) {
    if (isMissing(names.at(static_cast<int32_t>(slot)))) shown[slot] = true;
    const int32_t parent = check.findings[slot].namedBy;
    if (shown[slot] && parent >= 0) shown[static_cast<size_t>(parent)] = true;
  }
  std::vector<std::vector<int32_t>> children(count);
  std::vector<int32_t> roots;
  for (size_t slot = 0; slot < count; ++slot) {
    if (!shown[slot] || names.at(static_cast<int32_t>(slot)) == nullptr) continue;
    const int32_t parent = check.findings[slot].namedBy;
    (parent < 0 ? roots : children[static_cast<size_t>(parent)])
        .push_back(static_cast<int32_t>(slot));
  }

  std::string tree;
  // Depth first without recursion: a chain of models can be very deep.
  std::vector<int32_t> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    const int32_t slot = pending.back();
    pending.pop_back();
    const NameEntry& entry = *names.at(slot);
    tree.append(2 * static_cast<size_t>(check.findings[static_cast<size_t>(slot)].depth), ' ');
    appendEscaped(tree, entry.name);
    tree += entry.existence == 1 ? " exists\n" : " DOES NOT EXIST!\n";
    const std::vector<int32_t>& below = children[static_cast<size_t>(slot)];
    pending.insert(pending.end(), below.rbegin(), below.rend());
  }
  return tree;
}
