/*
 * Checks that readStringTable splits string data into names with the right offsets and leaves the
 * stream just after the filler. Tables are built as a size word, the data and often a marker word,
 * then read from memory or through small file buffers that cut names in awkward places. Other
 * tests cover a negative size and data that ends early, where only names whose ending zero was
 * read may be kept.
 */
#include "model/string_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/model_writer.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

struct TableRead {
  NameList names;
  int32_t declaredSize = 0;
};

TableRead readTable(ModelStream& stream) {
  TableRead read;
  // Without spots or a firstNames callback, the names are added in batches of up to 32, so these
  // tests exercise that path and not the one that adds names singly.
  read.declaredSize = readStringTable(stream, read.names);
  return read;
}

using Names = std::vector<std::pair<std::string, int32_t>>;

// Names are compared as the list holds them, which is in lower case: "Wall" in the data is
// expected as "wall".
Names namesOf(const NameList& list) {
  Names names;
  for (int32_t i = 0; i < list.count(); ++i) {
    names.emplace_back(list.at(i)->name, list.at(i)->stringOffset);
  }
  return names;
}

struct TableCase {
  const char* label;
  std::string data;  // the string data, S = its length
  Names names;
};

TEST(StringTableTest, NamesOffsetsAndFiller) {
  // Offsets count raw bytes. In "Tex", 0xFF, "A", 0 the name has four letters but takes six bytes,
  // so "next" starts at 6. A name is added only when its zero is met, which is why "tail" is
  // dropped.
  const TableCase cases[] = {
      {"two names", std::string("wall\0roof\0", 10), {{"wall", 0}, {"roof", 5}}},
      {"0xFF dropped but counted",
       std::string("Tex\xFF"
                   "A\0next\0",
                   11),
       {{"texa", 0}, {"next", 6}}},
      {"0xFF first",
       std::string("\xFF"
                   "a\0",
                   3),
       {{"a", 0}}},
      {"repeated name keeps its first offset",
       std::string("Wall\0wall\0x\0", 12),
       {{"wall", 0}, {"x", 10}}},
      {"empty", "", {}},
      {"two zeros give an empty name", std::string("a\0\0b\0", 5), {{"a", 0}, {"", 2}, {"b", 3}}},
      {"bytes after the last zero are dropped", std::string("a\0tail", 6), {{"a", 0}}},
      {"only 0xFF bytes before the zero", std::string("\xFF\xFF\0", 3), {{"", 0}}},
  };
  for (const TableCase& c : cases) {
    // Filler up to a multiple of 4, then a marker word that must be the next read.
    const std::string filler((4 - c.data.size() % 4) % 4, '\xEE');
    // The filler is 0xEE, not 0, so filler bytes taken for data or left unread would show up in
    // the names or in the marker.
    const std::string table =
        wordBytes({static_cast<int32_t>(c.data.size())}) + c.data + filler + wordBytes({77});
    ModelStream stream(reinterpret_cast<const unsigned char*>(table.data()), table.size());
    const TableRead result = readTable(stream);
    EXPECT_EQ(namesOf(result.names), c.names) << c.label;
    EXPECT_EQ(result.declaredSize, static_cast<int32_t>(c.data.size())) << c.label;
    EXPECT_EQ(readInt32(stream), 77) << c.label << ": filler not consumed exactly";
    EXPECT_FALSE(stream.failed()) << c.label;
  }
}

// Names that straddle the stream's buffer come out whole, offsets intact.
TEST(StringTableTest, NamesAcrossBufferRefills) {
  // The 25 bytes hold names at 0, 6, 10 and 11 and an unfinished "tail" at 21; the size calls for
  // 3 bytes of filler.
  const std::string data("Hull\xFF\0rim\0\0wheel.VXM\0tail", 25);
  TempDir dir;
  dir.write("table", wordBytes({static_cast<int32_t>(data.size())}) + data + "\xEE\xEE\xEE" +
                         wordBytes({77}));
  // A buffer of 1 byte cuts every name that has any letters, while larger ones move the cuts to
  // other places, including between a name and its zero.
  for (size_t bufferSize = 1; bufferSize <= 9; ++bufferSize) {
    platform::InputFile file;
    platform::FileSystem files;
    ASSERT_TRUE(files.openFile("", dir.file("table").string(), {}, file).exists);
    ModelStream stream(file, bufferSize);
    const TableRead result = readTable(stream);
    EXPECT_EQ(namesOf(result.names), (Names{{"hull", 0}, {"rim", 6}, {"", 10}, {"wheel.vxm", 11}}))
        << "buffer of " << bufferSize;
    EXPECT_EQ(readInt32(stream), 77) << "buffer of " << bufferSize;
  }
}

// Many names, some with 0xFF bytes, read through buffers of every size up to
// a few names: the same names and offsets as read from memory at once,
// wherever the buffer ends (among the names waiting to be added, too).
TEST(StringTableTest, ManyNamesAcrossBufferRefills) {
  std::string data;
  // More than three batches of 32 names. The numbers start again after 90 names, but the run of x
  // differs by then (none for 0, six for 90), so no name repeats.
  for (int i = 0; i < 120; ++i) {
    data += "Name" + std::string(static_cast<size_t>(i % 7), 'x') + std::to_string(i % 90);
    if (i % 11 == 0) data += '\xFF';
    data += '\0';
  }
  const std::string table = wordBytes({static_cast<int32_t>(data.size())}) + data +
                            std::string((4 - data.size() % 4) % 4, '\xEE') + wordBytes({77});
  ModelStream whole(reinterpret_cast<const unsigned char*>(table.data()), table.size());
  const Names expected = namesOf(readTable(whole).names);
  // Guards the comparison below, which would prove little if the reference read itself had lost
  // most of the names.
  ASSERT_GT(expected.size(), 100u);
  TempDir dir;
  dir.write("table", table);
  // A name takes at most 14 bytes here with its 0xFF and zero, so the sizes go from less than one
  // name to several names per buffer.
  for (size_t bufferSize = 5; bufferSize <= 60; ++bufferSize) {
    platform::InputFile file;
    platform::FileSystem files;
    ASSERT_TRUE(files.openFile("", dir.file("table").string(), {}, file).exists);
    ModelStream stream(file, bufferSize);
    EXPECT_EQ(namesOf(readTable(stream).names), expected) << "buffer of " << bufferSize;
    EXPECT_EQ(readInt32(stream), 77) << "buffer of " << bufferSize;
  }
}

TEST(StringTableTest, LongNamesAreKeptWhole) {
  const std::string name(5000, 'n');
  // The declared 5001 bytes are the 5000 letters and the zero that ends them.
  const std::string table = wordBytes({5001}) + name + std::string(3, '\0');
  ModelStream stream(reinterpret_cast<const unsigned char*>(table.data()), table.size());
  const TableRead result = readTable(stream);
  ASSERT_EQ(result.names.count(), 1);
  EXPECT_EQ(result.names.at(0)->name, name);
}

TEST(StringTableTest, NegativeSizeReadsNothingMore) {
  const std::string table = wordBytes({-8, 0x61616161});
  ModelStream stream(reinterpret_cast<const unsigned char*>(table.data()), table.size());
  const TableRead result = readTable(stream);
  EXPECT_EQ(result.declaredSize, -8);
  EXPECT_EQ(result.names.count(), 0);
  // Only the size word was read; the word after it is still there.
  EXPECT_EQ(stream.position(), 4u);
}

TEST(StringTableTest, CutShortKeepsOnlyCompletedNames) {
  const std::string full = wordBytes({12}) + std::string("ab\0cdef\0gh\0\0", 12);
  for (size_t length = 0; length < full.size(); ++length) {
    // The size word keeps saying 12 while the data behind it shrinks. Below 4 bytes even the size
    // cannot be read, and no names come out.
    ModelStream stream(reinterpret_cast<const unsigned char*>(full.data()), length);
    const TableRead result = readTable(stream);
    Names expected;
    // The 4 bytes of the size word come first, then each name up to and including its zero: "ab"
    // is complete after 3 bytes of data, "cdef" after 8, "gh" after 11. At the longest cut all
    // three names are kept, yet the stream fails because the twelfth byte is absent.
    if (length >= 4 + 3) expected.emplace_back("ab", 0);
    if (length >= 4 + 8) expected.emplace_back("cdef", 3);
    if (length >= 4 + 11) expected.emplace_back("gh", 8);
    EXPECT_EQ(namesOf(result.names), expected) << "cut at " << length;
    EXPECT_TRUE(stream.failed()) << "cut at " << length;
  }
}

}  // namespace

}  // namespace depcheck
