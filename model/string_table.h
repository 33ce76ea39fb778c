#ifndef DEPCHECK_MODEL_STRING_TABLE_H_
#define DEPCHECK_MODEL_STRING_TABLE_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "model/model_stream.h"
#include "model/name_spot.h"
#include "namelist/name_list.h"

namespace depcheck {

// Reads a string-table chunk from its size word on: names ended by a byte 0,
// each kept with the offset at which it starts in the string data, 0xFF bytes
// dropped from the names but counted for the offsets, and the filler up to a
// multiple of 4. A negative size reads nothing more. When the file ends inside
// the table, the names completed before the end are kept. The names go
// straight into `names` (a name already there keeps its entry); returns the
// declared size. With `spots`, each name new to `names` gets its place in
// the file there, by its slot. `firstNames`, when given, is told once, as
// soon as the table has put `firstCount` new names (or more) into `names`:
// their folders are known while the rest of the table is still to be read.
int32_t readStringTable(ModelStream& stream, NameList& names,
                        std::vector<NameSpot>* spots = nullptr,
                        const std::function<void()>& firstNames = std::function<void()>(),
                        int32_t firstCount = 0);

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_STRING_TABLE_H_
