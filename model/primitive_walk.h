#ifndef DEPCHECK_MODEL_PRIMITIVE_WALK_H_
#define DEPCHECK_MODEL_PRIMITIVE_WALK_H_

#include <cstdint>

#include "model/model_stream.h"
#include "namelist/name_list.h"

namespace depcheck {

// Walks the records of a primitive-record chunk whose declared data size is
// `size` (the chunk carries one more word before its records). Records that
// name a file by string offset give the matching bare names in `names` their
// extension: ".srb" for types 3 and 2563, ".mip" for the texture kinds of type
// 5, ".vxm" for type 14. An unknown type or kind ends the walk of the chunk and
// skips the rest of its data; the stream notes it as damage.
void walkPrimitives(ModelStream& stream, NameList& names, int32_t size);

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_PRIMITIVE_WALK_H_
