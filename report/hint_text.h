#ifndef DEPCHECK_REPORT_HINT_TEXT_H_
#define DEPCHECK_REPORT_HINT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "check/check.h"

// What the forms for people (the tree report, the notes of --verbose, the
// HTML page) say of a missing file: where its name was looked for, and the
// first of its hints, which come best first.

namespace depcheck {

// The hints of a missing file shown, at most; the others are counted.
constexpr size_t kHintsShown = 3;

// " (+27 more)" after the hints shown of a list of `count`; "" when every
// one is shown.
std::string moreHints(size_t count);

// Where the name of `slot` was looked for, as a path from the start
// directory with the system's separator: the input as given, any other name
// seen from the input's folder, as the walk saw it. Not escaped.
std::string lookedForPath(const Check& check, int32_t slot);

// The input as given, with the system's separator. Not escaped.
std::string shownInput(const Check& check);

// "looked for as 'art/textures/gem.mip' (names resolve from the folder of
// art/knight.vxm)", escaped; for the input, only where it was looked for.
std::string lookedForText(const Check& check, int32_t slot);

// The hints shown of `hints`, tier by tier: "found at 'art/props/gem.mip'",
// "found with another extension: 'art/gem.png'", "similar names: 'a', 'b'",
// joined by "; ", then what `moreHints` says. Paths from the start
// directory, escaped.
std::string hintsText(const Check& check, const HintList& hints);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_HINT_TEXT_H_
