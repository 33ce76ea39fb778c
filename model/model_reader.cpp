#include "model/model_reader.h"

#include "model/primitive_walk.h"
#include "model/string_table.h"

namespace depcheck {

namespace {

bool isSkippedChunk(int32_t tag) {
  return tag == kTagHand || tag == kTagNorm || tag == kTagPlan || tag == kTagXyzs;
}

// Reads one chunk after its tag and second word; returns its declared size,
// or -1 when the walk of the file must end.
int64_t readChunk(ModelStream& stream, int32_t tag, uint64_t chunkStart, NameList& result,
                  const std::function<void(const NameList&, int32_t)>& tableRead,
                  std::vector<NameSpot>* spots) {
  const uint64_t sizeOffset = stream.position();
  if (tag == kTagStrn) {
    // Straight into the result: first occurrence wins across tables as within one.
    // The first thousand names or so are told at once (a big table's
    // folders are then listed while the rest is read), the rest after the
    // table.
    struct Told {
      NameList& names;
      const std::function<void(const NameList&, int32_t)>& tableRead;
      int32_t count;
      void tell() {
        const int32_t from = count;
        count = names.count();
        tableRead(names, from);
      }
    } told{result, tableRead, result.count()};
    // One reference held: no allocation a table.
    std::function<void()> firstNames;
    if (tableRead) firstNames = [&told] { told.tell(); };
    constexpr int32_t kFirstNames = 1024;
    const int32_t size = readStringTable(stream, result, spots, firstNames, kFirstNames);
    if (tableRead && result.count() > told.count) told.tell();
    if (size < 0 && !stream.failed()) {
      stream.noteDamage(DamageKind::kNegativeSize, sizeOffset, size);
      return -1;
    }
    return size;
  }
  const int32_t size = readInt32(stream);
  if (stream.failed()) return -1;
  if (size < 0) {
    stream.noteDamage(DamageKind::kNegativeSize, sizeOffset, size);
    return -1;
  }
  if (tag == kTagPrim) {
    walkPrimitives(stream, result, size);
  } else {
    if (!isSkippedChunk(tag)) stream.noteDamage(DamageKind::kUnknownChunkTag, chunkStart, tag);
    skipBytes(stream, size);
  }
  return size;
}

}  // namespace

NameList readModelReferences(ModelStream& stream, std::vector<NameSpot>* spots) {
  return readModelReferences(stream, std::function<void(const NameList&, int32_t)>(), spots);
}

NameList readModelReferences(
    ModelStream& stream, const std::function<void(const NameList& names, int32_t from)>& tableRead,
    std::vector<NameSpot>* spots) {
  NameList result;
  readInt32(stream);
  readInt32(stream);
  // 64 bits: a chunk size near 2^31 must not wrap the count around.
  int64_t remaining = readInt32(stream);
  while (remaining > 0 && !stream.failed()) {
    const uint64_t chunkStart = stream.position();
    const int32_t tag = readInt32(stream);
    readInt32(stream);
    if (stream.failed()) break;
    const int64_t size = readChunk(stream, tag, chunkStart, result, tableRead, spots);
    if (size < 0) break;
    remaining -= size + 12;
  }
  if (spots != nullptr) spots->resize(static_cast<size_t>(result.count()));
  return result;
}

}  // namespace depcheck
