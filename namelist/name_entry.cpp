#include "namelist/name_entry.h"

void foldToLowerCase(std::string& text) {
  // Without a branch per byte, so that the compiler can do it a vector at a time.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(byte | (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
  }
}

std::string foldedCopy(std::string_view text) {
  std::string copy(text);
  foldToLowerCase(copy);
  return copy;
}
