/*
 * Checks that walkPrimitives consumes exactly the bytes of a chunk and gives extensions only to
 * the names its records refer to. The tests build records as lists of words, run them through
 * walk() or a stream of their own over a list of bare names, then compare the names, the bytes
 * consumed and the damage noted. Because a wrong record length would shift the records that
 * follow, most checks look at what comes after a record as well as at the record itself.
 */
#include "model/primitive_walk.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/model_writer.h"

namespace depcheck {

namespace {

// Word values: plain words hold 7, which is also the string offset of a bare
// name that no record may touch; references point at r1..r3.
constexpr int32_t W = 7;
constexpr int32_t R1 = 100;
constexpr int32_t R2 = 200;
constexpr int32_t R3 = 300;
// Reading this value right after a walk shows that the walk stopped on the exact byte where the
// chunk ends.
constexpr int32_t kMarker = 0x4D41524B;

using Words = std::vector<int32_t>;

// Joins the parts in order, so a case can spell out its type and count and leave the rest to
// plain(): {{4, 2}, plain(2)} gives 4, 2, 7, 7.
Words record(std::initializer_list<Words> parts) {
  Words words;
  for (const Words& part : parts) words.insert(words.end(), part.begin(), part.end());
  return words;
}

Words plain(int count) { return Words(static_cast<size_t>(count), W); }

// The names carry no extension, so a reference can still give them one. The offsets are only keys
// for the lookup and need not fit the lengths of the names.
NameList bareNames() {
  NameList names;
  names.addNameWithOffset("plain", W);
  names.addNameWithOffset("r1", R1);
  names.addNameWithOffset("r2", R2);
  names.addNameWithOffset("r3", R3);
  return names;
}

std::vector<std::string> namesOf(const NameList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.count(); ++i) names.emplace_back(list.at(i)->name);
  return names;
}

// Walks a chunk of `records` whose declared size is `size`, followed by a
// marker word; returns the bytes the walk consumed.
uint64_t walk(NameList& names, const std::vector<Words>& records, int32_t size,
              ModelDamage* damage = nullptr, bool* markerNext = nullptr) {
  // The first word of the chunk is not part of its declared size, so a walk that ends properly
  // consumes size + 4 bytes.
  std::string bytes = wordBytes({0});
  for (const Words& words : records) bytes += wordBytes(words);
  bytes += wordBytes({kMarker});
  ModelStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  walkPrimitives(stream, names, size);
  if (damage != nullptr) *damage = stream.damage();
  // Damage and position are taken before the marker is read, since that read moves the stream and
  // could itself fail.
  const uint64_t consumed = stream.position();
  if (markerNext != nullptr) *markerNext = readInt32(stream) == kMarker;
  return consumed;
}

struct RecordCase {
  const char* label;
  Words words;                     // the record, type word first; counts are 2 unless said
  std::vector<std::string> names;  // plain, r1, r2, r3 after the walk
};

TEST(PrimitiveWalkTest, EveryRecordTypeAndKind) {
  const std::vector<std::string> untouched = {"plain", "r1", "r2", "r3"};
  const std::vector<std::string> srb = {"plain", "r1.srb", "r2", "r3"};
  const std::vector<std::string> mip = {"plain", "r1.mip", "r2", "r3"};
  // Each case has to match the layout of its type in primitive_walk.cpp. Type 17, for instance, is
  // three words, a count and groups of two words, so a count of 2 is followed by four plain words.
  // A layout that took a plain word for a reference would look up offset 7 and change "plain".
  const RecordCase cases[] = {
      {"type 3", {3, W, W, R1, W, W}, srb},
      {"type 2563", {2563, W, W, R1, W, W}, srb},
      {"type 4", record({{4, 2}, plain(2)}), untouched},
      {"type 5 kind 1", {5, W, 1, R1}, mip},
      {"type 5 kind 4", {5, W, 4, W}, untouched},
      {"type 5 kind 5", {5, W, 5, R1, W}, mip},
      {"type 5 kind 8", record({{5, W, 8}, plain(3)}), untouched},
      {"type 5 kind 12", record({{5, W, 12}, plain(4)}), untouched},
      {"type 5 kind 13", {5, W, 13, R1, W, W, W}, mip},
      {"type 5 kind 17, n = 3", {5, W, 17, 3, R1, R2, R3}, {"plain", "r1.mip", "r2.mip", "r3.mip"}},
      {"type 5 kind 32", {5, W, 32, W}, untouched},
      {"type 5 kind 36", {5, W, 36, W, W}, untouched},
      {"type 5 kind 44", record({{5, W, 44}, plain(4)}), untouched},
      {"type 6", {6, W, W}, untouched},
      {"type 20", {20, W, W}, untouched},
      {"type 7", {7, W, W, W}, untouched},
      {"type 11", {11, W, W, W}, untouched},
      {"type 2069", {2069, W, W, W}, untouched},
      {"type 8", record({{8}, plain(5)}), untouched},
      {"type 9", record({{9}, plain(4)}), untouched},
      {"type 10", record({{10}, plain(4)}), untouched},
      {"type 13", record({{13}, plain(8)}), untouched},
      {"type 19", record({{19}, plain(8)}), untouched},
      {"type 22", record({{22}, plain(8)}), untouched},
      {"type 14", {14, R1, W}, {"plain", "r1.vxm", "r2", "r3"}},
      {"type 15", record({{15}, plain(14), {2}, plain(8)}), untouched},
      {"type 16", record({{16, 2}, plain(2)}), untouched},
      {"type 17", record({{17}, plain(3), {2}, plain(4)}), untouched},
      {"type 23", record({{23, 2}, plain(2)}), untouched},
      {"type 25", record({{25}, plain(9)}), untouched},
      {"type 31", record({{31}, plain(2), {2}, plain(6)}), untouched},
      {"type 31, n = 0", {31, W, W, 0}, untouched},
      {"type 32", record({{32}, plain(3), {2}, plain(8)}), untouched},
      {"type 33", record({{33}, plain(2), {2}, plain(8)}), untouched},
      {"type 2075", record({{2075, W, 2}, plain(2)}), untouched},
      {"type 2076", record({{2076, W, 2}, plain(4)}), untouched},
      {"type 2077", record({{2077, W, 2}, plain(4)}), untouched},
      {"type 2078", record({{2078, W, 2}, plain(6)}), untouched},
      {"type 2079", record({{2079}, plain(2), {2}, plain(6)}), untouched},
      {"type 2080", record({{2080}, plain(2), {2}, plain(8)}), untouched},
      {"type 2081", record({{2081}, plain(2), {2}, plain(8)}), untouched},
  };
  for (const RecordCase& c : cases) {
    const auto length = static_cast<int32_t>(c.words.size() * 4);
    // Twice in one chunk: the second record starts where the first one's
    // length says, and the chunk ends exactly after both.
    NameList names = bareNames();
    ModelDamage damage;
    bool markerNext = false;
    // For type 3 a record is 24 bytes, so the declared size is 48 and the walk must consume 52.
    // The second copy refers to names that already have their extension, which leaves them as they
    // are.
    const uint64_t consumed = walk(names, {c.words, c.words}, 2 * length, &damage, &markerNext);
    EXPECT_EQ(namesOf(names), c.names) << c.label;
    EXPECT_EQ(consumed, 4u + 2u * static_cast<uint64_t>(length)) << c.label;
    EXPECT_TRUE(markerNext) << c.label;
    EXPECT_EQ(damage.kind, DamageKind::kNone) << c.label;
  }
}

TEST(PrimitiveWalkTest, SmallChunks) {
  struct Case {
    const char* label;
    std::vector<Words> records;
    int32_t size;
    uint64_t consumed;
  };
  // The walk reads another record only while more than 4 bytes remain. With size 16, the 12-byte
  // record leaves 4, which are skipped, for 4 + 12 + 4 = 20 consumed. With size 12, the 24-byte
  // record brings the remainder to -12, so nothing is skipped and 28 bytes are consumed.
  const Case cases[] = {
      {"size 0 reads only the first word", {}, 0, 4},
      {"size 4 reads no record and skips 4 bytes", {{0x41414141}}, 4, 8},
      {"records filling size - 4 leave 4 bytes to skip", {{6, W, W}, {0x41414141}}, 16, 20},
      {"records that run past the size skip nothing more", {{8, W, W, W, W, W}}, 12, 28},
      {"a negative count reads no group", {{4, -5}, {6, W, W}}, 20, 24},
  };
  for (const Case& c : cases) {
    NameList names = bareNames();
    bool markerNext = false;
    EXPECT_EQ(walk(names, c.records, c.size, nullptr, &markerNext), c.consumed) << c.label;
    EXPECT_TRUE(markerNext) << c.label;
  }
}

TEST(PrimitiveWalkTest, ReferencesThatMatchNoBareNameChangeNothing) {
  NameList names;
  names.addNameWithOffset("hull.tga", 0);
  names.addNameWithOffset("wheel", 6);
  // Offset 0 belongs to a name that already has an extension, and 99 to no name at all. The last
  // two records both refer to offset 6; their extensions are handed over in record order, so type
  // 3 comes before type 14.
  walk(names, {{5, W, 1, 0}, {14, 99, W}, {3, W, W, 6, W, W}, {14, 6, W}}, 12 + 24 + 16 + 12);
  // 'wheel' took the first extension that named it, and kept it.
  EXPECT_EQ(namesOf(names), (std::vector<std::string>{"hull.tga", "wheel.srb"}));
}

TEST(PrimitiveWalkTest, UnknownTypeOrKindSkipsTheRestOfTheChunk) {
  struct Case {
    const char* label;
    Words unknown;
    DamageKind kind;
    int32_t value;
  };
  const Case cases[] = {
      {"unknown type", {99, W, W}, DamageKind::kUnknownRecordType, 99},
      {"unknown type-5 kind", {5, W, 2, W}, DamageKind::kUnknownRecordKind, 2},
  };
  for (const Case& c : cases) {
    NameList names = bareNames();
    ModelDamage damage;
    bool markerNext = false;
    // The unknown record stands between two good ones: the first must still take effect, while the
    // last is skipped unread and leaves r2 bare.
    const std::vector<Words> records = {{14, R1, W}, c.unknown, {14, R2, W}};
    // The two type-14 records take 12 bytes each. An unknown type makes the size 36 and the bytes
    // consumed 40; the unknown kind has one word more, which gives 40 and 44.
    const int32_t size = 12 + static_cast<int32_t>(c.unknown.size()) * 4 + 12;
    EXPECT_EQ(walk(names, records, size, &damage, &markerNext), 4u + static_cast<uint64_t>(size))
        << c.label;
    EXPECT_TRUE(markerNext) << c.label;
    EXPECT_EQ(namesOf(names), (std::vector<std::string>{"plain", "r1.vxm", "r2", "r3"})) << c.label;
    EXPECT_EQ(damage.kind, c.kind) << c.label;
    // The damage points at the start of the unknown record, after the first word (4 bytes) and the
    // first record (12), even when it is the kind, two words further on, that is unknown.
    EXPECT_EQ(damage.offset, 16u) << c.label;
    EXPECT_EQ(damage.value, c.value) << c.label;
  }
}

TEST(PrimitiveWalkTest, HugeCountsEndAtTheEndOfTheData) {
  // The first and third cases skip opaque groups in one step, with a byte count that needs 64
  // bits: 2000000000 words are 8000000000 bytes. The second reads its groups one by one and must
  // stop when the stream fails, not after two billion rounds. The last runs out of data among the
  // plain words before its count.
  for (const Words& words : {Words{4, 2000000000}, Words{5, W, 17, 2000000000, R1},
                             Words{32, W, W, W, 2000000000}, Words{15, 0x7FFFFFFF}}) {
    NameList names = bareNames();
    const std::string bytes = wordBytes({0}) + wordBytes(words);
    ModelStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The declared size is far larger than the data, so it is the end of the data that stops the
    // walk.
    walkPrimitives(stream, names, 0x7FFFFFF0);
    EXPECT_TRUE(stream.failed()) << "type " << words[0];
  }
}

}  // namespace

namespace {

// Long counted groups of words the tool does not interpret are skipped as
// bytes; a file cut anywhere inside them still ends the walk at its end, and
// a reference after them still counts.
TEST(PrimitiveWalkTest, OpaqueGroupsCutAnywhere) {
  // Type 31 has groups of three words, so a count of 300 covers the 900 words added next.
  Words records = {31, W, W, 300};
  records.insert(records.end(), 900, 7);
  const Words tail = {5, W, 1, R1};
  records.insert(records.end(), tail.begin(), tail.end());
  const std::string full = wordBytes({0}) + wordBytes(records);
  // Steps of 3 cut the 4-byte words at every alignment. The full length is 909 words, or 3636
  // bytes, a multiple of 3, so the last round reads the uncut data; a change to the records must
  // keep that true, or the case where the reference counts is never reached.
  for (size_t length = 0; length <= full.size(); length += 3) {
    NameList names = bareNames();
    ModelStream stream(reinterpret_cast<const unsigned char*>(full.data()), length);
    // The declared size stays that of the full chunk, whatever the cut, so each shorter length has
    // to end in a failed read or skip.
    walkPrimitives(stream, names, static_cast<int32_t>(full.size() - 4));
    EXPECT_EQ(stream.position(), length) << length;
    EXPECT_EQ(stream.failed(), length < full.size()) << length;
    EXPECT_EQ(names.contains("r1.mip"), length == full.size()) << length;
  }
}

}  // namespace

}  // namespace depcheck
