#include "report/json_writer.h"

#include <cstring>
#include <string>

namespace depcheck {

namespace {

const char kHexDigits[] = "0123456789abcdef";
const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The escape of an ASCII byte, or nullptr when it is written as it is.
// Control bytes without a short form are written as \u00xx.
const char* shortEscape(unsigned char byte) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      return nullptr;
  }
}

// For each byte: whether it is written as it is (printable ASCII, not '"'
// or '\\').
struct PlainBytes {
  bool plain[256];
  constexpr PlainBytes() : plain() {
    for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
  }
};
constexpr PlainBytes kPlainBytes;

bool passesThrough(unsigned char byte) { return kPlainBytes.plain[byte]; }

// How many bytes at the start of `text` pass through unchanged.
size_t plainPrefix(std::string_view text) {
  size_t i = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  while (i < text.size() && kPlainBytes.plain[bytes[i]]) ++i;
  return i;
}

bool allPlain(std::string_view text) { return plainPrefix(text) == text.size(); }

// Two blanks a level, after a line break (and a comma): what starts an
// element, in one append up to this depth.
constexpr size_t kIndentedDepths = 32;
const std::string& elementStarts() {
  static const std::string starts = ",\n" + std::string(2 * kIndentedDepths, ' ');
  return starts;
}

void appendEscape(std::string& out, unsigned char byte) {
  if (const char* escape = shortEscape(byte)) {
    out.append(escape, 2);
    return;
  }
  const char unicode[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
  out.append(unicode, sizeof unicode);
}

}  // namespace

int utf8SequenceAt(std::string_view text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int continuations;
  // The second byte's range is narrower for some leads: it is what rules
  // out overlong forms (E0, F0), surrogates (ED) and code points above
  // U+10FFFF (F4).
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return -1;  // a continuation byte, C0, C1 (always overlong) or F5 to FF
  }
  for (int k = 1; k <= continuations; ++k) {
    if (i + k >= text.size()) return -k;
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (byte < low || byte > high) return -k;
    low = 0x80;
    high = 0xBF;
  }
  return continuations + 1;
}

void appendJsonEscaped(std::string& out, std::string_view text) {
  // Bytes that pass through unchanged are appended in runs; most texts are
  // one run.
  size_t i = plainPrefix(text);
  if (i == text.size()) {
    out.append(text.data(), text.size());
    return;
  }
  size_t runStart = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (passesThrough(byte)) {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      const int length = utf8SequenceAt(text, i);
      if (length > 0) {
        i += static_cast<size_t>(length);
        continue;
      }
      out.append(text.data() + runStart, i - runStart);
      out.append(kReplacement, 3);
      i += static_cast<size_t>(-length);
    } else {
      out.append(text.data() + runStart, i - runStart);
      appendEscape(out, byte);
      ++i;
    }
    runStart = i;
  }
  out.append(text.data() + runStart, i - runStart);
}

bool isValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const int length = utf8SequenceAt(text, i);
    if (length < 0) return false;
    i += static_cast<size_t>(length);
  }
  return true;
}

std::string replaceInvalidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      valid += text[i++];
      continue;
    }
    const int length = utf8SequenceAt(text, i);
    if (length > 0) {
      valid.append(text.data() + i, static_cast<size_t>(length));
      i += static_cast<size_t>(length);
    } else {
      valid.append(kReplacement, 3);
      i += static_cast<size_t>(-length);
    }
  }
  return valid;
}

void JsonWriter::newElement() {
  const size_t indent = 2 * static_cast<size_t>(depth_);
  // ",\n" and the indentation, or "\n" and it for a first element.
  const size_t skip = empty_ ? 1 : 0;
  empty_ = false;
  if (indent <= 2 * kIndentedDepths) {
    out_.append(elementStarts().data() + skip, 2 - skip + indent);
    return;
  }
  if (skip == 0) out_ += ',';
  out_ += '\n';
  out_.append(indent, ' ');
}

void JsonWriter::beginValue() {
  if (afterKey_) {
    afterKey_ = false;
  } else if (depth_ > 0) {
    newElement();
  }
}

void JsonWriter::open(char bracket) {
  beginValue();
  out_ += bracket;
  ++depth_;
  empty_ = true;
}

void JsonWriter::close(char bracket) {
  --depth_;
  if (!empty_) {
    out_ += '\n';
    out_.append(2 * static_cast<size_t>(depth_), ' ');
  }
  out_ += bracket;
  // The container just closed is an element of the one around it.
  empty_ = false;
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(std::string_view text) {
  // A key of the document's own is short and plain: the line start, the
  // quoted key and ": " go in one append.
  constexpr size_t kShortKey = 64;
  const size_t indent = 2 * static_cast<size_t>(depth_);
  if (indent <= 2 * kIndentedDepths && text.size() <= kShortKey && allPlain(text)) {
    char line[2 + 2 * kIndentedDepths + kShortKey + 4];
    const size_t skip = empty_ ? 1 : 0;
    empty_ = false;
    size_t length = 2 - skip + indent;
    std::memcpy(line, elementStarts().data() + skip, length);
    line[length++] = '"';
    std::memcpy(line + length, text.data(), text.size());
    length += text.size();
    line[length++] = '"';
    line[length++] = ':';
    line[length++] = ' ';
    out_.append(line, length);
    afterKey_ = true;
    return;
  }
  newElement();
  out_ += '"';
  appendJsonEscaped(out_, text);
  out_.append("\": ", 3);
  afterKey_ = true;
}

void JsonWriter::string(std::string_view text) {
  beginValue();
  if (allPlain(text)) {
    // The quotes and the text in one step.
    const size_t at = out_.size();
    out_.resize(at + text.size() + 2);
    char* quoted = &out_[at];
    quoted[0] = '"';
    std::memcpy(quoted + 1, text.data(), text.size());
    quoted[text.size() + 1] = '"';
    return;
  }
  out_ += '"';
  appendJsonEscaped(out_, text);
  out_ += '"';
}

void JsonWriter::hexString(std::string_view text) {
  beginValue();
  out_ += '"';
  appendHexBytes(out_, text);
  out_ += '"';
}

void JsonWriter::number(int64_t value) {
  beginValue();
  // Digits are produced from the end; the magnitude is taken unsigned so
  // that the most negative value has one too.
  char digits[20];
  char* end = digits + sizeof digits;
  char* first = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out_ += '-';
  out_.append(first, static_cast<size_t>(end - first));
}

namespace {

// For each byte: whether it is printable ASCII (DEL included).
struct AsciiBytes {
  bool ascii[256];
  constexpr AsciiBytes() : ascii() {
    for (int byte = 0x20; byte < 0x80; ++byte) ascii[byte] = true;
  }
};
constexpr AsciiBytes kAsciiBytes;

bool needsBackslash(char c) { return c == '"' || c == '\\'; }

}  // namespace

bool JsonWriter::isAscii(std::string_view text) {
  for (const char c : text) {
    if (!kAsciiBytes.ascii[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

void JsonWriter::flatObject(const Member* members, size_t count) {
  const size_t indent = 2 * static_cast<size_t>(depth_);
  const size_t inner = indent + 2;
  // The object's start as beginValue() makes it: nothing after a key or for
  // the document itself, otherwise the start of a new element.
  const size_t lead = afterKey_ || depth_ == 0 ? 0 : (empty_ ? 1 : 2) + indent;
  size_t size = lead + 1 + (count > 0 ? 1 + indent : 0) + 1;
  for (size_t i = 0; i < count; ++i) {
    size += (i == 0 ? 1 : 2) + inner + members[i].key.size() + 4 + members[i].text.size();
    if (!members[i].quoted) continue;
    size += 2;
    for (const char c : members[i].text) size += needsBackslash(c) ? 1 : 0;
  }
  const size_t at = out_.size();
  out_.resize(at + size);
  char* put = &out_[at];
  const auto lineStart = [&](bool first, size_t blanks) {
    if (!first) *put++ = ',';
    *put++ = '\n';
    std::memset(put, ' ', blanks);
    put += blanks;
  };
  const auto copy = [&](std::string_view text) {
    std::memcpy(put, text.data(), text.size());
    put += text.size();
  };
  const auto copyEscaped = [&](std::string_view text) {
    for (const char c : text) {
      if (needsBackslash(c)) *put++ = '\\';
      *put++ = c;
    }
  };
  if (lead > 0) lineStart(empty_, indent);
  *put++ = '{';
  for (size_t i = 0; i < count; ++i) {
    const Member& member = members[i];
    lineStart(i == 0, inner);
    *put++ = '"';
    copy(member.key);
    *put++ = '"';
    *put++ = ':';
    *put++ = ' ';
    if (member.quoted) {
      *put++ = '"';
      copyEscaped(member.text);
      *put++ = '"';
    } else {
      copy(member.text);
    }
  }
  if (count > 0) lineStart(true, indent);
  *put++ = '}';
  afterKey_ = false;
  empty_ = false;
}

void JsonWriter::boolean(bool value) {
  beginValue();
  if (value) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
}

void JsonWriter::null() {
  beginValue();
  out_.append("null", 4);
}

}  // namespace depcheck
