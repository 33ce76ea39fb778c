#include "model/model_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/model_writer.h"

namespace depcheck {

namespace {

using Names = std::vector<std::pair<std::string, int32_t>>;

struct ReadResult {
  Names names;
  ModelDamage damage;
  uint64_t consumed = 0;
};

ReadResult readModel(const std::string& bytes) {
  ModelStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  ReadResult result;
  const NameList list = readModelReferences(stream);
  for (int32_t i = 0; i < list.count(); ++i) {
    result.names.emplace_back(list.at(i)->name, list.at(i)->stringOffset);
  }
  result.damage = stream.damage();
  result.consumed = stream.position();
  return result;
}

// 10 bytes is no multiple of 4: the next chunk starts right after them, so rounding a data chunk's
// size up would miss its tag.
const std::string kPayload(10, '\x5A');

TEST(ModelReaderTest, SkipsDataChunksByTheirSize) {
  ModelWriter model;
  model.chunk(kTagHand, kPayload).chunk(kTagNorm, kPayload).chunk(kTagPlan, "");
  model.strings({"Hull"}).chunk(kTagXyzs, kPayload + kPayload).strings({"wheel"});
  const std::string bytes = model.bytes();
  const ReadResult result = readModel(bytes);
  EXPECT_EQ(result.names, (Names{{"hull", 0}, {"wheel", 0}}));
  EXPECT_EQ(result.damage.kind, DamageKind::kNone);
  EXPECT_EQ(result.consumed, bytes.size());
}

TEST(ModelReaderTest, HeaderCountOfZeroOrLessReadsNoChunk) {
  for (const int32_t count : {0, -1, -2000000000}) {
    const std::string bytes = ModelWriter().strings({"hull"}).chunkBytes(count).bytes();
    const ReadResult result = readModel(bytes);
    EXPECT_TRUE(result.names.empty()) << count;
    EXPECT_EQ(result.consumed, 12u) << count;
    EXPECT_EQ(result.damage.kind, DamageKind::kNone) << count;
  }
}

TEST(ModelReaderTest, TheCountStopsTheWalkBeforeLaterChunks) {
  // Only the first table is counted; the second is never read.
  ModelWriter model;
  model.strings({"a"}).chunkBytes(2 + 12);
  // `substr(12)` drops the second model's header, so its table follows the first one directly.
  const std::string bytes = model.bytes() + ModelWriter().strings({"b"}).bytes().substr(12);
  EXPECT_EQ(readModel(bytes).names, (Names{{"a", 0}}));
}

TEST(ModelReaderTest, TwoTablesFirstOccurrenceWinsAndReferencesReachBoth) {
  ModelWriter model;
  model.strings({"hull", "deck"}).strings({"Deck", "rim"});
  // Both tables number their offsets from 0: 'Deck' of the second is dropped
  // as a repeat, and offset 5 is both 'deck' of the first and 'rim'.
  model.primitives({textureRecord(0), srbRecord(5)});
  const ReadResult result = readModel(model.bytes());
  EXPECT_EQ(result.names, (Names{{"hull.mip", 0}, {"deck.srb", 5}, {"rim.srb", 5}}));
}

TEST(ModelReaderTest, ReferencesOnlyReachTablesReadBeforeThem) {
  ModelWriter model;
  // The texture record comes before any table and finds no name at offset 0; were references held
  // back until the end, `hull` would get `.mip`.
  model.primitives({textureRecord(0)}).strings({"hull"}).primitives({subModelRecord(0)});
  EXPECT_EQ(readModel(model.bytes()).names, (Names{{"hull.vxm", 0}}));
}

TEST(ModelReaderTest, UnknownChunkIsSkippedByItsSize) {
  ModelWriter model;
  // The unknown chunk's 15 bytes imitate a string table, so a reader that searched for the next
  // tag instead of skipping by size would find one inside.
  model.strings({"hull"}).chunk(0x41424344, wordBytes({kTagStrn, 0, 4}) + "bad").strings({"rim"});
  const ReadResult result = readModel(model.bytes());
  EXPECT_EQ(result.names, (Names{{"hull", 0}, {"rim", 0}}));
  EXPECT_EQ(result.damage.kind, DamageKind::kUnknownChunkTag);
  // 12 for the header, 12 for the table's chunk header, 8 for `hull` with its 0 and filler: the
  // damage points at the unknown tag.
  EXPECT_EQ(result.damage.offset, 12u + 12u + 8u);
  EXPECT_EQ(result.damage.value, 0x41424344);
}

TEST(ModelReaderTest, UnknownRecordEndsOnlyItsChunk) {
  ModelWriter model;
  model.strings({"hull", "rim", "wheel"});
  // Offset 5 is `rim`, which stays bare because the record after the unknown type 77 is skipped;
  // the next chunk still reaches `wheel` at 9.
  model.primitives({textureRecord(0), {77, 1, 2}, textureRecord(5)});
  model.primitives({subModelRecord(9)});
  const ReadResult result = readModel(model.bytes());
  EXPECT_EQ(result.names, (Names{{"hull.mip", 0}, {"rim", 5}, {"wheel.vxm", 9}}));
  EXPECT_EQ(result.damage.kind, DamageKind::kUnknownRecordType);
}

// The count drops by a primitive chunk's declared size plus 12, whatever its
// records read: here a 12-byte record in a chunk that declares 8 bytes.
TEST(ModelReaderTest, PrimitiveChunksCountByTheirDeclaredSize) {
  ModelWriter model;
  model.strings({"a"}).chunk(kTagPrim, wordBytes({0, 14, 0, 1}), 8).strings({"b"});
  // 14 for the first table and 20 for the primitives leave 1 byte: the walk
  // goes on to 'b'. Counting the 28 bytes read would have ended it.
  const std::string bytes = model.chunkBytes(14 + 20 + 1).bytes();
  const ReadResult result = readModel(bytes);
  EXPECT_EQ(result.names, (Names{{"a.vxm", 0}, {"b", 0}}));
  EXPECT_EQ(result.damage.kind, DamageKind::kRecordsPastChunk);
  EXPECT_EQ(result.consumed, bytes.size());
}

TEST(ModelReaderTest, NegativeSizeEndsTheWalkKeepingEarlierNames) {
  for (const int32_t tag : {kTagHand, kTagPrim, 0x41424344, kTagStrn}) {
    ModelWriter model;
    model.strings({"hull"}).chunk(tag, "", -4).strings({"rim"});
    // Byte 8 starts the header's third word. A count of 1000 rules out the count as what stops the
    // walk before `rim`.
    const ReadResult result = readModel(model.bytes().replace(8, 4, wordBytes({1000})));
    EXPECT_EQ(result.names, (Names{{"hull", 0}})) << std::hex << tag;
    EXPECT_EQ(result.damage.kind, DamageKind::kNegativeSize) << std::hex << tag;
    EXPECT_EQ(result.damage.offset, 12u + 20u + 8u) << std::hex << tag;
  }
}

TEST(ModelReaderTest, HugeSizesAndCountsEndAtTheEndOfTheFile) {
  for (const int32_t tag : {kTagHand, kTagStrn, kTagPrim, 0x41424344}) {
    const std::string bytes =
        wordBytes({0, 0, 0x7FFFFFFF, tag, 0, 0x7FFFFFF0, 4, 2000000000}) + std::string(60, '\x01');
    const ReadResult result = readModel(bytes);
    // The kind depends on the tag. In the primitive chunk 4 is the uncounted first word and
    // 2000000000 an unknown record type, noted before the skip meets the end.
    EXPECT_NE(result.damage.kind, DamageKind::kNone) << std::hex << tag;
    EXPECT_EQ(result.consumed, bytes.size()) << std::hex << tag;
  }
}

// Cutting a model anywhere never fails and never yields a name that is not
// complete: the names are those completed before the cut, extended by the
// references read before it.
TEST(ModelReaderTest, TruncationAtEveryLength) {
  ModelWriter model;
  model.chunk(kTagHand, kPayload).strings({"hull", "wheel"});
  model.primitives({textureRecord(0), subModelRecord(5)});
  const std::string full = model.bytes();
  // Header 12, data chunk 12 + 10, table header 12, then 11 string bytes and 1 of filler: 58.
  const size_t tableEnd = 12 + 22 + 12 + 12;
  const size_t hullComplete = 12 + 22 + 12 + 5;
  const size_t wheelComplete = hullComplete + 6;
  const size_t textureRead = tableEnd + 12 + 4 + 16;
  // 8 of the record's 12 bytes suffice: the offset is its second word, and the extension is given
  // as soon as that word is read.
  const size_t subModelRead = textureRead + 8;
  for (size_t length = 0; length <= full.size(); ++length) {
    Names expected;
    if (length >= hullComplete)
      expected.emplace_back(length >= textureRead ? "hull.mip" : "hull", 0);
    if (length >= wheelComplete) {
      expected.emplace_back(length >= subModelRead ? "wheel.vxm" : "wheel", 5);
    }
    const ReadResult result = readModel(full.substr(0, length));
    EXPECT_EQ(result.names, expected) << "cut at " << length;
    // Even a cut between two chunks is damage, as the header still counts the bytes of the later
    // ones.
    EXPECT_EQ(result.damage.kind, length == full.size() ? DamageKind::kNone : DamageKind::kCutShort)
        << "cut at " << length;
    EXPECT_EQ(result.consumed, length) << "cut at " << length;
  }
}

}  // namespace

// Where each name's text stands, read back from the file's own bytes: the
// first table that holds a name gives its place, a name an extension was
// given stands there bare, and the 0xFF bytes a name drops still count; a
// name cut short by the end of the file is no name and has no place.
TEST(ModelReaderTest, SpotsPointAtEachNameInTheFile) {
  ModelWriter model;
  model.chunk(kTagHand, kPayload).strings({"Hull.mip", "wheel"});
  model.rawStrings(std::string("hull.mip\0bo\xFFlt.mip\0rim\0", 23));
  model.primitives({subModelRecord(model.offsetOf("wheel"))});
  const std::string bytes = model.bytes() + "tail";
  ModelStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<NameSpot> spots;
  const NameList list = readModelReferences(stream, &spots);
  ASSERT_EQ(spots.size(), static_cast<size_t>(list.count()));
  const std::vector<std::pair<std::string, std::string>> expected = {{"hull.mip", "Hull.mip"},
                                                                     {"wheel.vxm", "wheel"},
                                                                     {"bolt.mip", "bo\xFFlt.mip"},
                                                                     {"rim", "rim"}};
  ASSERT_EQ(list.count(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list.at(static_cast<int32_t>(i))->name, expected[i].first);
    ASSERT_TRUE(spots[i].known) << expected[i].first;
    EXPECT_EQ(bytes.substr(spots[i].offset, spots[i].length), expected[i].second);
    EXPECT_EQ(bytes[spots[i].offset + spots[i].length], '\0');
  }
  // Without a place to put them, no spots are made.
  ModelStream again(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  EXPECT_EQ(readModelReferences(again).count(), list.count());
}

// The folders of a big table are listed while the rest is read: the first
// thousand new names or so are told at once, the rest after the table; a
// small table, and names repeated, are told once.
TEST(ModelReaderTest, TableReadTellsABigTablesFirstNamesBeforeItEnds) {
  std::vector<std::string> many;
  for (int i = 0; i < 2000; ++i) many.push_back("textures\\t" + std::to_string(i));
  ModelWriter model;
  model.strings({"a", "b"}).strings(many).strings(many).primitives({textureRecord(0)});
  const std::string bytes = model.bytes();
  ModelStream stream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::vector<std::pair<int32_t, int32_t>> told;
  std::vector<std::string> seen;
  const NameList list = readModelReferences(stream, [&](const NameList& names, int32_t from) {
    told.emplace_back(from, names.count());
    for (int32_t i = from; i < names.count(); ++i) seen.emplace_back(names.at(i)->name);
  });
  EXPECT_EQ(told, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {2, 1026}, {1026, 2002}}));
  ASSERT_EQ(seen.size(), 2002u);
  EXPECT_EQ(seen[0], "a");  // told before the record gave it its extension
  EXPECT_EQ(seen[2001], "textures\\t1999");
  EXPECT_EQ(list.at(0)->name, "a.mip");
}

}  // namespace depcheck
