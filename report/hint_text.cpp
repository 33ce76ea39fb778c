/*
 * Words what people read about a missing file: the path it was looked for under and its first few
 * hints. One object per check joins names onto the input's folder or the start directory and
 * returns raw paths, which the free functions escape as they append. Both path calls fill the same
 * buffer, so a result must be used before the next call.
 */
#include "report/hint_text.h"

#include <algorithm>

#include "platform/path_text.h"
#include "report/report_format.h"

namespace depcheck {

std::string moreHints(size_t count) {
  // Also keeps the unsigned subtraction below from wrapping; a count of 5 gives " (+2 more)".
  if (count <= kHintsShown) return std::string();
  return " (+" + std::to_string(count - kHintsShown) + " more)";
}

ShownPaths::ShownPaths(const Check& check)
    : check_(check),
      fromInput_(platform::directoryPart(check.input), platform::kSeparator),
      fromHere_("", platform::kSeparator),
      resolvedFrom_(" (names resolve from the folder of " +
                    escapeName(platform::withSystemSeparators(check.input)) + ")") {}

const std::string& ShownPaths::lookedFor(int32_t slot) {
  path_.clear();
  // The input is looked for as given, the others from its folder.
  if (slot == 0) {
    fromHere_.append(path_, check_.input);
    return path_;
  }
  fromInput_.append(path_, check_.names.at(slot)->name);
  return path_;
}

const std::string& ShownPaths::hint(const HintList::Item& hint) {
  // Nothing is put between the two parts, so the folder must bring its own trailing separator.
  whole_.assign(hint.folder).append(hint.name);
  path_.clear();
  // A searched folder's hint starts from the start directory already.
  if (hint.searched) {
    fromHere_.append(path_, whole_);
  } else {
    fromInput_.append(path_, whole_);
  }
  return path_;
}

void appendLookedFor(std::string& out, ShownPaths& paths, int32_t slot) {
  out += "looked for as '";
  appendEscaped(out, paths.lookedFor(slot));
  out += '\'';
  if (slot != 0) out += paths.resolvedFrom();
}

namespace {

// What the hints of `tier` follow: "found at ".
const char* tierLead(HintTier tier, size_t count) {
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

std::string hintsText(ShownPaths& paths, const HintList& hints) {
  const size_t shown = std::min(hints.size(), kHintsShown);
  std::string text;
  for (size_t i = 0; i < shown;) {
    // Takes one run of neighbours of equal tier per pass: shown tiers A, A, B give two groups, the
    // first with a count of 2.
    const HintTier tier = hints[i].tier;
    size_t end = i;
    while (end < shown && hints[end].tier == tier) ++end;
    if (!text.empty()) text += "; ";
    text += tierLead(tier, end - i);
    for (size_t j = i; j < end; ++j) {
      if (j > i) text += ", ";
      text += '\'';
      appendEscaped(text, paths.hint(hints[j]));
      text += '\'';
    }
    i = end;
  }
  // Passes the full count, not `shown`, so the hints left out are counted.
  return text + moreHints(hints.size());
}

}  // namespace depcheck
