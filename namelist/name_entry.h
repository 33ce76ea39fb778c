#ifndef DEPCHECK_NAMELIST_NAME_ENTRY_H_
#define DEPCHECK_NAMELIST_NAME_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace depcheck {

// Whether a file is there, as the walk found it.
enum class Existence : int32_t {
  kNotExamined = -1,
  kMissing = 0,  // it could not be opened as a regular file
  kPresent = 1,
};

// One file name the dependency walk knows about.
class NameEntry {
 public:
  explicit NameEntry(std::string_view text) {
    // Room for the extension a primitive record may give the name.
    name.reserve(text.size() + 4);
    name.assign(text);
    foldToLowerCase(name);
  }

  // A name that another list holds, folded already and complete: it takes
  // no more room than it needs.
  static NameEntry folded(std::string_view text) {
    NameEntry entry;
    entry.name.assign(text);
    return entry;
  }

  std::string name;          // always folded to lower case
  int32_t processed = 0;     // 1 once the walk has examined the file
  int32_t stringOffset = 0;  // offset of the name in the string table it came from
  Existence existence = Existence::kNotExamined;

 private:
  NameEntry() = default;
};

}  // namespace depcheck

#endif  // DEPCHECK_NAMELIST_NAME_ENTRY_H_
