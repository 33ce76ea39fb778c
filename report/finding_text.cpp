/*
 * Makes the sentences, escaped text and fingerprints that reports give for findings. The message
 * functions quote each name and path through appendQuoted, while appendUtf8Escaped goes through
 * text one UTF-8 sequence at a time. comparablePath brings paths to one form, and modelInCheck
 * uses it to name a model by its slot.
 */
#include "report/finding_text.h"

#include "base/ascii.h"
#include "base/sha256.h"
#include "platform/path_text.h"
#include "report/json_writer.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

void appendQuoted(std::string& out, std::string_view text) {
  out += '\'';
  appendEscaped(out, text);
  out += '\'';
}

// The length of the well-formed UTF-8 sequence at `at` of `text` that XML
// can hold, or 0.
size_t sequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Control bytes count as sequences here too; appendUtf8Escaped picks them out itself.
  if (byte(at) < 0x80) return 1;
  const int length = utf8SequenceAt(text, at);
  if (length <= 0) return 0;
  // U+FFFE and U+FFFF are no characters of XML.
  if (length == 3 && byte(at) == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE) return 0;
  return static_cast<size_t>(length);
}

void appendHexByte(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  // The high four bits give the first digit and the low four the second: 0x1F becomes \x1f.
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string missingFileMessage(std::string_view name, platform::Absence absence,
                               std::string_view path) {
  std::string message;
  appendQuoted(message, name);
  message += " is missing (";
  message += platform::describeAbsence(absence);
  message += "): looked for at ";
  appendQuoted(message, path);
  return message;
}

std::string damagedModelMessage(std::string_view path, const ModelDamage& damage) {
  std::string message;
  appendQuoted(message, path);
  message += " is damaged at byte " + std::to_string(damage.offset) + ": " + describeDamage(damage);
  return message;
}

std::string fixedFileMessage(std::string_view name, std::string_view path) {
  std::string message;
  appendQuoted(message, name);
  message += " was missing in the baseline (looked for at ";
  appendQuoted(message, path);
  message += ") and is there now";
  return message;
}

std::string unreferencedFileMessage(std::string_view path) {
  std::string message;
  appendQuoted(message, path);
  message += " is not used by any model";
  return message;
}

void appendUtf8Escaped(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    const size_t length = sequenceAt(text, at);
    // Only one byte is passed over, so reading starts afresh at the next: 'a', 0xFF, 'b' becomes
    // a\xffb, and U+FFFE becomes \xef\xbf\xbe.
    if (length == 0 || byte < 0x20 || byte == 0x7F) {
      appendHexByte(out, byte);
      ++at;
      continue;
    }
    out.append(text.substr(at, length));
    at += length;
  }
}

std::string comparablePath(std::string_view path) {
  return foldedCopy(platform::pathString(platform::joinPath("", path)));
}

std::string findingFingerprint(std::string_view kind, std::string_view first,
                               std::string_view second, std::string_view third) {
  Sha256 hash;
  // A zero byte ends each part, so that "ab", "c" and "a", "bc" hash differently. An empty part
  // still adds its zero byte, which keeps the later ones in their places. Another order or
  // separator would change every fingerprint.
  for (const std::string_view part : {kind, first, second, third}) {
    // An argument left out is a view with a null data pointer, which is not handed to the hash.
    if (!part.empty()) hash.update(part);
    hash.update(std::string_view("\0", 1));
  }
  return hash.hexDigest();
}

std::string modelInCheck(const Check& check, int32_t slot) {
  // The input goes by its leaf alone, so the folder it was given with does not change the result.
  if (slot <= 0) return comparablePath(platform::leafPart(check.input));
  return comparablePath(check.names.at(slot)->name);
}

}  // namespace depcheck
