/*
 * Turns the damage a stream has kept into one phrase for a message. The kind picks the wording,
 * and the value is worked in where it says more. The offset is left to the caller.
 */
#include "model/model_damage.h"

#include <cstdio>

namespace depcheck {

namespace {

// A chunk tag as its four letters when they are printable, else in hex.
std::string describeTag(int32_t tag) {
  // Unsigned, so a negative tag shifts and prints by its bits: -1 gives 0xFFFFFFFF.
  const auto value = static_cast<uint32_t>(tag);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value));
  const std::string hex = digits;
  std::string letters;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const auto letter = static_cast<char>((value >> shift) & 0xFF);
    // One unprintable byte drops the letters altogether: 0x41424344 gives 'ABCD' (0x41424344), but
    // 5 just 0x00000005.
    if (letter < 0x20 || letter > 0x7E) return "0x" + hex;
    letters += letter;
  }
  return "'" + letters + "' (0x" + hex + ")";
}

}  // namespace

std::string describeDamage(const ModelDamage& damage) {
  const std::string value = std::to_string(damage.value);
  switch (damage.kind) {
    case DamageKind::kNone:
      return "no damage";
    case DamageKind::kCutShort:
      return "the file is cut short";
    case DamageKind::kNegativeSize:
      return "negative size " + value;
    case DamageKind::kUnknownChunkTag:
      return "unknown chunk tag " + describeTag(damage.value) + ", skipped";
    case DamageKind::kUnknownRecordType:
      return "unknown primitive record type " + value + ", rest of the chunk skipped";
    case DamageKind::kUnknownRecordKind:
      return "unknown kind " + value + " of a type-5 primitive record, rest of the chunk skipped";
    case DamageKind::kRecordsPastChunk:
      return "primitive records run past the end of their chunk";
    case DamageKind::kReadFailed:
      return "reading the file failed";
  }
  // Each enumerator returned above, so only a value outside the enum gets here.
  return "damaged";
}

}  // namespace depcheck
