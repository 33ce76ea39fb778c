#ifndef DEPCHECK_CLI_HELD_REPORTS_H_
#define DEPCHECK_CLI_HELD_REPORTS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/report_file.h"
#include "platform/scratch_file.h"

namespace depcheck {

// The reports of several models, held until every check is done (a later
// check may find the file an earlier report would replace): in memory up to
// a budget, and past it in a scratch file beside the first report, so that
// a run of many big reports needs no more memory than the budget and the
// biggest of them.
class HeldReports {
 public:
  static constexpr size_t kBudget = size_t{32} << 20;

  // `count` reports, the first of them to go to `firstReport`.
  HeldReports(platform::FileSystem& files, size_t count, std::string firstReport,
              size_t budget = kBudget);

  void hold(size_t index, std::string&& report);
  // Writes report `index` to `output`, and lets go of it.
  bool writeTo(size_t index, platform::ReportFile& output, std::string& error);
  // How many were put in the scratch file (for tests).
  size_t spilled() const { return spilled_; }

 private:
  struct Held {
    std::string text;
    bool spilled = false;
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  bool spill(const std::string& report, Held& held);

  platform::FileSystem& files_;
  std::vector<Held> held_;
  std::string firstReport_;
  size_t budget_;
  size_t inMemory_ = 0;
  size_t spilled_ = 0;
  std::unique_ptr<platform::ScratchFile> scratch_;
  bool noScratch_ = false;
};

}  // namespace depcheck

#endif  // DEPCHECK_CLI_HELD_REPORTS_H_
