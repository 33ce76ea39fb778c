#ifndef DEPCHECK_HINTS_NEAR_NAMES_H_
#define DEPCHECK_HINTS_NEAR_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hints/folder_listing.h"

namespace depcheck {

// Names a few edits away from a missing one, in its folder's listing.

// The most edits a name of `length` bytes may be away from a likely match.
inline int typoBound(size_t length) { return static_cast<int>(length / 3); }

// The files of the folder one edit away from `leaf` (a byte added, dropped,
// changed, or two side by side swapped), in the listing's order, but for
// those that differ from it only in their digits (below): the names
// are made and looked up, which in a big folder costs far less than
// measuring the distance to every file. False, with nothing tried, when
// it would not.
bool oneEditAway(const FolderListing& listing, const std::string& leaf,
                 std::vector<uint32_t>& found);

// Tier 3: the files of the folder fewest edits away from `leaf`, within the
// bound, but for those that differ from it only in their digits: each run of
// digits of one standing where a run of digits stands in the other, the rest
// the same ('tex_000016.mip' or 'tex_6.mip' for 'tex_000006.mip'). A
// numbered series is everyday in a game's assets, so its other members are
// no typo of a missing one; such names cost no measuring, and a farther
// typo still counts. The files come sorted, so the rows of the distance table for the
// beginning a file shares with the one before are kept, and a beginning that
// is already too far rules out every file that starts with it.
// `noneOneEditAway`: oneEditAway found none already, and is not asked again.
std::vector<uint32_t> similarNames(const FolderListing& listing, const std::string& leaf,
                                   bool noneOneEditAway = false);

}  // namespace depcheck

#endif  // DEPCHECK_HINTS_NEAR_NAMES_H_
