#include "model/model_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "model/model_writer.h"
#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace {

ModelStream streamOf(const std::string& bytes) {
  return ModelStream(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(ModelStreamTest, ReadsLittleEndianTwosComplementWords) {
  const std::string bytes = wordBytes({1, -2, 0x5354524E}) + "\x44\x4E\x41\x48";
  ModelStream stream = streamOf(bytes);
  EXPECT_EQ(readInt32(stream), 1);
  EXPECT_EQ(readInt32(stream), -2);
  EXPECT_EQ(readInt32(stream), 0x5354524E);
  EXPECT_EQ(readInt32(stream), 0x48414E44);  // "HAND" is stored reversed
  EXPECT_FALSE(stream.failed());
  EXPECT_EQ(stream.position(), 16u);
}

TEST(ModelStreamTest, AShortReadFailsForGood) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06";
  ModelStream stream = streamOf(bytes);
  EXPECT_EQ(readInt32(stream), 0x04030201);
  readInt32(stream);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.position(), 6u);
  EXPECT_EQ(readByte(stream), 0);
  EXPECT_EQ(readInt32(stream), 0);
  EXPECT_TRUE(stream.failed());
}

TEST(ModelStreamTest, SkipsWithinTheDataAndFailsPastIt) {
  const std::string bytes(10, 'x');
  ModelStream stream = streamOf(bytes);
  skipBytes(stream, 0);
  skipBytes(stream, -5);
  EXPECT_EQ(stream.position(), 0u);
  skipBytes(stream, 9);
  EXPECT_EQ(readByte(stream), 'x');
  EXPECT_FALSE(stream.failed());
  skipBytes(stream, 2000000000);
  EXPECT_TRUE(stream.failed());
}

TEST(ModelStreamTest, ReadsAFileThroughASmallBuffer) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i % 251);
  dir.write("data.bin", bytes);
  platform::InputFile file;
  ASSERT_TRUE(platform::openForReading(dir.file("data.bin").string(), file));
  std::vector<unsigned char> buffer(7);
  ModelStream stream(file, buffer);
  skipBytes(stream, 500);
  for (int i = 500; i < 1000; ++i) ASSERT_EQ(readByte(stream), i % 251) << "at byte " << i;
  EXPECT_FALSE(stream.failed());
  readByte(stream);
  EXPECT_TRUE(stream.failed());
  EXPECT_EQ(stream.position(), 1000u);
}

}  // namespace
