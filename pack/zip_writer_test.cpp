// The zip writer: archives read back with libarchive, both by its reader of
// the central directory and by its streaming one, which follows the local
// headers and data descriptors alone.
#include "pack/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#ifdef DEPCHECK_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace depcheck {

namespace {

// An archive written into memory.
class MemoryZip {
 public:
  MemoryZip()
      : zip([this](const unsigned char* data, size_t size) {
          bytes.append(reinterpret_cast<const char*>(data), size);
          return true;
        }) {}

  bool add(const std::string& name, int64_t modified, const std::string& data) {
    return zip.beginEntry(name, modified, data.size()) &&
           zip.write(reinterpret_cast<const unsigned char*>(data.data()), data.size()) &&
           zip.endEntry();
  }

  std::string bytes;
  ZipWriter zip;
};

TEST(ZipWriterTest, SinkThatFailsStopsTheWriter) {
  std::string written;
  int calls = 0;
  ZipWriter zip([&](const unsigned char* data, size_t size) {
    ++calls;
    if (calls > 1) return false;
    written.append(reinterpret_cast<const char*>(data), size);
    return true;
  });
  // Big enough to pass the sink more than one piece.
  const std::vector<unsigned char> noise = [] {
    std::vector<unsigned char> bytes(2 << 20);
    uint32_t state = 12345;
    for (unsigned char& byte : bytes) {
      state = state * 1103515245 + 12345;
      byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
  }();
  ASSERT_TRUE(zip.beginEntry("noise.bin", 0, noise.size()));
  EXPECT_FALSE(zip.write(noise.data(), noise.size()));
  EXPECT_EQ(zip.error(), "");  // the sink's writer says why
  EXPECT_FALSE(zip.endEntry());
  EXPECT_FALSE(zip.finish());
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(written.compare(0, 4, "PK\x03\x04"), 0);
}

TEST(ZipWriterTest, NameLongerThanAZipHoldsIsRefused) {
  MemoryZip archive;
  EXPECT_TRUE(archive.add(std::string(65535, 'x'), 0, "longest"));
  EXPECT_FALSE(archive.zip.beginEntry(std::string(65536, 'x'), 0, 0));
  EXPECT_EQ(archive.zip.error(), "its name is longer than a zip holds (65,535 bytes)");
  EXPECT_FALSE(archive.zip.finish());
}

#ifdef DEPCHECK_HAVE_LIBARCHIVE
struct ReadEntry {
  std::string name;
  int64_t modified = 0;
  uint64_t size = 0;  // bytes read
  std::string head;   // the first of them, up to 64 KiB
  bool zeros = true;  // all of them zero
};

// The entries of `bytes` as libarchive reads them, names in UTF-8: through
// the central directory, or streaming from the front.
std::vector<ReadEntry> readBack(const std::string& bytes, bool streaming) {
  const std::string locale = setlocale(LC_CTYPE, nullptr);
  EXPECT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  struct archive* archive = archive_read_new();
  if (streaming) {
    archive_read_support_format_zip_streamable(archive);
  } else {
    archive_read_support_format_zip_seekable(archive);
  }
  EXPECT_EQ(archive_read_open_memory(archive, bytes.data(), bytes.size()), ARCHIVE_OK);
  std::vector<ReadEntry> entries;
  struct archive_entry* entry = nullptr;
  int status;
  std::vector<char> buffer(1 << 20);
  const std::vector<char> zeros(buffer.size());
  while ((status = archive_read_next_header(archive, &entry)) == ARCHIVE_OK) {
    ReadEntry read;
    read.name = archive_entry_pathname(entry);
    read.modified = archive_entry_mtime(entry);
    la_ssize_t got;
    while ((got = archive_read_data(archive, buffer.data(), buffer.size())) > 0) {
      const size_t size = static_cast<size_t>(got);
      if (read.head.size() < 65536) read.head.append(buffer.data(), std::min<size_t>(size, 65536));
      read.zeros = read.zeros && std::memcmp(buffer.data(), zeros.data(), size) == 0;
      read.size += size;
    }
    EXPECT_EQ(got, 0) << read.name << ": " << archive_error_string(archive);
    entries.push_back(read);
  }
  EXPECT_EQ(status, ARCHIVE_EOF) << archive_error_string(archive);
  archive_read_free(archive);
  setlocale(LC_CTYPE, locale.c_str());
  return entries;
}

// Local time as DOS time holds it, read back as libarchive reads it.
int64_t asDosTime(int64_t modified) {
  const time_t time = static_cast<time_t>(modified);
  std::tm parts{};
  localtime_r(&time, &parts);
  parts.tm_sec -= parts.tm_sec % 2;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

TEST(ZipWriterTest, EntriesReadBackWithTheirTimes) {
  std::string big;
  for (int i = 0; big.size() < (6u << 20); ++i) big += "vertex " + std::to_string(i) + " 0.5\n";
  struct Row {
    const char* name;
    int64_t modified;
    std::string data;
    int64_t readModified;  // as a reader gets it back
  };
  const int64_t odd = 1623760497;        // 2021-06-15, an odd second
  const int64_t before1980 = 170244001;  // 1975: before what DOS time holds
  const int64_t after2038 = 2524608001;  // 2050: beyond four signed bytes
  const Row rows[] = {
      {"a.mip", odd, "hello", odd},
      {"caf\xc3\xa9/empty.mip", before1980, "", before1980},
      {"big.mip", odd + 2, big, odd + 2},
      {"late.mip", after2038, "late", asDosTime(after2038)},
  };
  MemoryZip archive;
  for (const Row& row : rows) ASSERT_TRUE(archive.add(row.name, row.modified, row.data));
  // Begun as a file over 4 GiB (its sizes in eight bytes), ended small: a
  // file that shrank while it was read.
  ASSERT_TRUE(archive.zip.beginEntry("shrunk.bin", odd, 5ull << 30));
  ASSERT_TRUE(archive.zip.write(reinterpret_cast<const unsigned char*>("shrunk"), 6));
  ASSERT_TRUE(archive.zip.endEntry());
  ASSERT_TRUE(archive.zip.finish());
  EXPECT_LT(archive.bytes.size(), big.size() / 4);  // deflated
  for (const bool streaming : {false, true}) {
    const std::vector<ReadEntry> entries = readBack(archive.bytes, streaming);
    ASSERT_EQ(entries.size(), 5u) << streaming;
    for (size_t i = 0; i < 4; ++i) {
      const Row& row = rows[i];
      EXPECT_EQ(entries[i].name, row.name) << streaming;
      EXPECT_EQ(entries[i].size, row.data.size()) << row.name << ", " << streaming;
      EXPECT_EQ(entries[i].head, row.data.substr(0, 65536)) << row.name << ", " << streaming;
      EXPECT_EQ(entries[i].modified, row.readModified) << row.name << ", " << streaming;
    }
    EXPECT_EQ(entries[4].name, "shrunk.bin");
    EXPECT_EQ(entries[4].head, "shrunk") << streaming;
  }
}

// The end record counts entries in 16 bits, 0xffff its mark that the ZIP64
// record holds the count: from 65,535 entries on, that record is there.
TEST(ZipWriterTest, Zip64EndRecordFrom65535Entries) {
  for (const size_t count : {65534u, 65535u, 65536u}) {
    MemoryZip archive;
    for (size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(archive.add("e" + std::to_string(i), 0, ""));
    }
    ASSERT_TRUE(archive.zip.finish());
    // The end record (22 bytes) follows the ZIP64 locator (20) and record (56).
    const std::string& bytes = archive.bytes;
    const bool zip64 = bytes.compare(bytes.size() - 22 - 20 - 56, 4, "PK\x06\x06") == 0;
    EXPECT_EQ(zip64, count >= 65535) << count;
    const std::vector<ReadEntry> entries = readBack(bytes, false);
    ASSERT_EQ(entries.size(), count);
    EXPECT_EQ(entries.back().name, "e" + std::to_string(count - 1));
  }
}

// An entry of more than 4 GiB: its sizes in eight bytes, in the data
// descriptor and the central directory; the entry after it is found.
TEST(ZipWriterTest, EntryOver4GiB) {
  const uint64_t size = (4ull << 30) + (1 << 20) + 3;
  MemoryZip archive;
  ASSERT_TRUE(archive.zip.beginEntry("huge.bin", 0, size));
  const std::vector<unsigned char> zeros(1 << 20);
  for (uint64_t left = size; left > 0;) {
    const size_t piece = left < zeros.size() ? static_cast<size_t>(left) : zeros.size();
    ASSERT_TRUE(archive.zip.write(zeros.data(), piece));
    left -= piece;
  }
  ASSERT_TRUE(archive.zip.endEntry());
  ASSERT_TRUE(archive.add("after.mip", 0, "after"));
  ASSERT_TRUE(archive.zip.finish());
  for (const bool streaming : {false, true}) {
    const std::vector<ReadEntry> entries = readBack(archive.bytes, streaming);
    ASSERT_EQ(entries.size(), 2u) << streaming;
    EXPECT_EQ(entries[0].name, "huge.bin");
    EXPECT_EQ(entries[0].size, size) << streaming;
    EXPECT_TRUE(entries[0].zeros) << streaming;
    EXPECT_EQ(entries[1].head, "after") << streaming;
  }
}
#endif

}  // namespace

}  // namespace depcheck
