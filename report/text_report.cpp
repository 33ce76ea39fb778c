#include "report/text_report.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/in_parallel.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// What follows a file's name on its line, for each verdict.
std::string lineEnd(Existence existence) {
  return std::string("' ") + verdictWords(existence) + '\n';
}

// The lines of the slots from `first` to before `end`, appended to `text`:
// each file's line in three pieces, the words around its name made once.
void appendLines(const Check& check, const ReportOptions& options, int32_t first, int32_t end,
                 std::string& text) {
  static const std::string present = lineEnd(Existence::kPresent);
  static const std::string missing = lineEnd(Existence::kMissing);
  constexpr std::string_view kStart = "File '";
  for (int32_t slot = first; slot < end; ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) {
      if (options.missingOnly) continue;
      char line[32];
      std::snprintf(line, sizeof line, "String [%4d] is NULL\n", static_cast<int>(slot));
      text += line;
    } else {
      const bool kept =
          !options.missingOnly || isMissing(entry) || (options.inputLine && slot == 0);
      if (!kept) continue;
      text.append(kStart.data(), kStart.size());
      appendEscaped(text, entry->name);
      // verdictWords gives any file not present the words of a missing one.
      text += entry->existence == Existence::kPresent ? present : missing;
    }
  }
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
