#ifndef DEPCHECK_MODEL_MODEL_STREAM_H_
#define DEPCHECK_MODEL_MODEL_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/model_damage.h"

namespace depcheck {

namespace platform {
class InputFile;
}

// A model file read strictly forward through a buffer, from an open file or
// from bytes in memory. A read that comes up short marks the stream failed;
// the failure is sticky: every later read yields zeros and consumes nothing,
// so a reader can walk on and check `failed()` where it matters. Beside it
// the stream keeps the first damage a reader met (the end of the data is
// one), with its offset, so that readers need no channel of their own.
class ModelStream {
 public:
  // Large enough that reading a model costs a read call or two.
  static constexpr size_t kDefaultBufferSize = size_t{64} * 1024;

  // Reads `file` through a buffer of `bufferSize` bytes of its own.
  explicit ModelStream(platform::InputFile& file, size_t bufferSize = kDefaultBufferSize);
  ModelStream(const unsigned char* data, size_t size);
  ModelStream(const ModelStream&) = delete;
  ModelStream& operator=(const ModelStream&) = delete;

  bool failed() const { return failed_; }
  const ModelDamage& damage() const { return damage_; }
  // Records damage at `offset`, unless some was recorded before.
  void noteDamage(DamageKind kind, uint64_t offset, int32_t value = 0) {
    damage_.note(kind, offset, value);
  }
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
  // Not a vector: a model read must not pay for clearing its buffer first.
  std::unique_ptr<unsigned char[]> buffer_;
  size_t bufferSize_ = 0;
  const unsigned char* start_ = nullptr;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  uint64_t consumedBefore_ = 0;
  bool failed_ = false;
  ModelDamage damage_;
};

// A 32-bit little-endian two's-complement word.
inline int32_t readInt32(ModelStream& stream) { return static_cast<int32_t>(stream.nextWord()); }
// Reads and discards `count` bytes; a count below 0 reads nothing.
void skipBytes(ModelStream& stream, int64_t count);

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_MODEL_STREAM_H_
