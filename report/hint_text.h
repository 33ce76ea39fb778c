#ifndef DEPCHECK_REPORT_HINT_TEXT_H_
#define DEPCHECK_REPORT_HINT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "check/check.h"
#include "platform/path_text.h"

// What the forms for people (the tree report, the notes of --verbose, the
// HTML page) say of a missing file: where its name was looked for, and the
// first of its hints, which come best first.

namespace depcheck {

// The hints of a missing file shown, at most; the others are counted.
constexpr size_t kHintsShown = 3;

// " (+27 more)" after the hints shown of a list of `count`; "" when every
// one is shown.
std::string moreHints(size_t count);

// The paths shown of one check's files, from the start directory with the
// system's separator, not escaped: where a name was looked for (the input
// as given; any other name seen from the input's folder, as the walk saw
// it), and where a hint is. A plain name costs no parsing of the folder.
class ShownPaths {
 public:
  explicit ShownPaths(const Check& check);

  // Each valid till the next call.
  const std::string& lookedFor(int32_t slot);
  const std::string& hint(const HintList::Item& hint);

  // " (names resolve from the folder of art/knight.vxm)", escaped.
  const std::string& resolvedFrom() const { return resolvedFrom_; }

 private:
  const Check& check_;
  platform::PathJoiner fromInput_;  // from the input's folder, as given
  platform::PathJoiner fromHere_;   // from the start directory
  std::string resolvedFrom_;
  std::string path_;  // what the calls return
  std::string whole_;
};

// Appends "looked for as 'art/textures/gem.mip' (names resolve from the
// folder of art/knight.vxm)", escaped; for the input, only where it was
// looked for.
void appendLookedFor(std::string& out, ShownPaths& paths, int32_t slot);

// The hints shown of `hints`, tier by tier: "found at 'art/props/gem.mip'",
// "found with another extension: 'art/gem.png'", "similar names: 'a', 'b'",
// joined by "; ", then what `moreHints` says; escaped.
std::string hintsText(ShownPaths& paths, const HintList& hints);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_HINT_TEXT_H_
