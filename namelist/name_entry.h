#ifndef DEPCHECK_NAMELIST_NAME_ENTRY_H_
#define DEPCHECK_NAMELIST_NAME_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

// Folds 'A'..'Z' to 'a'..'z' in place; every other byte is left alone, so names
// in any 8-bit code page compare the way the asset tools wrote them.
void foldToLowerCase(std::string& text);
std::string foldedCopy(std::string_view text);

// One file name the dependency walk knows about.
class NameEntry {
 public:
  explicit NameEntry(std::string_view text) {
    // Room for the extension a primitive record may give the name.
    name.reserve(text.size() + 4);
    name.assign(text);
    foldToLowerCase(name);
  }

  std::string name;          // always folded to lower case
  int32_t processed = 0;     // 1 once the walk has examined the file
  int32_t stringOffset = 0;  // offset of the name in the string table it came from
  int32_t existence = -1;    // -1 not examined, 0 failed to open, 1 opened
};

#endif  // DEPCHECK_NAMELIST_NAME_ENTRY_H_
