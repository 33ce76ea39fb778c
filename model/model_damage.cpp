#include "model/model_damage.h"

const char* describeDamage(DamageKind kind) {
  switch (kind) {
    case DamageKind::kNone:
      return "no damage";
    case DamageKind::kCutShort:
      return "the file is cut short";
    case DamageKind::kNegativeSize:
      return "negative size";
    case DamageKind::kUnknownChunkTag:
      return "unknown chunk tag";
    case DamageKind::kUnknownRecordType:
      return "unknown primitive record type";
    case DamageKind::kUnknownRecordKind:
      return "unknown kind of a type-5 primitive record";
    case DamageKind::kRecordsPastChunk:
      return "primitive records run past the end of their chunk";
  }
  return "damage";
}
