#include "report/report_output.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "base/in_parallel.h"
#include "platform/report_file.h"

namespace depcheck {

void ReportOutput::add(std::string_view piece) {
  if (file_ == nullptr || buffer_.size() + piece.size() < kFlushSize) {
    buffer_.append(piece);
    return;
  }
  flush();
  if (error_.empty()) file_->write(piece.data(), piece.size(), error_);
}

void ReportOutput::addPieces(size_t count, int jobs,
                             const std::function<void(size_t, std::string&)>& make) {
  const size_t threads = std::min(count, static_cast<size_t>(std::clamp(jobs, 1, 8)));
  if (threads < 2) {
    std::string piece;
    for (size_t i = 0; i < count; ++i) {
      piece.clear();
      make(i, piece);
      add(piece);
    }
    return;
  }
  // Piece i is made in room i % window, which the piece `window` before it
  // has left once it was written. Whichever thread makes the next piece to
  // write writes it, and the ones after it that are made by then.
  const size_t window = 2 * threads;
  std::vector<std::string> room(window);
  std::vector<char> made(window, 0);
  std::mutex mutex;
  std::condition_variable roomFree;
  size_t next = 0;     // the next piece to make
  size_t written = 0;  // the pieces written
  bool failed = false;
  inParallel(threads, [&] {
    std::unique_lock<std::mutex> lock(mutex);
    // A piece that could not be made or written (out of memory) stops every
    // thread: none waits for it.
    try {
      for (;;) {
        roomFree.wait(lock, [&] { return failed || next >= count || next < written + window; });
        if (failed || next >= count) return;
        const size_t i = next++;
        lock.unlock();
        std::string& piece = room[i % window];
        piece.clear();
        make(i, piece);
        lock.lock();
        made[i % window] = 1;
        if (i != written) continue;
        while (written < count && made[written % window] != 0) {
          lock.unlock();
          add(room[written % window]);
          lock.lock();
          made[written % window] = 0;
          ++written;
          roomFree.notify_all();
        }
      }
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failed = true;
      roomFree.notify_all();
      throw;
    }
  });
}

void ReportOutput::flush() {
  if (error_.empty()) file_->write(buffer_.data(), buffer_.size(), error_);
  buffer_.clear();
}

bool ReportOutput::finish(std::string& error) {
  if (file_ != nullptr) flush();
  if (error_.empty()) return true;
  error = error_;
  return false;
}

}  // namespace depcheck
