#include "model/string_table.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace depcheck {

namespace {

// Appends `size` bytes of a name, without the 0xFF bytes, which belong to no
// name.
void appendNamePart(std::string& name, const unsigned char* part, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(part);
  if (std::memchr(part, 0xFF, size) == nullptr) {
    name.append(bytes, size);
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    if (part[i] != 0xFF) name += bytes[i];
  }
}

}  // namespace

int32_t readStringTable(ModelStream& stream, NameList& names, std::vector<NameSpot>* spots) {
  const int32_t size = readInt32(stream);
  if (stream.failed() || size < 0) return size;
  const uint64_t dataStart = stream.position();

  // The names are cut out of the stream's buffer a run at a time, and
  // added a few at a time, in order (see NameList::addNamesWithOffsets).
  constexpr size_t kAtOnce = 32;
  std::string cut[kAtOnce];
  int32_t offsets[kAtOnce];
  size_t waiting = 0;
  const auto addWaiting = [&] {
    names.addNamesWithOffsets(cut, offsets, waiting);
    waiting = 0;
  };
  int32_t start = 0;  // offset of the name being collected
  int32_t offset = 0;
  while (offset < size) {
    const unsigned char* data = nullptr;
    const size_t available = stream.peek(data);
    if (available == 0) {
      addWaiting();
      return size;  // cut short: the unfinished name is dropped
    }
    const size_t run = std::min(available, static_cast<size_t>(size - offset));
    size_t position = 0;
    while (position < run) {
      const auto* zero =
          static_cast<const unsigned char*>(std::memchr(data + position, 0, run - position));
      const size_t end = zero == nullptr ? run : static_cast<size_t>(zero - data);
      appendNamePart(cut[waiting], data + position, end - position);
      if (zero == nullptr) break;
      // A repeated name keeps its first entry.
      if (spots == nullptr) {
        offsets[waiting++] = start;
        if (waiting == kAtOnce) addWaiting();
      } else {
        // Where each name stands is kept as it is added: one at a time.
        const int32_t before = names.count();
        names.addNameWithOffset(cut[0], start);
        if (names.count() > before) {
          spots->resize(static_cast<size_t>(names.count()));
          const int32_t length = offset + static_cast<int32_t>(end) - start;
          spots->back() = NameSpot{dataStart + static_cast<uint64_t>(start),
                                   static_cast<uint32_t>(length), true};
        }
      }
      cut[waiting].clear();
      start = offset + static_cast<int32_t>(end) + 1;
      position = end + 1;
    }
    stream.advance(run);
    offset += static_cast<int32_t>(run);
  }
  addWaiting();
  skipBytes(stream, (4 - size % 4) % 4);
  return size;
}

}  // namespace depcheck
