#include "report/text_report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/in_parallel.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// Lines made in a buffer of their own and added to the text a buffer at a
// time: a line is a few copies into it, not a growth of the text for each
// of its pieces.
class LineBuffer {
 public:
  explicit LineBuffer(std::string& text) : text_(text) {}
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Room for `size` bytes more, which are then written at `end()`.
  bool makeRoom(size_t size) {
    if (size > sizeof bytes_ - used_) flush();
    return size <= sizeof bytes_;
  }
  char* end() { return bytes_ + used_; }
  void wrote(size_t size) { used_ += size; }
  void put(std::string_view piece) {
    if (makeRoom(piece.size())) {
      std::memcpy(end(), piece.data(), piece.size());
      wrote(piece.size());
    } else {
      text_.append(piece.data(), piece.size());
    }
  }
  // Adds what is in the buffer to the text (at the end, too: growing the
  // text may fail, which a destructor must not).
  void flush() {
    text_.append(bytes_, used_);
    used_ = 0;
  }

 private:
  std::string& text_;
  char bytes_[32768];
  size_t used_ = 0;
};

// The lines of the slots from `first` to before `end`, appended to `text`.
void appendLines(const Check& check, const ReportOptions& options, int32_t first, int32_t end,
                 std::string& text) {
  // What follows a file's name on its line, for each verdict (verdictWords
  // gives any file not present the words of a missing one).
  static const std::string present = std::string("' ") + verdictWords(Existence::kPresent) + '\n';
  static const std::string missing = std::string("' ") + verdictWords(Existence::kMissing) + '\n';
  constexpr std::string_view kStart = "File '";
  LineBuffer lines(text);
  std::string escaped;  // a name with something to escape, rare
  for (int32_t slot = first; slot < end; ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) {
      if (options.missingOnly) continue;
      char line[32];
      std::snprintf(line, sizeof line, "String [%4d] is NULL\n", static_cast<int>(slot));
      lines.put(line);
      continue;
    }
    const bool kept = !options.missingOnly || isMissing(entry) || (options.inputLine && slot == 0);
    if (!kept) continue;
    const std::string_view after = entry->existence == Existence::kPresent ? present : missing;
    std::string_view name = entry->name;
    if (!isPlain(name)) {
      escaped.clear();
      appendEscaped(escaped, name);
      name = escaped;
    }
    const size_t size = kStart.size() + name.size() + after.size();
    if (!lines.makeRoom(size)) {
      // A name longer than the buffer.
      lines.put(kStart);
      lines.put(name);
      lines.put(after);
      continue;
    }
    char* at = lines.end();
    std::memcpy(at, kStart.data(), kStart.size());
    std::memcpy(at + kStart.size(), name.data(), name.size());
    std::memcpy(at + kStart.size() + name.size(), after.data(), after.size());
    lines.wrote(size);
  }
  lines.flush();
}

// Slots a thread makes the lines of at a time, and the fewest slots that
// are worth threads: a big check's report is most of what is left to do
// once the walk ends.
constexpr int32_t kBlock = 16384;
constexpr int32_t kThreadsFrom = 4 * kBlock;

}  // namespace

void renderTextReport(const Check& check, const ReportOptions& options, ReportOutput& out) {
  const int32_t count = check.names.count();
  const int threads = std::min(options.jobs, 8);
  if (threads < 2 || count < kThreadsFrom) {
    for (int32_t first = 0; first < count; first += kBlock) {
      appendLines(check, options, first, std::min(count, first + kBlock), out.text());
      out.flushIfFull();
    }
    return;
  }
  // A round of blocks at a time, one a thread, written in order: the report
  // in memory is a few blocks, however big the check.
  std::vector<std::string> blocks(static_cast<size_t>(threads));
  for (int32_t round = 0; round < count; round += threads * kBlock) {
    std::atomic<size_t> next{0};
    inParallel(blocks.size(), [&] {
      const size_t i = next++;
      const int32_t first = round + static_cast<int32_t>(i) * kBlock;
      blocks[i].clear();
      if (first < count)
        appendLines(check, options, first, std::min(count, first + kBlock), blocks[i]);
    });
    for (const std::string& block : blocks) {
      out.text() += block;
      out.flushIfFull();
    }
  }
}

}  // namespace depcheck
