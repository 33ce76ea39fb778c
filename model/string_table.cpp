#include "model/string_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

int32_t readStringTable(ModelStream& stream, NameList& names, std::vector<NameSpot>* spots,
                        const std::function<void()>& firstNames, int32_t firstCount) {
  const int32_t size = readInt32(stream);
  if (stream.failed() || size < 0) return size;
  const uint64_t dataStart = stream.position();

  // The names are added a few at a time, in order (see
  // NameList::addNamesWithOffsets). Each is seen where it lies in the
  // stream's buffer, or, when it runs on past the buffer or holds 0xFF
  // bytes, cut out of it; the names seen in the buffer are added before it
  // is filled again.
  constexpr size_t kAtOnce = 32;
  std::string cut[kAtOnce];
  std::string_view seen[kAtOnce];
  int32_t offsets[kAtOnce];
  size_t waiting = 0;
  const int32_t before = names.count();
  bool told = !firstNames;
  const auto tellFirst = [&] {
    if (told || names.count() == before || names.count() - before < firstCount) return;
    told = true;
    firstNames();
  };
  int32_t start = 0;  // offset of the name being collected
  int32_t offset = 0;
  // A big table's names, as they come, tell how many more the rest of it
  // holds at that rate: the list makes room for them (but never for more
  // than 8 times the names it has taken, whatever size a damaged table
  // claims), so that its index grows a few times, not at every doubling.
  int32_t expectAt = 4096;
  const auto expectMore = [&] {
    const int32_t added = names.count() - before;
    if (added < expectAt || start <= 0) return;
    expectAt = added < (1 << 27) ? 8 * added : INT32_MAX;
    const int64_t rest = static_cast<int64_t>(size - start) * added / start;
    names.expect(static_cast<size_t>(std::min<int64_t>(rest, 8 * static_cast<int64_t>(added))));
  };
  const auto addWaiting = [&] {
    names.addNamesWithOffsets(seen, offsets, waiting);
    waiting = 0;
    tellFirst();
    expectMore();
  };
  bool cutting = false;  // the name being collected is in cut[waiting]
  while (offset < size) {
    const unsigned char* data = nullptr;
    const size_t available = stream.peek(data);
    if (available == 0) {
      addWaiting();
      return size;  // cut short: the unfinished name is dropped
    }
    const size_t run = std::min(available, static_cast<size_t>(size - offset));
    const bool clean = std::memchr(data, 0xFF, run) == nullptr;
    size_t position = 0;
    while (position < run) {
      const auto* zero =
          static_cast<const unsigned char*>(std::memchr(data + position, 0, run - position));
      const size_t end = zero == nullptr ? run : static_cast<size_t>(zero - data);
      std::string_view name;
      if (cutting || !clean || zero == nullptr) {
        if (!cutting) cut[waiting].clear();
        appendNamePart(cut[waiting], data + position, end - position);
        cutting = true;
        if (zero == nullptr) break;
        name = cut[waiting];
      } else {
        name = std::string_view(reinterpret_cast<const char*>(data) + position, end - position);
      }
      cutting = false;
      // A repeated name keeps its first entry.
      if (spots == nullptr) {
        seen[waiting] = name;
        offsets[waiting++] = start;
        if (waiting == kAtOnce) addWaiting();
      } else {
        // Where each name stands is kept as it is added: one at a time.
        const int32_t held = names.count();
        names.addNameWithOffset(name, start);
        if (names.count() > held) {
          spots->resize(static_cast<size_t>(names.count()));
          const int32_t length = offset + static_cast<int32_t>(end) - start;
          spots->back() = NameSpot{dataStart + static_cast<uint64_t>(start),
                                   static_cast<uint32_t>(length), true};
          tellFirst();
        }
      }
      start = offset + static_cast<int32_t>(end) + 1;
      position = end + 1;
    }
    // The name being cut, if any, goes on in cut[0].
    const size_t partial = waiting;
    addWaiting();
    if (cutting) std::swap(cut[0], cut[partial]);
    stream.advance(run);
    offset += static_cast<int32_t>(run);
  }
  addWaiting();
  skipBytes(stream, (4 - size % 4) % 4);
  return size;
}

}  // namespace depcheck
