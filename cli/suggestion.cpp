#include "cli/suggestion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/edit_distance.h"
#include "report/messages.h"

namespace depcheck {

namespace {

constexpr int kMostEdits = 2;

// The text of a suggestion of `words`.
std::string ending(const std::vector<const std::string*>& words) {
  std::string text = " (did you mean ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += " or ";
    text += quoted(*words[i]);
  }
  return text + "?)";
}

}  // namespace

std::string didYouMean(const std::string& typed, const std::vector<std::string>& known) {
  // Two edits turn any word of two letters into any other: a word must keep
  // more of itself than it changes.
  const int most = std::min(kMostEdits, static_cast<int>(typed.size() / 2));
  std::vector<const std::string*> closest;
  int best = most + 1;
  for (const std::string& word : known) {
    const int distance = editDistance(typed, word, most);
    if (distance > most || distance > best) continue;
    if (distance < best) closest.clear();
    best = distance;
    closest.push_back(&word);
  }
  if (!closest.empty()) return ending(closest);
  const std::string* begun = nullptr;
  for (const std::string& word : known) {
    if (typed.empty() || word.compare(0, typed.size(), typed) != 0) continue;
    if (begun != nullptr) return "";  // the beginning of two: no guess
    begun = &word;
  }
  return begun != nullptr ? ending({begun}) : "";
}

}  // namespace depcheck
