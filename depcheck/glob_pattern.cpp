#include "depcheck/glob_pattern.h"

#include <string>
#include <vector>

#include "base/ascii.h"

namespace {

// Folded, with '/' as the one separator, and no separator doubled or at the
// ends, so that 'Art\\Hull.MIP' and 'art/hull.mip' compare equal.
std::string normal(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\\') c = '/';
    if (c == '/' && (result.empty() || result.back() == '/')) continue;
    result += c;
  }
  if (!result.empty() && result.back() == '/') result.pop_back();
  foldToLowerCase(result);
  return result;
}

// One folder name against one component of the pattern ('*' and '?' only;
// in a pattern they are always wildcards, so a name's own '*' or '?' is
// matched by them like any other character). '*' remembers where it was,
// and a failed match goes back to the last star only: a star's run grows by
// one character at a time and earlier stars are never tried again, so the
// work is at most the product of the two lengths, never exponential.
bool componentMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starAt = std::string_view::npos;
  size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> components(const std::string& text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    parts.push_back(std::string_view(text).substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view path) {
  const std::string patternText = normal(pattern);
  const std::string pathText = normal(path);
  const std::vector<std::string_view> want = components(patternText);
  const std::vector<std::string_view> have = components(pathText);
  // matched[j]: the pattern's components so far match the first j of the
  // path's. '**' lets any number of path components through.
  std::vector<char> matched(have.size() + 1, 0);
  matched[0] = 1;
  for (std::string_view part : want) {
    std::vector<char> next(have.size() + 1, 0);
    if (part == "**") {
      bool reached = false;
      for (size_t j = 0; j <= have.size(); ++j) {
        reached = reached || matched[j];
        next[j] = reached;
      }
    } else {
      for (size_t j = 0; j < have.size(); ++j) {
        if (matched[j] && componentMatches(part, have[j])) next[j + 1] = 1;
      }
    }
    matched.swap(next);
  }
  return matched[have.size()] != 0;
}
