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

// One file name the dependency walk knows about: a small record (24 bytes,
// 16 on 32-bit systems), whose name is kept by the list that holds it (or by
// a list it was merged from), and stays where it is while that list lasts.
class NameEntry {
 public:
  // An entry outside any list, for `NameList::addEntry`: it views `text` as
  // given, which must outlive it; the list that takes it keeps the name
  // folded, in its own bytes.
  explicit NameEntry(std::string_view text)
      : name(text), indexed_(false), empty_(false), bare_(false), room_(false), unkeyed_(false) {}

  std::string_view name;     // in a list, always folded to lower case
  int32_t stringOffset = 0;  // offset of the name in the string table it came from
  uint8_t processed = 0;     // 1 once the walk has examined the file
  Existence existence = Existence::kNotExamined;

 private:
  friend class NameList;
  NameEntry() : NameEntry(std::string_view()) {}

  // Written only by the list, while no other thread reads the entry.
  bool indexed_ : 1;  // the holder of its name, which the list finds
  bool empty_ : 1;    // its name could not be allocated: the slot is empty
  bool bare_ : 1;     // the name has no '.'
  // The list's bytes after the name, up to kRoom of them, are kept for the
  // extension a primitive record may give it.
  bool room_ : 1;
  // Given an extension without a '.': still bare, but no longer one of the
  // names its offset reaches (for a slot found by offset without a chain).
  bool unkeyed_ : 1;
};

}  // namespace depcheck

#endif  // DEPCHECK_NAMELIST_NAME_ENTRY_H_
