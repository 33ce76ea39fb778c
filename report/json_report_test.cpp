#include "report/json_report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace depcheck {

namespace {

TEST(JsonReportTest, MissingFilesSayWhyAndClashesAreListed) {
  Check check;
  check.input = "ship.vxm";
  for (const char* name : {"ship.vxm", "gone.mip", "maps.mip", "tex/a.mip"}) {
    check.names.addName(name);
    check.findings.emplace_back();
  }
  check.names.at(0)->existence = Existence::kPresent;
  check.names.at(1)->existence = Existence::kMissing;
  check.findings[1].absence = platform::Absence::kNotFound;
  check.names.at(2)->existence = Existence::kMissing;
  check.findings[2].absence = platform::Absence::kNotRegularFile;
  check.names.at(3)->existence = Existence::kPresent;
  check.findings[3].clashes = {"Tex/a.mip", "tex/a.mip"};
  check.names.addName("caf\xe9.mip");
  check.findings.emplace_back();
  check.names.at(4)->existence = Existence::kPresent;
  check.findings[4].clashes = {"Caf\xe9.mip", "caf\xe9.MIP", "cafe.mip"};
  ReportOutput out;
  renderJsonReport(check, ReportOptions(), out);
  const nlohmann::json document = nlohmann::json::parse(out.text());
  const auto& files = document["files"];
  EXPECT_FALSE(files[0].contains("reason"));
  EXPECT_EQ(files[1]["reason"], "not found");
  EXPECT_EQ(files[2]["reason"], "not a regular file");
  EXPECT_EQ(files[3]["clashes"], nlohmann::json({"Tex/a.mip", "tex/a.mip"}));
  EXPECT_FALSE(files[3].contains("clashesHex"));
  // Every byte of a spelling survives: the list's sibling has the ones that
  // are not UTF-8 in hex.
  EXPECT_EQ(files[4]["clashes"], nlohmann::json({"Caf\ufffd.mip", "caf\ufffd.MIP", "cafe.mip"}));
  EXPECT_EQ(files[4]["clashesHex"],
            nlohmann::json::parse(R"(["436166e92e6d6970", "636166e92e4d4950", null])"));
  EXPECT_EQ(document["missing"], 2);
}

}  // namespace

}  // namespace depcheck
