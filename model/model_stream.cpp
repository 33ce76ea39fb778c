/*
 * Feeds readers from a window of bytes between next_ and end_, which is either the caller's memory
 * or a buffer refilled from the file. Reads and skips drain the window and call refill() once it
 * is empty. Failure is set only there, together with the damage that explains it.
 */
#include "model/model_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace depcheck {

ModelStream::ModelStream(platform::InputFile& file, size_t bufferSize)
    : file_(&file), buffer_(new unsigned char[bufferSize]), bufferSize_(bufferSize) {}

ModelStream::ModelStream(const unsigned char* data, size_t size)
    : start_(data), next_(data), end_(data + size) {}

bool ModelStream::refill() {
  if (failed_) return false;
  // Added before the pointers move, so position() runs on across refills.
  consumedBefore_ += static_cast<uint64_t>(next_ - start_);
  // Bytes in memory have no file behind them, so their first refill is already the end.
  const size_t got = file_ == nullptr ? 0 : file_->read(buffer_.get(), bufferSize_);
  start_ = next_ = buffer_.get();
  end_ = buffer_.get() + got;
  if (got == 0) {
    // An empty window sends later reads back here, where failed_ turns them away.
    start_ = next_ = end_ = nullptr;
    failed_ = true;
    // The end of the file, or a failure to read on, which is no end of it.
    const bool readFailed = file_ != nullptr && file_->readFailed();
    damage_.note(readFailed ? DamageKind::kReadFailed : DamageKind::kCutShort, consumedBefore_);
  }
  return !failed_;
}

// A word that straddles the end of the buffer, or of the data.
uint32_t ModelStream::slowWord() {
  unsigned char bytes[4];
  read(bytes, sizeof bytes);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void ModelStream::read(unsigned char* out, size_t size) {
  while (size > 0) {
    if (next_ == end_ && !refill()) {
      std::memset(out, 0, size);
      return;
    }
    const size_t part = std::min(size, static_cast<size_t>(end_ - next_));
    std::memcpy(out, next_, part);
    next_ += part;
    out += part;
    size -= part;
  }
}

void ModelStream::skip(uint64_t size) {
  while (size > 0) {
    if (next_ == end_ && !refill()) return;
    const size_t part =
        static_cast<size_t>(std::min<uint64_t>(size, static_cast<uint64_t>(end_ - next_)));
    next_ += part;
    size -= part;
  }
}

void skipBytes(ModelStream& stream, int64_t count) {
  // Cast unchecked, -4 would become nearly 2^64 and skip the whole rest.
  if (count > 0) stream.skip(static_cast<uint64_t>(count));
}

}  // namespace depcheck
