#include "namelist/name_entry.h"

void foldToLowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string foldedCopy(std::string_view text) {
  std::string copy(text);
  foldToLowerCase(copy);
  return copy;
}
