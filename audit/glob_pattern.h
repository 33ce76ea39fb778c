#ifndef DEPCHECK_AUDIT_GLOB_PATTERN_H_
#define DEPCHECK_AUDIT_GLOB_PATTERN_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace depcheck {

// Whether `path` (relative, as 'textures/hull.mip') matches the glob
// `pattern` under Windows rules: ASCII case does not count, and '\' and '/'
// both separate folders. '*' matches any run of characters within one
// folder name, '?' one character other than a separator, and '**' any
// number of whole folders: 'art/**/*.mip' matches 'art/hull.mip' and
// 'art/a/b/hull.mip'; a pattern that is only '**' matches every path.
bool globMatches(std::string_view pattern, std::string_view path);

// Many patterns, matched against many paths as globMatches matches them, at
// a cost that does not grow with the patterns a path cannot match: a pattern
// without wildcards is an exact path, found by hash; the others are kept
// under the folders they start with, and under the extension their last
// name ends in where it has one ('textures/*.mip' under 'textures', then
// 'mip'), so that a path is matched against those that share its leading
// folders and its extension, and those that start with a wildcard and end
// in '**' or one.
class GlobSet {
 public:
  explicit GlobSet(const std::vector<std::string>& patterns);
  GlobSet(const GlobSet&) = delete;
  GlobSet& operator=(const GlobSet&) = delete;

  // Whether some pattern matches `path`.
  bool matches(std::string_view path) const;
  // The patterns that match `path`, by their place in the list given, in
  // no set order: each at most once.
  std::vector<size_t> matching(std::string_view path) const;
  // How many patterns `path` was matched against beyond the exact ones (for
  // tests that count them).
  size_t candidatesFor(std::string_view path) const;

 private:
  struct Glob {
    std::string text;                     // folded, '/' between its names
    std::vector<std::string_view> parts;  // its names, in `text`
    size_t given = 0;                     // its place in the list given
  };
  // The globs whose leading names (those without a wildcard) lead here.
  struct Node {
    std::unordered_map<std::string, size_t> children;  // by the next name
    std::unordered_map<std::string, std::vector<size_t>> byExtension;
    std::vector<size_t> others;
  };
  template <typename Visit>
  bool forEachCandidate(const std::vector<std::string_view>& parts, Visit visit) const;

  // Folded, '/' between names; with their places in the list given.
  std::unordered_map<std::string, std::vector<size_t>> exact_;
  std::deque<Glob> globs_;   // stays put: `parts` points into `text`
  std::vector<Node> nodes_;  // the first: no leading name
};

}  // namespace depcheck

#endif  // DEPCHECK_AUDIT_GLOB_PATTERN_H_
