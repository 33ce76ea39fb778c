/*
 * Builds hint lists and answers questions about a finished check. Both HintList constructors fill
 * a Block first and then store it as const, so copies of a list can share it unchanged. The
 * functions that take a Check only read it, and one slot number indexes both its names and its
 * findings.
 */
#include "check/check.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace depcheck {

HintList::HintList(const std::vector<Hint>& hints) {
  // block_ stays null, which is what empty() tests.
  if (hints.empty()) return;
  auto names = std::make_shared<PackedStrings>();
  size_t size = 0;
  for (const Hint& hint : hints) size += hint.path.size();
  names->reserve(hints.size(), size);
  auto block = std::make_shared<Block>();
  block->items.reserve(hints.size());
  for (const Hint& hint : hints) {
    // Read before add(), so the count is the index this path is about to get.
    block->items.push_back(static_cast<uint32_t>(names->size()));
    names->add(hint.path);
  }
  block->tier = hints.front().tier;
  const auto ofAnotherTier = [&](const Hint& hint) { return hint.tier != block->tier; };
  // Tiers 1, 1 leave `tiers` empty and operator[] uses `tier`; 1, 3 store both, one per hint.
  if (std::any_of(hints.begin(), hints.end(), ofAnotherTier)) {
    for (const Hint& hint : hints) block->tiers.push_back(hint.tier);
  }
  if (std::any_of(hints.begin(), hints.end(), [](const Hint& hint) { return hint.searched; })) {
    for (const Hint& hint : hints) block->searched.push_back(hint.searched);
  }
  block->names = std::move(names);
  block_ = std::move(block);
}

// `chosen` holds indexes into `names`, not copies; `searched` stays empty, so every item reads as
// not searched.
HintList::HintList(std::shared_ptr<const PackedStrings> names, std::string_view folder,
                   const std::vector<uint32_t>& chosen, HintTier tier) {
  if (chosen.empty()) return;
  auto block = std::make_shared<Block>();
  block->names = std::move(names);
  block->folder = folder;
  block->items = chosen;
  block->tier = tier;
  block_ = std::move(block);
}

const FileFindings::Rare FileFindings::kNoRare;
// A check holds findings for every name, most of which learnt only where
// the name came from: what they hold in place stays this small.
static_assert(sizeof(FileFindings) <= 24, "a name's findings hold their rare part apart");

OutputFound outputFoundIn(const Check& check) {
  OutputFound found;
  // A negative slot would not index names or findings; the defaults mean no output.
  if (check.outputFoundAt < 0) return found;
  found.output = check.outputFound;
  found.name = check.names.at(check.outputFoundAt)->name;
  found.model = check.findings[static_cast<size_t>(check.outputFoundAt)].readAsModel;
  return found;
}

bool isMissing(const NameEntry* entry) {
  return entry != nullptr && entry->existence == Existence::kMissing;
}

bool anyMissing(const Check& check) {
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    if (isMissing(check.names.at(slot))) return true;
  }
  return false;
}

const char* describeHintTier(HintTier tier) {
  switch (tier) {
    case HintTier::kOtherExtension:
      return "other extension";
    case HintTier::kOtherFolder:
      return "other folder";
    case HintTier::kSimilarName:
      // Leaves the switch, so a value outside the enum also gets the final text.
      break;
  }
  return "similar name";
}

}  // namespace depcheck
