/*
 * Draws a single progress line that overwrites itself through carriage returns. A call to update
 * passes its text to show as a function, and show decides by the clock whether to draw. The state
 * they share is width_, the length of the text on screen, where zero means there is nothing for
 * finish to erase.
 */
#include "cli/progress.h"

#include <string>

#include "platform/file_system.h"
#include "report/messages.h"

namespace depcheck {

namespace {

constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled), start_(Clock::now()) {}

void ProgressLine::update(int32_t pass, int32_t examined, int32_t modelsRead) {
  // Called for every name a check examines: off a terminal, it costs no more
  // than this test.
  if (!enabled_) return;
  show([&] {
    return std::string(kMessagePrefix) + "pass " + std::to_string(pass) + ", " +
           std::to_string(examined) + " names examined, " + std::to_string(modelsRead) +
           " models read";
  });
}

void ProgressLine::show(const std::function<std::string()>& describe) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  // The width_ test exempts the first drawing from the interval, as lastDrawn_ holds no real time
  // until then.
  if (now - start_ < kDelay || (width_ > 0 && now - lastDrawn_ < kInterval)) return;
  lastDrawn_ = now;
  std::string line = describe();
  const size_t width = line.size();
  // Spaces cover the tail of a longer previous line: going from 40 to 37 characters adds three.
  // width_ then keeps 37, since those three are already blank.
  if (width < width_) line.append(width_ - width, ' ');
  width_ = width;
  platform::writeStandardError("\r" + line);
}

void ProgressLine::finish() {
  if (width_ == 0) return;
  platform::writeStandardError("\r" + std::string(width_, ' ') + "\r");
  width_ = 0;
}

}  // namespace depcheck
