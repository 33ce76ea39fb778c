#include "model/primitive_walk.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace depcheck {

namespace {

// A record layout, one letter per 32-bit word after the type word:
//   w  a word the tool does not interpret
//   s  the string offset of a ".srb" name
//   m  the string offset of a ".mip" name
//   v  the string offset of a ".vxm" name
//   k  the kind of a type-5 record; the kind's own layout follows
//   n  a count; the letters after it form a group read that many times
struct RecordLayout {
  int32_t id;
  const char* words;
};

constexpr RecordLayout kRecordTypes[] = {
    {3, "wwsww"},
    {2563, "wwsww"},
    {4, "nw"},
    {5, "wk"},
    {6, "ww"},
    {20, "ww"},
    {7, "www"},
    {11, "www"},
    {2069, "www"},
    {8, "wwwww"},
    {9, "wwww"},
    {10, "wwww"},
    {13, "wwwwwwww"},
    {19, "wwwwwwww"},
    {22, "wwwwwwww"},
    {14, "vw"},
    {15, "wwwwwwwwwwwwwwnwwww"},
    {16, "nw"},
    {17, "wwwnww"},
    {23, "nw"},
    {25, "wwwwwwwww"},
    {31, "wwnwww"},
    {32, "wwwnwwww"},
    {33, "wwnwwww"},
    {2075, "wnw"},
    {2076, "wnww"},
    {2077, "wnww"},
    {2078, "wnwww"},
    {2079, "wwnwww"},
    {2080, "wwnwwww"},
    {2081, "wwnwwww"},
};

// Type 5, after its first word and its kind.
constexpr RecordLayout kType5Kinds[] = {
    {1, "m"},     {4, "w"},   {5, "mw"}, {8, "www"}, {12, "wwww"},
    {13, "mwww"}, {17, "nm"}, {32, "w"}, {36, "ww"}, {44, "wwww"},
};

template <size_t N>
const RecordLayout* findLayout(const RecordLayout (&table)[N], int32_t id) {
  const RecordLayout* found =
      std::find_if(std::begin(table), std::end(table),
                   [id](const RecordLayout& layout) { return layout.id == id; });
  return found == std::end(table) ? nullptr : found;
}

const char* extensionFor(char letter) {
  switch (letter) {
    case 's':
      return ".srb";
    case 'm':
      return ".mip";
    case 'v':
      return ".vxm";
    default:
      return nullptr;
  }
}

// True when a group of words holds nothing the tool interprets, so that n
// of them can be skipped as bytes.
bool isOpaque(const char* group) {
  for (const char* letter = group; *letter != '\0'; ++letter) {
    if (*letter != 'w') return false;
  }
  return true;
}

// The extensions the records give, handed to the list a few at a time, in
// order (see NameList::assignExtensions).
struct Extensions {
  explicit Extensions(NameList& into) : names(into) {}
  void add(int32_t offset, const char* extension) {
    waiting[count++] = NameList::Extension{offset, extension};
    if (count == kAtOnce) assignWaiting();
  }
  void assignWaiting() {
    names.assignExtensions(waiting, count);
    count = 0;
  }
  static constexpr size_t kAtOnce = 32;
  NameList& names;
  NameList::Extension waiting[kAtOnce];
  size_t count = 0;
};

struct RecordReader {
  ModelStream& stream;
  Extensions& names;
  int32_t unknownKind = 0;

  // Reads the words of `words`; false when a type-5 kind is unknown. A
  // failed read is the stream's to tell.
  bool readWords(const char* words) {
    for (const char* letter = words; *letter != '\0'; ++letter) {
      const int32_t word = readInt32(stream);
      if (stream.failed()) return true;
      if (*letter == 'n') return readGroups(letter + 1, word);
      if (*letter == 'k') {
        const RecordLayout* kind = findLayout(kType5Kinds, word);
        if (kind == nullptr) {
          unknownKind = word;
          return false;
        }
        return readWords(kind->words);
      }
      if (const char* extension = extensionFor(*letter)) names.add(word, extension);
    }
    return true;
  }

  // `count` groups of `group`; none when the count is 0 or less.
  bool readGroups(const char* group, int32_t count) {
    if (count <= 0) return true;
    if (isOpaque(group)) {
      // A short file ends where the words would have run out.
      stream.skip(static_cast<uint64_t>(count) * 4 * std::char_traits<char>::length(group));
      return true;
    }
    for (int32_t i = 0; i < count && !stream.failed(); ++i) {
      if (!readWords(group)) return false;
    }
    return true;
  }
};

void walkRecords(ModelStream& stream, Extensions& names, int32_t size) {
  const uint64_t dataStart = stream.position();
  const int64_t dataSize = static_cast<int64_t>(size) + 4;
  int64_t remaining = size;
  readInt32(stream);  // not counted in the size
  uint64_t recordStart = 0;
  while (remaining > 4 && !stream.failed()) {
    recordStart = stream.position();
    const int32_t type = readInt32(stream);
    if (stream.failed()) return;
    const RecordLayout* layout = findLayout(kRecordTypes, type);
    RecordReader reader{stream, names};
    if (layout == nullptr || !reader.readWords(layout->words)) {
      if (layout == nullptr) {
        stream.noteDamage(DamageKind::kUnknownRecordType, recordStart, type);
      } else {
        stream.noteDamage(DamageKind::kUnknownRecordKind, recordStart, reader.unknownKind);
      }
      skipBytes(stream, dataSize - static_cast<int64_t>(stream.position() - dataStart));
      return;
    }
    // A record counts the bytes read for it, 4 for each word.
    remaining -= static_cast<int64_t>(stream.position() - recordStart);
  }
  if (stream.failed()) return;
  if (remaining < 0) {
    stream.noteDamage(DamageKind::kRecordsPastChunk, recordStart);
    return;
  }
  skipBytes(stream, remaining);
}

}  // namespace

void walkPrimitives(ModelStream& stream, NameList& names, int32_t size) {
  Extensions extensions(names);
  walkRecords(stream, extensions, size);
  extensions.assignWaiting();
}

}  // namespace depcheck