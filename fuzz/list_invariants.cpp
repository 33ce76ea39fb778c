#include "fuzz/list_invariants.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "audit/audit.h"
#include "audit/glob_pattern.h"
#include "base/text_lines.h"

namespace depcheck {

namespace {

// The lines as a plain reading gives them, and the number of the first
// line with a NUL byte (0 when none has one).
std::vector<std::string> plainLines(std::string_view text, size_t& nulLine) {
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  std::vector<std::string> lines;
  nulLine = 0;
  std::string line;
  size_t number = 1;
  bool nul = false;
  const auto end = [&] {
    if (nul && nulLine == 0) nulLine = number;
    if (nulLine == 0) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      bool blank = true;
      for (const char c : line)
        blank = blank && (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f');
      if (!blank) lines.push_back(line);
    }
    line.clear();
    nul = false;
    ++number;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      end();
    } else {
      nul = nul || text[i] == '\0';
      line += text[i];
    }
  }
  if (!line.empty()) end();
  return lines;
}

}  // namespace

std::string checkListInvariants(const unsigned char* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t wantNul = 0;
  const std::vector<std::string> want = plainLines(text, wantNul);
  std::vector<std::string> lines{"left from before"};
  size_t nulLine = 99;
  const bool read = listLinesOf(text, lines, nulLine);
  if (read != (wantNul == 0)) return "a list with a NUL byte read whole, or one without refused";
  if (nulLine != wantNul) return "the line with a NUL byte is not the one named";
  if (lines != want) return "the lines are not those of the text";

  std::vector<std::string> patterns;
  size_t keepNul = 99;
  // The keep list and the entries list (--keep-from, --entries-from).
  if (keepPatternsOf(text, patterns, keepNul) != read || keepNul != nulLine)
    return "the keep list reads otherwise than the model list";
  std::vector<std::string> wantPatterns;
  for (const std::string& line : want) {
    if (line.front() != '#') wantPatterns.push_back(line);
  }
  if (patterns != wantPatterns) return "the keep patterns are not the lines less the comments";

  // Every line (NUL bytes and all) is a pattern and a path: the set of the
  // first half matches each line as those patterns one by one do.
  std::vector<std::string> all = linesOf(text);
  if (all.size() > 64) all.resize(64);
  const std::vector<std::string> some(all.begin(), all.begin() + static_cast<long>(all.size() / 2));
  const GlobSet set(some);
  for (const std::string& path : all) {
    bool any = false;
    for (const std::string& pattern : some) any = any || globMatches(pattern, path);
    if (set.matches(path) != any) return "the set of patterns matches '" + path + "' otherwise";
    // The patterns it names (the entries that match a model) are those
    // that match one by one, each once.
    std::vector<size_t> named = set.matching(path);
    std::sort(named.begin(), named.end());
    std::vector<size_t> matching;
    for (size_t i = 0; i < some.size(); ++i) {
      if (globMatches(some[i], path)) matching.push_back(i);
    }
    if (named != matching) return "the set names other patterns as matching '" + path + "'";
  }
  return "";
}

}  // namespace depcheck
