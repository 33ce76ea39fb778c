#include "depcheck/report_format.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

}  // namespace

void appendEscaped(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
}

std::string escapeName(std::string_view name) {
  std::string escaped;
  appendEscaped(escaped, name);
  return escaped;
}

const char* verdictWords(Existence existence) {
  return existence == Existence::kPresent ? "exists" : "DOES NOT EXIST!";
}
