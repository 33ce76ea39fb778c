#ifndef DEPCHECK_BASE_EDIT_DISTANCE_H_
#define DEPCHECK_BASE_EDIT_DISTANCE_H_

#include <string_view>

namespace depcheck {

// The fewest edits that turn `a` into `b`: a byte inserted, removed or
// replaced, or two neighbours swapped ("--fial" and "--fail" are one apart),
// each part of the text edited at most once. Bytes compare as they are.
// Past `atMost` the count stops: any distance above it is `atMost + 1`.
int editDistance(std::string_view a, std::string_view b, int atMost);

}  // namespace depcheck

#endif  // DEPCHECK_BASE_EDIT_DISTANCE_H_
