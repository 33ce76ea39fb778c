#include "pack/zip_writer.h"

#define ZLIB_CONST
#include <zlib.h>

#include <ctime>
#include <limits>
#include <utility>

namespace depcheck {

namespace {

constexpr size_t kBufferSize = size_t{64} * 1024;
constexpr size_t kPieceSize = size_t{256} * 1024;  // handed to the sink at once
constexpr size_t kCentralPiece = size_t{64} * 1024;
constexpr uInt kMaxInput = 1u << 30;     // zlib counts its input in 32 bits
constexpr uint32_t kMax32 = 0xffffffff;  // also the mark of a field in the ZIP64 record
constexpr uint16_t kMax16 = 0xffff;

// General purpose bits: sizes and CRC-32 follow the data (3), the name is
// UTF-8 (11).
constexpr uint16_t kFlags = 1u << 3 | 1u << 11;
constexpr uint16_t kDeflated = 8;
constexpr uint16_t kVersion = 20;       // deflate
constexpr uint16_t kVersionZip64 = 45;  // ZIP64
constexpr uint16_t kMadeOnUnix = 3 << 8;
// A regular file, rw-r--r--, as Unix extractors take the external attributes.
constexpr uint32_t kRegularFile = 0100644u << 16;

constexpr uint16_t kZip64Field = 0x0001;
constexpr uint16_t kTimestampField = 0x5455;

void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value & 0xffff));
  put16(out, static_cast<uint16_t>(value >> 16));
}

void put64(std::string& out, uint64_t value) {
  put32(out, static_cast<uint32_t>(value & kMax32));
  put32(out, static_cast<uint32_t>(value >> 32));
}

uint32_t field32(uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<uint32_t>(value); }

// DOS date (high half) and time (low half), in local time as extractors
// read it back, to two seconds; times before 1980 are 1980-01-01 00:00:00,
// times after 2107 the last the fields hold.
uint32_t dosTimeOf(int64_t modified) {
  constexpr uint32_t kFirst = (0u << 9 | 1u << 5 | 1u) << 16;
  constexpr uint32_t kLast = (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
  if (modified < 0) return kFirst;
  if (modified > int64_t{1} << 42) return kLast;
  const std::time_t time = static_cast<std::time_t>(modified);
  std::tm parts{};
#ifdef _WIN32
  if (localtime_s(&parts, &time) != 0) return kFirst;
#else
  if (localtime_r(&time, &parts) == nullptr) return kFirst;
#endif
  if (parts.tm_year < 80) return kFirst;
  if (parts.tm_year > 207) return kLast;
  const auto date =
      static_cast<uint32_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
  const auto clock =
      static_cast<uint32_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
  return date << 16 | clock;
}

// Whether the extended timestamp field holds `modified` without doubt:
// readers differ on whether its four bytes are signed.
bool fitsTimestampField(int64_t modified) {
  return modified >= 0 && modified <= std::numeric_limits<int32_t>::max();
}

void putTimestampField(std::string& extra, int64_t modified) {
  if (!fitsTimestampField(modified)) return;
  put16(extra, kTimestampField);
  put16(extra, 5);
  extra += '\x01';  // the modification time alone
  put32(extra, static_cast<uint32_t>(modified));
}

// Whether an entry of `size` bytes may need eight bytes for its sizes:
// stored blocks, deflate's worst case, add five bytes every 16 KiB.
bool mayNeedZip64(uint64_t size) { return size >= kMax32 || size + size / 2048 + 1024 >= kMax32; }

}  // namespace

ZipWriter::ZipWriter(platform::WriteSink sink)
    : sink_(std::move(sink)), stream_(new z_stream_s()), buffer_(new unsigned char[kBufferSize]) {
  // Raw deflate: the zip's headers take the place of zlib's own.
  if (deflateInit2(stream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    stream_.reset();
    fail("the compressor cannot start (out of memory)");
  }
}

ZipWriter::~ZipWriter() {
  if (stream_) deflateEnd(stream_.get());
}

bool ZipWriter::fail(const char* why) {
  failed_ = true;
  error_ = why;
  return false;
}

bool ZipWriter::emit(const void* data, size_t size) {
  pending_.append(static_cast<const char*>(data), size);
  offset_ += size;
  return pending_.size() < kPieceSize || flush();
}

bool ZipWriter::flush() {
  if (pending_.empty()) return true;
  if (!sink_(reinterpret_cast<const unsigned char*>(pending_.data()), pending_.size())) {
    failed_ = true;
    error_.clear();
    return false;
  }
  pending_.clear();
  return true;
}

bool ZipWriter::beginEntry(std::string_view name, int64_t modified, uint64_t expectedSize) {
  if (failed_) return false;
  if (inEntry_) return fail("an entry was begun before the last one ended");
  if (name.size() > kMax16) return fail("its name is longer than a zip holds (65,535 bytes)");
  entry_ = Entry();
  entry_.name = std::string(name);
  entry_.offset = offset_;
  entry_.dosTime = dosTimeOf(modified);
  entry_.modified = modified;
  entry_.zip64 = mayNeedZip64(expectedSize);
  if (deflateReset(stream_.get()) != Z_OK) return fail("the compressor failed");
  std::string extra;
  if (entry_.zip64) {
    // Both sizes, zero here: the data descriptor holds them, in eight bytes.
    put16(extra, kZip64Field);
    put16(extra, 16);
    put64(extra, 0);
    put64(extra, 0);
  }
  putTimestampField(extra, modified);
  std::string header;
  put32(header, 0x04034b50);
  put16(header, entry_.zip64 ? kVersionZip64 : kVersion);
  put16(header, kFlags);
  put16(header, kDeflated);
  put32(header, entry_.dosTime);
  put32(header, 0);  // CRC-32 and sizes: in the data descriptor
  put32(header, entry_.zip64 ? kMax32 : 0);
  put32(header, entry_.zip64 ? kMax32 : 0);
  put16(header, static_cast<uint16_t>(name.size()));
  put16(header, static_cast<uint16_t>(extra.size()));
  header += name;
  header += extra;
  inEntry_ = true;
  return emit(header);
}

bool ZipWriter::deflateInput(int flush) {
  for (;;) {
    stream_->next_out = buffer_.get();
    stream_->avail_out = kBufferSize;
    const int status = deflate(stream_.get(), flush);
    if (status == Z_STREAM_ERROR) return fail("the compressor failed");
    const size_t produced = kBufferSize - stream_->avail_out;
    entry_.compressed += produced;
    if (!emit(buffer_.get(), produced)) return false;
    // Done once deflate had room to spare, or, finishing, at the stream's end.
    if (flush == Z_FINISH ? status == Z_STREAM_END : stream_->avail_out != 0) return true;
  }
}

bool ZipWriter::write(const unsigned char* data, size_t size) {
  if (failed_) return false;
  if (!inEntry_) return fail("bytes were written outside an entry");
  while (size > 0) {
    const uInt piece = size > kMaxInput ? kMaxInput : static_cast<uInt>(size);
    entry_.crc = static_cast<uint32_t>(crc32(entry_.crc, data, piece));
    entry_.size += piece;
    stream_->next_in = data;
    stream_->avail_in = piece;
    if (!deflateInput(Z_NO_FLUSH)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

bool ZipWriter::endEntry() {
  if (failed_) return false;
  if (!inEntry_) return fail("an entry was ended that was not begun");
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  if (!deflateInput(Z_FINISH)) return false;
  inEntry_ = false;
  // Its local header gave the data descriptor four bytes a size.
  if (!entry_.zip64 && (entry_.size >= kMax32 || entry_.compressed >= kMax32)) {
    return fail("it grew to 4 GiB or more while it was read");
  }
  std::string descriptor;
  put32(descriptor, 0x08074b50);
  put32(descriptor, entry_.crc);
  if (entry_.zip64) {
    put64(descriptor, entry_.compressed);
    put64(descriptor, entry_.size);
  } else {
    put32(descriptor, static_cast<uint32_t>(entry_.compressed));
    put32(descriptor, static_cast<uint32_t>(entry_.size));
  }
  if (!emit(descriptor)) return false;

  // Its record in the central directory: a field too small for its value
  // holds the mark, and the value goes in the ZIP64 field, in this order.
  std::string zip64;
  if (entry_.size >= kMax32) put64(zip64, entry_.size);
  if (entry_.compressed >= kMax32) put64(zip64, entry_.compressed);
  if (entry_.offset >= kMax32) put64(zip64, entry_.offset);
  std::string extra;
  if (!zip64.empty()) {
    put16(extra, kZip64Field);
    put16(extra, static_cast<uint16_t>(zip64.size()));
    extra += zip64;
  }
  putTimestampField(extra, entry_.modified);
  const uint16_t version = entry_.zip64 || !zip64.empty() ? kVersionZip64 : kVersion;
  put32(central_, 0x02014b50);
  put16(central_, kMadeOnUnix | version);
  put16(central_, version);
  put16(central_, kFlags);
  put16(central_, kDeflated);
  put32(central_, entry_.dosTime);
  put32(central_, entry_.crc);
  put32(central_, field32(entry_.compressed));
  put32(central_, field32(entry_.size));
  put16(central_, static_cast<uint16_t>(entry_.name.size()));
  put16(central_, static_cast<uint16_t>(extra.size()));
  put16(central_, 0);  // comment
  put16(central_, 0);  // disk
  put16(central_, 0);  // internal attributes
  put32(central_, kRegularFile);
  put32(central_, field32(entry_.offset));
  central_ += entry_.name;
  central_ += extra;
  ++entries_;
  if (central_.size() >= kCentralPiece) {
    centralPieces_.push_back(std::move(central_));
    central_ = std::string();
    central_.reserve(kCentralPiece + 128);
  }
  return true;
}

bool ZipWriter::finish() {
  if (failed_) return false;
  if (inEntry_) return fail("the archive was finished inside an entry");
  const uint64_t start = offset_;
  for (std::string& piece : centralPieces_) {
    if (!emit(piece)) return false;
    std::string().swap(piece);
  }
  if (!emit(central_)) return false;
  std::vector<std::string>().swap(centralPieces_);
  std::string().swap(central_);
  const uint64_t size = offset_ - start;
  std::string end;
  // The end record counts entries in 16 bits, and 0xffff is its mark.
  if (entries_ >= kMax16 || start >= kMax32 || size >= kMax32) {
    const uint64_t record = offset_;
    put32(end, 0x06064b50);
    put64(end, 44);  // the bytes of the record that follow this
    put16(end, kMadeOnUnix | kVersionZip64);
    put16(end, kVersionZip64);
    put32(end, 0);  // this disk
    put32(end, 0);  // the disk where the directory starts
    put64(end, entries_);
    put64(end, entries_);
    put64(end, size);
    put64(end, start);
    // Its locator.
    put32(end, 0x07064b50);
    put32(end, 0);
    put64(end, record);
    put32(end, 1);  // disks
  }
  const uint16_t count = entries_ >= kMax16 ? kMax16 : static_cast<uint16_t>(entries_);
  put32(end, 0x06054b50);
  put16(end, 0);
  put16(end, 0);
  put16(end, count);
  put16(end, count);
  put32(end, field32(size));
  put32(end, field32(start));
  put16(end, 0);  // comment
  return emit(end) && flush();
}

}  // namespace depcheck
