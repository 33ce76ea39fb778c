#ifndef DEPCHECK_CLI_PROGRESS_H_
#define DEPCHECK_CLI_PROGRESS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace depcheck {

// A one-line progress display on standard error for long runs: it appears
// once a run has taken about a second, is redrawn a few times a second, and
// is erased at the end. Disabled, it prints nothing at all.
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled);
  void update(int32_t pass, int32_t examined, int32_t modelsRead);
  // The same for any text: `describe` makes the line, only when it is drawn.
  void show(const std::function<std::string()>& describe);
  void finish();
  // Whether the line is drawn at all (standard error is a terminal).
  bool enabled() const { return enabled_; }

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_;
  size_t width_ = 0;
};

}  // namespace depcheck

#endif  // DEPCHECK_CLI_PROGRESS_H_
