#ifndef DEPCHECK_DEPCHECK_GLOB_PATTERN_H_
#define DEPCHECK_DEPCHECK_GLOB_PATTERN_H_

#include <string_view>

// Whether `path` (relative, as 'textures/hull.mip') matches the glob
// `pattern` under Windows rules: ASCII case does not count, and '\' and '/'
// both separate folders. '*' matches any run of characters within one
// folder name, '?' one character other than a separator, and '**' any
// number of whole folders: 'art/**/*.mip' matches 'art/hull.mip' and
// 'art/a/b/hull.mip'; a pattern that is only '**' matches every path.
bool globMatches(std::string_view pattern, std::string_view path);

#endif  // DEPCHECK_DEPCHECK_GLOB_PATTERN_H_
