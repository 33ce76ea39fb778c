#ifndef DEPCHECK_MODEL_MODEL_DAMAGE_H_
#define DEPCHECK_MODEL_MODEL_DAMAGE_H_

#include <cstdint>
#include <string>

namespace depcheck {

// What was wrong with a model file, if anything: the first damage the walk
// met, with the file offset where it met it. The walk itself never fails; a
// damaged model yields the names read before the damage (or around it).
enum class DamageKind {
  kNone,
  kCutShort,         // the file ends before its chunks do
  kNegativeSize,     // a chunk or string table declares a size below 0
  kUnknownChunkTag,  // a chunk of an unknown kind; its data was skipped
  kUnknownRecordType,
  kUnknownRecordKind,  // a type-5 record of an unknown kind
  kRecordsPastChunk,   // primitive records ran past their chunk's size
  kReadFailed,         // the system could not read the file on from here
};

struct ModelDamage {
  DamageKind kind = DamageKind::kNone;
  uint64_t offset = 0;
  int32_t value = 0;  // the offending size, tag, type or kind

  void note(DamageKind what, uint64_t where, int32_t found = 0) {
    if (kind != DamageKind::kNone) return;
    kind = what;
    offset = where;
    value = found;
  }
};

// What was wrong, in words: "negative size -4".
std::string describeDamage(const ModelDamage& damage);

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_MODEL_DAMAGE_H_
