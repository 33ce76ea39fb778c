/*
 * Keeps each report under its index from hold() until writeTo(). A report that would take the
 * in-memory total past the budget goes to one shared scratch file, opened on first need; the
 * others stay as strings. Write an index only once, as writing gives up its text or its scratch
 * range.
 */
#include "cli/held_reports.h"

#include <algorithm>
#include <utility>

#include "platform/path_text.h"

namespace depcheck {

namespace {

constexpr size_t kPiece = size_t{1} << 20;  // read back a piece at a time

}  // namespace

HeldReports::HeldReports(platform::FileSystem& files, size_t count, std::string firstReport,
                         size_t budget)
    : files_(files), held_(count), firstReport_(std::move(firstReport)), budget_(budget) {}

void HeldReports::hold(size_t index, std::string&& report) {
  Held& held = held_[index];
  // With a budget of 100 and 60 bytes held, a report of 50 spills; if that fails, it stays in
  // memory, over budget.
  if (inMemory_ + report.size() > budget_ && spill(report, held)) {
    // Swapping with an empty string frees the buffer, which clear() may keep.
    std::string().swap(report);
    return;
  }
  inMemory_ += report.size();
  held.text = std::move(report);
}

bool HeldReports::writeTo(size_t index, platform::ReportFile& output, std::string& error) {
  Held& held = held_[index];
  if (!held.spilled) {
    std::string text;
    text.swap(held.text);
    inMemory_ -= text.size();
    return output.write(text.data(), text.size(), error);
  }
  std::string piece;
  for (uint64_t done = 0; done < held.size;) {
    // The last piece is shorter: 2.5 MiB is read as 1, 1 and 0.5.
    piece.resize(static_cast<size_t>(std::min<uint64_t>(kPiece, held.size - done)));
    if (!scratch_->read(held.offset + done, &piece[0], piece.size(), error)) {
      error.insert(0, "cannot read it back from the scratch file: ");
      return false;
    }
    if (!output.write(piece.data(), piece.size(), error)) return false;
    done += piece.size();
  }
  scratch_->release(held.offset, held.size);
  return true;
}

// False when there is no scratch file to be had: the report stays in memory.
bool HeldReports::spill(const std::string& report, Held& held) {
  if (!scratch_ && !noScratch_) {
    auto scratch = std::make_unique<platform::ScratchFile>();
    std::string spelled;
    std::string error;
    if (files_.resolveForCreation(firstReport_, spelled) &&
        scratch->open(platform::directoryPart(spelled), error)) {
      scratch_ = std::move(scratch);
    } else {
      // Remembered, so that later reports do not try to open it again.
      noScratch_ = true;
    }
  }
  std::string error;
  if (!scratch_ || !scratch_->append(report.data(), report.size(), held.offset, error)) {
    return false;
  }
  held.spilled = true;
  held.size = report.size();
  ++spilled_;
  return true;
}

}  // namespace depcheck
