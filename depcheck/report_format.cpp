#include "depcheck/report_format.h"

namespace {

const char kHexDigits[] = "0123456789abcdef";

}  // namespace

void appendEscaped(std::string& out, std::string_view name) {
  // Runs of plain bytes go in whole: most names have nothing to escape.
  size_t plainFrom = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    out.append(name.data() + plainFrom, i - plainFrom);
    const char escape[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
    out.append(escape, sizeof escape);
    plainFrom = i + 1;
  }
  out.append(name.data() + plainFrom, name.size() - plainFrom);
}

std::string escapeName(std::string_view name) {
  std::string escaped;
  appendEscaped(escaped, name);
  return escaped;
}

const char* verdictWords(Existence existence) {
  return existence == Existence::kPresent ? "exists" : "DOES NOT EXIST!";
}
