#include "audit/glob_pattern.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"

namespace depcheck {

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

// Whether the names of a pattern match the names of a path. matched[j]:
// the pattern's names so far match the first j of the path's. '**' lets
// any number of path names through.
bool partsMatch(const std::vector<std::string_view>& want,
                const std::vector<std::string_view>& have) {
  std::vector<char> matched(have.size() + 1, 0);
  matched[0] = 1;
  std::vector<char> next(have.size() + 1, 0);
  for (std::string_view part : want) {
    std::fill(next.begin(), next.end(), 0);
    if (part == "**") {
      bool reached = false;
      for (size_t j = 0; j <= have.size(); ++j) {
        reached = reached || matched[j];
        next[j] = reached ? 1 : 0;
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

bool hasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The extension a name that matches `part` (a pattern's last name) must
// end in: what follows the last '.' of the text after its last wildcard.
// False when it has none ('*', 'hull*', '**').
bool extensionOf(std::string_view part, std::string_view& extension) {
  if (part == "**") return false;
  const size_t wildcard = part.find_last_of("*?");
  const std::string_view tail =
      wildcard == std::string_view::npos ? part : part.substr(wildcard + 1);
  const size_t dot = tail.rfind('.');
  if (dot == std::string_view::npos) return false;
  extension = tail.substr(dot + 1);
  return true;
}

// The extension of a path's last name: after its last '.', "" with none.
std::string_view pathExtension(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view path) {
  const std::string patternText = normal(pattern);
  const std::string pathText = normal(path);
  return partsMatch(components(patternText), components(pathText));
}

GlobSet::GlobSet(const std::vector<std::string>& patterns) : nodes_(1) {
  for (size_t given = 0; given < patterns.size(); ++given) {
    std::string text = normal(patterns[given]);
    if (!hasWildcard(text)) {
      exact_[std::move(text)].push_back(given);
      continue;
    }
    globs_.push_back(Glob{std::move(text), {}, given});
    Glob& glob = globs_.back();
    glob.parts = components(glob.text);
    const size_t number = globs_.size() - 1;
    size_t node = 0;
    for (std::string_view part : glob.parts) {
      if (hasWildcard(part)) break;
      const auto [child, added] = nodes_[node].children.emplace(std::string(part), nodes_.size());
      const size_t next = child->second;
      if (added) nodes_.emplace_back();
      node = next;
    }
    std::string_view extension;
    if (extensionOf(glob.parts.back(), extension)) {
      nodes_[node].byExtension[std::string(extension)].push_back(number);
    } else {
      nodes_[node].others.push_back(number);
    }
  }
}

// Calls `visit` with every glob that may match a path of `parts`, until it
// returns true.
template <typename Visit>
bool GlobSet::forEachCandidate(const std::vector<std::string_view>& parts, Visit visit) const {
  if (globs_.empty()) return false;
  const std::string extension(parts.empty() ? std::string_view() : pathExtension(parts.back()));
  size_t node = 0;
  for (size_t depth = 0;; ++depth) {
    const Node& at = nodes_[node];
    for (size_t glob : at.others) {
      if (visit(globs_[glob])) return true;
    }
    if (const auto found = at.byExtension.find(extension); found != at.byExtension.end()) {
      for (size_t glob : found->second) {
        if (visit(globs_[glob])) return true;
      }
    }
    if (depth == parts.size()) return false;
    const auto next = at.children.find(std::string(parts[depth]));
    if (next == at.children.end()) return false;
    node = next->second;
  }
}

bool GlobSet::matches(std::string_view path) const {
  const std::string text = normal(path);
  if (exact_.count(text) != 0) return true;
  const std::vector<std::string_view> parts = components(text);
  return forEachCandidate(parts, [&](const Glob& glob) { return partsMatch(glob.parts, parts); });
}

std::vector<size_t> GlobSet::matching(std::string_view path) const {
  const std::string text = normal(path);
  std::vector<size_t> found;
  if (const auto exact = exact_.find(text); exact != exact_.end()) found = exact->second;
  const std::vector<std::string_view> parts = components(text);
  forEachCandidate(parts, [&](const Glob& glob) {
    if (partsMatch(glob.parts, parts)) found.push_back(glob.given);
    return false;
  });
  return found;
}

size_t GlobSet::candidatesFor(std::string_view path) const {
  const std::string text = normal(path);
  size_t count = 0;
  forEachCandidate(components(text), [&](const Glob&) {
    ++count;
    return false;
  });
  return count;
}

}  // namespace depcheck
