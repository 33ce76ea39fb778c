#include "model/string_table.h"

#include <string>

StringTable readStringTable(ModelStream& stream) {
  StringTable table;
  table.names = std::make_unique<NameList>();
  const int32_t size = readInt32(stream);
  table.declaredSize = size;
  if (stream.failed() || size < 0) return table;

  std::string name;
  int32_t start = 0;
  for (int32_t i = 0; i < size; ++i) {
    const uint8_t byte = readByte(stream);
    if (stream.failed()) return table;
    if (byte == 0) {
      auto entry = std::make_unique<NameEntry>(name);
      entry->stringOffset = start;
      table.names->addEntry(entry);
      name.clear();
      start = i + 1;
    } else if (byte != 0xFF) {
      name += static_cast<char>(byte);
    }
  }
  skipBytes(stream, (4 - size % 4) % 4);
  return table;
}
