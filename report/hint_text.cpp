#include "report/hint_text.h"

#include <algorithm>

#include "platform/path_text.h"
#include "report/report_format.h"

namespace depcheck {

std::string moreHints(size_t count) {
  if (count <= kHintsShown) return std::string();
  return " (+" + std::to_string(count - kHintsShown) + " more)";
}

std::string lookedForPath(const Check& check, int32_t slot) {
  if (slot == 0) return shownInput(check);
  return platform::shownPath(platform::directoryPart(check.input), check.names.at(slot)->name);
}

std::string shownInput(const Check& check) { return platform::withSystemSeparators(check.input); }

std::string lookedForText(const Check& check, int32_t slot) {
  std::string text = "looked for as '" + escapeName(lookedForPath(check, slot)) + "'";
  if (slot != 0) {
    text += " (names resolve from the folder of " + escapeName(shownInput(check)) + ")";
  }
  return text;
}

namespace {

// What the hints of `tier` follow: "found at ".
std::string tierLead(HintTier tier, size_t count) {
  switch (tier) {
    case HintTier::kOtherExtension:
      return "found with another extension: ";
    case HintTier::kOtherFolder:
      return "found at ";
    case HintTier::kSimilarName:
      break;
  }
  return count == 1 ? "similar name: " : "similar names: ";
}

}  // namespace

std::string hintsText(const Check& check, const HintList& hints) {
  const std::string base = platform::directoryPart(check.input);
  const size_t shown = std::min(hints.size(), kHintsShown);
  std::string text;
  for (size_t i = 0; i < shown;) {
    const HintTier tier = hints[i].tier;
    size_t end = i;
    while (end < shown && hints[end].tier == tier) ++end;
    if (!text.empty()) text += "; ";
    text += tierLead(tier, end - i);
    for (size_t j = i; j < end; ++j) {
      if (j > i) text += ", ";
      text += "'" + escapeName(hints[j].shownFrom(base)) + "'";
    }
    i = end;
  }
  return text + moreHints(hints.size());
}

}  // namespace depcheck
