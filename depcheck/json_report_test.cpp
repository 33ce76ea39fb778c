/*
 * Builds a check by hand, without a walk or a disk, renders it and parses the text back, so that
 * values are tested and not layout.
 */
#include "depcheck/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(JsonReportTest, MissingFilesSayWhyAndClashesAreListed) {
  Check check;
  check.input = "ship.vxm";
  for (const char* name : {"ship.vxm", "gone.mip", "maps.mip", "tex/a.mip"}) {
    check.names.addName(name);
    // The renderer indexes findings by slot, so each name needs its element.
    check.findings.emplace_back();
  }
  check.names.at(0)->existence = Existence::kPresent;
  check.names.at(1)->existence = Existence::kMissing;
  check.findings[1].absence = platform::Absence::kNotFound;
  check.names.at(2)->existence = Existence::kMissing;
  check.findings[2].absence = platform::Absence::kNotRegularFile;
  check.names.at(3)->existence = Existence::kPresent;
  check.findings[3].clashes = {"Tex/a.mip", "tex/a.mip"};
  ReportOutput out;
  renderJsonReport(check, ReportOptions(), out);
  const nlohmann::json document = nlohmann::json::parse(out.text());
  const auto& files = document["files"];
  EXPECT_FALSE(files[0].contains("reason"));
  EXPECT_EQ(files[1]["reason"], "not found");
  EXPECT_EQ(files[2]["reason"], "not a regular file");
  EXPECT_EQ(files[3]["clashes"], nlohmann::json({"Tex/a.mip", "tex/a.mip"}));
  // Slots 1 and 2 are missing; the clash in slot 3 does not count, as that file is present.
  EXPECT_EQ(document["missing"], 2);
}

}  // namespace
