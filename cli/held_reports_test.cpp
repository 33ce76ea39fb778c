#include "cli/held_reports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// Past the budget the reports wait in a scratch file, which leaves nothing
// behind in the folder; each comes back whole, however big.
TEST(HeldReportsTest, PastTheBudgetReportsWaitInAScratchFileAndComeBackWhole) {
  TempDir dir;
  platform::FileSystem files;
  std::vector<std::string> reports;
  for (size_t i = 0; i < 6; ++i) {
    std::string report;
    for (size_t line = 0; line < (i == 4 ? 300000 : 3); ++line)
      report += "File 'r" + std::to_string(i) + "-" + std::to_string(line) + ".mip' exists\n";
    reports.push_back(report);
  }
  const auto path = [&](size_t i) { return dir.file("r" + std::to_string(i) + ".wob").string(); };
  {
    HeldReports held(files, reports.size(), path(0), 100);
    for (size_t i = 0; i < reports.size(); ++i) held.hold(i, std::string(reports[i]));
    EXPECT_EQ(held.spilled(), reports.size() - 1);  // the first, 72 bytes, fits in 100
#ifndef _WIN32
    // Windows has no file without a name: there it is a hidden one, deleted
    // when closed.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
#endif
    for (size_t i = reports.size(); i-- > 0;) {
      platform::ReportFile output;
      std::string error;
      ASSERT_TRUE(output.open(path(i), error)) << error;
      ASSERT_TRUE(held.writeTo(i, output, error)) << error;
      ASSERT_TRUE(output.commit(error)) << error;
    }
  }
  size_t filesThere = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++filesThere;
  }
  EXPECT_EQ(filesThere, reports.size());
  for (size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(readFile(path(i)), reports[i]) << i;
}

}  // namespace

}  // namespace depcheck
