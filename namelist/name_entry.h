#ifndef DEPCHECK_NAMELIST_NAME_ENTRY_H_
#define DEPCHECK_NAMELIST_NAME_ENTRY_H_

#include <cstdint>
#include <string_view>

namespace depcheck {

// Whether a file is there, as the walk found it.
enum class Existence : int8_t {
  kNotExamined = -1,
  kMissing = 0,  // it could not be opened as a regular file
  kPresent = 1,
};

class NameList;

// One file name the dependency walk knows about: a small record, whose name
// is kept by the list that holds it (or by a list it was merged from), and
// stays where it is while that list lasts.
class NameEntry {
 public:
  // An entry outside any list, for `NameList::addEntry`: it views `text` as
  // given, which must outlive it; the list that takes it keeps the name
  // folded, in its own bytes.
  explicit NameEntry(std::string_view text) : name(text) {}

  std::string_view name;     // in a list, always folded to lower case
  int32_t stringOffset = 0;  // offset of the name in the string table it came from
  uint8_t processed = 0;     // 1 once the walk has examined the file
  Existence existence = Existence::kNotExamined;

 private:
  friend class NameList;
  NameEntry() = default;

  uint32_t hash_ = 0;     // foldedHash of the name
  bool indexed_ = false;  // found by the list's index
  bool empty_ = false;    // its name could not be allocated: the slot is empty
  bool bare_ = false;     // the name has no '.'
  // The list's bytes after the name, up to kRoom of them, are kept for the
  // extension a primitive record may give it.
  bool room_ = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_NAMELIST_NAME_ENTRY_H_
