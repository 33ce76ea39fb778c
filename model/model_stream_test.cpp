/*
 * Checks how ModelStream and its helpers readInt32 and skipBytes move through bytes, first from
 * memory and then from a file read through a small buffer. The tests compare values, positions and
 * the failure flag, and show that a failed stream stays failed and hands out zeros.
 */
#include "model/model_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "model/model_writer.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// The pointer looks into the string's own storage, so the string must outlive the stream built on
// it.
const unsigned char* bytesOf(const std::string& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

TEST(ModelStreamTest, ReadsLittleEndianTwosComplementWords) {
  const std::string bytes = wordBytes({1, -2, 0x5354524E}) + "\x44\x4E\x41\x48";
  ModelStream stream(bytesOf(bytes), bytes.size());
  EXPECT_EQ(readInt32(stream), 1);
  EXPECT_EQ(readInt32(stream), -2);
  EXPECT_EQ(readInt32(stream), 0x5354524E);
  EXPECT_EQ(readInt32(stream), 0x48414E44);  // "HAND" is stored reversed
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.position(), 16u);
}

TEST(ModelStreamTest, AShortReadFailsForGood) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06";
  ModelStream stream(bytesOf(bytes), bytes.size());
  EXPECT_EQ(readInt32(stream), 0x04030201);
  // Only 05 and 06 are left, so the word cannot be completed: both are used up, and the damage is
  // noted at 6, not at 4 where the word began.
  readInt32(stream);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.position(), 6u);
  EXPECT_EQ(stream.damage().kind, DamageKind::kCutShort);
  EXPECT_EQ(stream.damage().offset, 6u);
  EXPECT_EQ(stream.nextByte(), 0);
  EXPECT_EQ(readInt32(stream), 0);
  EXPECT_TRUE(stream.failed());
}

TEST(ModelStreamTest, SkipsWithinTheDataAndFailsPastIt) {
  const std::string bytes(10, 'x');
  ModelStream stream(bytesOf(bytes), bytes.size());
  skipBytes(stream, 0);
  skipBytes(stream, -5);
  EXPECT_EQ(stream.position(), 0u);
  skipBytes(stream, 9);
  EXPECT_EQ(stream.nextByte(), 'x');
  EXPECT_FALSE(stream.failed());
  skipBytes(stream, 2000000000);
  EXPECT_TRUE(stream.failed());
}

TEST(ModelStreamTest, ReadsAFileThroughASmallBuffer) {
  TempDir dir;
  std::string bytes;
  // The period 251 is no multiple of the 7-byte buffer, so bytes from a wrong refill would not
  // match.
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 251);
  dir.write("data.bin", bytes);
  platform::InputFile file;
  platform::FileSystem files;
  ASSERT_TRUE(files.openFile("", dir.file("data.bin").string(), {}, file).exists);
  ModelStream stream(file, 7);
  skipBytes(stream, 500);
  for (int i = 500; i < 1000; ++i) ASSERT_EQ(stream.nextByte(), i % 251) << "at byte " << i;
  EXPECT_FALSE(stream.failed());
  stream.nextByte();
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.position(), 1000u);
}

}  // namespace

}  // namespace depcheck
