#ifndef DEPCHECK_MODEL_NAME_SPOT_H_
#define DEPCHECK_MODEL_NAME_SPOT_H_

#include <cstdint>

namespace depcheck {

// Where a name's text stands in its model file: the file offset of its first
// byte in the string table that holds it, and the bytes up to the 0 that ends
// it (0xFF bytes, which the name drops, included). A name given an extension
// by a primitive record stands there without it.
struct NameSpot {
  uint64_t offset = 0;
  uint32_t length = 0;
  bool known = false;  // false for a name of no string table
};

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_NAME_SPOT_H_
