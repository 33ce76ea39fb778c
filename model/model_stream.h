#ifndef DEPCHECK_MODEL_MODEL_STREAM_H_
#define DEPCHECK_MODEL_MODEL_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
class InputFile;
}

// A model file read strictly forward through a buffer, from an open file or
// from bytes in memory. A read that comes up short marks the stream failed;
// the failure is sticky: every later read yields zeros and consumes nothing,
// so a reader can walk on and check `failed()` where it matters.
class ModelStream {
 public:
  // Reads `file` through `buffer`, which must not be empty and is reused as is.
  ModelStream(platform::InputFile& file, std::vector<unsigned char>& buffer);
  ModelStream(const unsigned char* data, size_t size);

  bool failed() const { return failed_; }
  // Bytes consumed so far: the file offset of the next byte.
  uint64_t position() const { return consumedBefore_ + static_cast<uint64_t>(next_ - start_); }

  unsigned char nextByte() {
    if (next_ == end_ && !refill()) return 0;
    return *next_++;
  }
  // The next 4 bytes as a little-endian word; 0 when they are not all there.
  uint32_t nextWord() {
    if (end_ - next_ >= 4) {
      const uint32_t word = static_cast<uint32_t>(next_[0]) | static_cast<uint32_t>(next_[1]) << 8 |
                            static_cast<uint32_t>(next_[2]) << 16 |
                            static_cast<uint32_t>(next_[3]) << 24;
      next_ += 4;
      return word;
    }
    return slowWord();
  }
  // The bytes that can be read now without copying, refilling the buffer
  // when it is empty; none (and the stream fails) at the end of the data.
  // `advance` consumes some of them.
  size_t peek(const unsigned char*& data) {
    if (next_ == end_ && !refill()) return 0;
    data = next_;
    return static_cast<size_t>(end_ - next_);
  }
  void advance(size_t size) { next_ += size; }
  // Fills `out` with the next `size` bytes, or with zeros when they are not
  // all there.
  void read(unsigned char* out, size_t size);
  void skip(uint64_t size);

 private:
  bool refill();
  uint32_t slowWord();

  platform::InputFile* file_ = nullptr;
  unsigned char* bufferStart_ = nullptr;
  size_t bufferSize_ = 0;
  const unsigned char* start_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  uint64_t consumedBefore_ = 0;
  bool failed_ = false;
};

// A 32-bit little-endian two's-complement word.
inline int32_t readInt32(ModelStream& stream) { return static_cast<int32_t>(stream.nextWord()); }
inline uint8_t readByte(ModelStream& stream) { return stream.nextByte(); }
// Reads and discards `count` bytes; a count below 0 reads nothing.
void skipBytes(ModelStream& stream, int64_t count);

#endif  // DEPCHECK_MODEL_MODEL_STREAM_H_
