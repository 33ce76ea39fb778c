#include "report/html_text.h"

#include <array>

#include "report/json_writer.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// The character reference of a byte that means something in markup, or
// nullptr for a byte that stands for itself.
const char* referenceFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// `text` is valid UTF-8 here: only ASCII bytes need a look.
void appendValidText(std::string& out, std::string_view text) {
  size_t runStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char* reference = referenceFor(c);
    const bool control = isControl(static_cast<unsigned char>(c));
    if (reference == nullptr && !control) continue;
    out.append(text.data() + runStart, i - runStart);
    if (control) {
      appendEscaped(out, text.substr(i, 1));
    } else {
      out += reference;
    }
    runStart = i + 1;
  }
  out.append(text.data() + runStart, text.size() - runStart);
}

}  // namespace

bool htmlShowsAsItIs(std::string_view text) {
  // Printable ASCII but for the five bytes that mean something in markup.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[static_cast<size_t>(byte)] = true;
    for (const char c : {'&', '<', '>', '"', '\''}) plain[static_cast<unsigned char>(c)] = false;
    return plain;
  }();
  bool plain = true;
  for (const char c : text) plain &= kPlain[static_cast<unsigned char>(c)];
  return plain;
}

void appendHtmlText(std::string& out, std::string_view text) {
  if (htmlShowsAsItIs(text)) {
    out.append(text);
  } else if (isValidUtf8(text)) {
    appendValidText(out, text);
  } else {
    appendValidText(out, replaceInvalidUtf8(text));
  }
}

bool htmlTextAltersBytes(std::string_view text) {
  for (const char c : text) {
    if (isControl(static_cast<unsigned char>(c))) return true;
  }
  return !isValidUtf8(text);
}

}  // namespace depcheck
