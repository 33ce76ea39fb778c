#ifndef DEPCHECK_CLI_SUGGESTION_H_
#define DEPCHECK_CLI_SUGGESTION_H_

#include <string>
#include <vector>

namespace depcheck {

// What a mistyped word of the command line (an option, a format) probably
// meant, among the words `known`: the ones fewest edits away, at most two
// (a byte added, dropped or changed, two neighbours swapped), or else the
// one word that `typed` begins, when only one does. A word is suggested,
// never taken: a prefix is not an abbreviation. Returns the message's
// ending, " (did you mean '--fail-on-missing'?)", with " or " between words
// equally close, or "" when nothing is close enough.
std::string didYouMean(const std::string& typed, const std::vector<std::string>& known);

}  // namespace depcheck

#endif  // DEPCHECK_CLI_SUGGESTION_H_
