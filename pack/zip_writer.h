#ifndef DEPCHECK_PACK_ZIP_WRITER_H_
#define DEPCHECK_PACK_ZIP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/copy_file.h"

struct z_stream_s;

namespace depcheck {

// Writes a zip archive front to back into a sink that never seeks back.
// Each entry is deflated, and its CRC-32 and sizes follow its data (a data
// descriptor, general purpose bit 3); the central directory comes last.
// Every name is UTF-8 and says so (bit 11). An entry holds its modification
// time twice: as DOS date and time (local time, to two seconds, clamped to
// 1980-2107) and, where it fits, exactly as seconds since 1970 in the
// extended timestamp field (0x5455). Sizes or offsets from 4 GiB on and
// 65,535 entries or more take the ZIP64 forms.
//
//   ZipWriter zip(sink);
//   zip.beginEntry("art/hull.mip", modified, size) && zip.write(data, size) &&
//       zip.endEntry() && zip.finish();
class ZipWriter {
 public:
  explicit ZipWriter(platform::WriteSink sink);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Starts an entry: `name` in UTF-8, '/' between folders; `modified` in
  // seconds since 1970; `expectedSize` the bytes it is to hold, which tells
  // whether its sizes need eight bytes.
  bool beginEntry(std::string_view name, int64_t modified, uint64_t expectedSize);
  // The entry's next bytes.
  bool write(const unsigned char* data, size_t size);
  // Ends the entry: the rest of its compressed data, its data descriptor.
  bool endEntry();
  // Writes the central directory and its end: the archive is whole.
  bool finish();

  // Why a call failed; empty when the sink refused bytes (whose writer
  // tells why).
  const std::string& error() const { return error_; }

 private:
  bool fail(const char* why);
  // Adds bytes to the archive, handing them to the sink in large pieces.
  bool emit(const void* data, size_t size);
  bool emit(const std::string& bytes) { return emit(bytes.data(), bytes.size()); }
  bool flush();
  // Deflates the input the stream holds, with `flush` as zlib takes it.
  bool deflateInput(int flush);

  platform::WriteSink sink_;
  std::unique_ptr<z_stream_s> stream_;
  std::unique_ptr<unsigned char[]> buffer_;  // deflate's output
  std::string pending_;                      // bytes not handed to the sink yet
  uint64_t offset_ = 0;                      // bytes of the archive so far
  // The central directory's records, in pieces of about kCentralPiece
  // bytes: the directory of a big archive is held once, without the spare
  // room of a string grown by doubling, and handed on piece by piece.
  std::vector<std::string> centralPieces_;
  std::string central_;  // the piece being filled
  uint64_t entries_ = 0;
  bool failed_ = false;
  std::string error_;

  // The entry being written.
  struct Entry {
    std::string name;
    uint64_t offset = 0;  // of its local header
    uint32_t dosTime = 0;
    int64_t modified = 0;
    bool zip64 = false;  // its local header says its sizes take eight bytes
    uint32_t crc = 0;
    uint64_t size = 0;
    uint64_t compressed = 0;
  };
  Entry entry_;
  bool inEntry_ = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_PACK_ZIP_WRITER_H_
