#ifndef DEPCHECK_REPORT_REPORT_OUTPUT_H_
#define DEPCHECK_REPORT_REPORT_OUTPUT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace depcheck {

namespace platform {
class ReportFile;
}

// What every report form can leave out.
struct ReportOptions {
  bool missingOnly = false;  // only the files that are missing (and, in a tree, the way to them)
  // The input's own line even with `missingOnly`: in a document of several
  // checks, the lines of each follow it.
  bool inputLine = false;
  // A JSON report written as a baseline: its input is this path, relative to
  // the baseline's own folder, so that the baseline moves with the tree.
  bool asBaseline = false;
  std::string baselineInput;
  int jobs = 1;  // threads a big report may be made on
};

// Where a renderer writes: a buffer that goes out to the report file in large
// pieces as it fills, so that no report is ever held whole in memory. Without
// a file it keeps everything, for tests.
class ReportOutput {
 public:
  ReportOutput() = default;
  explicit ReportOutput(platform::ReportFile& file) : file_(&file) {}

  // Renderers append here, then call `flushIfFull`.
  std::string& text() { return buffer_; }
  void flushIfFull() {
    if (file_ != nullptr && buffer_.size() >= kFlushSize) flush();
  }
  // Adds a piece made apart, after what is there; a big one goes to the
  // file as it is, without a copy.
  void add(std::string_view piece);
  // Adds `count` pieces in order, piece `i` made by `make(i, text)` into an
  // empty text, on up to `jobs` threads (this one among them): a few pieces
  // are in memory at a time, and each goes out as soon as those before it
  // have, while the next are made.
  void addPieces(size_t count, int jobs, const std::function<void(size_t, std::string&)>& make);
  // Writes out what is left; false (with `error`) when writing failed, now or
  // before.
  bool finish(std::string& error);

 private:
  static constexpr size_t kFlushSize = size_t{256} * 1024;
  void flush();

  platform::ReportFile* file_ = nullptr;
  std::string buffer_;
  std::string error_;  // the first failure
};

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_REPORT_OUTPUT_H_
