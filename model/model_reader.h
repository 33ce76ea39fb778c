#ifndef DEPCHECK_MODEL_MODEL_READER_H_
#define DEPCHECK_MODEL_MODEL_READER_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "model/model_stream.h"
#include "model/name_spot.h"
#include "namelist/name_list.h"

namespace depcheck {

// Chunk tags: four letters packed most significant letter first, so that the
// letters stand reversed in the file.
constexpr int32_t kTagHand = 0x48414E44;
constexpr int32_t kTagNorm = 0x4E4F524D;
constexpr int32_t kTagPlan = 0x504C414E;
constexpr int32_t kTagXyzs = 0x58595A53;
constexpr int32_t kTagStrn = 0x5354524E;
constexpr int32_t kTagPrim = 0x5052494D;

// Reads a model file from its first byte: a 12-byte header whose third word
// counts the bytes of the chunks that follow, then tagged chunks. Returns
// every name of the file's string tables, each once, with the extensions its
// primitive records give them. A damaged file yields the names read before
// the damage, and the stream's `damage()` says what and where. With `spots`,
// also where each name's text stands, by its slot in the list returned (the
// first table that holds it).
NameList readModelReferences(ModelStream& stream, std::vector<NameSpot>* spots = nullptr);
// The same, telling `tableRead` the slots each string table added (from
// `from` to the list's end), whose folders are then known, while the rest of
// the file is still to be read: once as soon as a big table's first thousand
// new names or so are in, then after the table for the rest.
NameList readModelReferences(
    ModelStream& stream, const std::function<void(const NameList& names, int32_t from)>& tableRead,
    std::vector<NameSpot>* spots = nullptr);

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_MODEL_READER_H_
