#include "report/tree_report.h"

#include <gtest/gtest.h>

#include <string>

namespace depcheck {

namespace {

// A chain: each slot named by the one before it; the last one is missing.
Check chain(int length, const std::string& lastName = "end.mip") {
  Check check;
  for (int i = 0; i < length; ++i) {
    check.names.addName(i + 1 == length ? lastName : "m" + std::to_string(i) + ".vxm");
    check.names.at(i)->existence = i + 1 == length ? Existence::kMissing : Existence::kPresent;
    FileFindings findings;
    findings.namedBy = i - 1;
    findings.depth = i;
    check.findings.push_back(findings);
  }
  return check;
}

std::string render(const Check& check, bool missingOnly = false) {
  ReportOutput out;
  ReportOptions options;
  options.missingOnly = missingOnly;
  renderTreeReport(check, options, out);
  return out.text();
}

TEST(TreeReportTest, EachLineReadsOneWay) {
  // A name that begins with blanks or ends in " exists" stays inside quotes.
  const Check check = chain(3, "  fake.mip exists");
  EXPECT_EQ(render(check),
            "'m0.vxm' exists\n"
            "  'm1.vxm' exists\n"
            "    '  fake.mip exists' DOES NOT EXIST!\n");
}

TEST(TreeReportTest, HintsFollowTheirMissingFileTwoBlanksIn) {
  Check check = chain(3, "sail.mip");
  check.findings[2].hints = HintList{{"Sails/sail.mip", HintTier::kOtherFolder},
                                     {"old/sa\x01il.mip", HintTier::kOtherFolder},
                                     {"sall.mip", HintTier::kSimilarName}};
  check.names.addName("hull.mip");
  check.names.at(3)->existence = Existence::kMissing;
  FileFindings findings;
  findings.namedBy = 0;
  findings.depth = 1;
  findings.hints = HintList{{"hull.png", HintTier::kOtherExtension}};
  check.findings.push_back(findings);
  EXPECT_EQ(render(check),
            "'m0.vxm' exists\n"
            "  'm1.vxm' exists\n"
            "    'sail.mip' DOES NOT EXIST!\n"
            "      hint (other folder): 'Sails/sail.mip'\n"
            "      hint (other folder): 'old/sa\\x01il.mip'\n"
            "      hint (similar name): 'sall.mip'\n"
            "  'hull.mip' DOES NOT EXIST!\n"
            "    hint (other extension): 'hull.png'\n");
}

TEST(TreeReportTest, DeepLevelsAreNumberedNotIndented) {
  const std::string report = render(chain(40));
  const std::string indent(2 * kTreeIndentLevels, ' ');
  EXPECT_NE(report.find("\n" + indent + "'m16.vxm' exists\n"), std::string::npos);
  EXPECT_NE(report.find("\n" + indent + "[17] 'm17.vxm' exists\n"), std::string::npos);
  EXPECT_NE(report.find("\n" + indent + "[39] 'end.mip' DOES NOT EXIST!\n"), std::string::npos);
  // A long chain grows linearly.
  EXPECT_LT(render(chain(20000)).size(), 20000u * 60);
}

TEST(TreeReportTest, MissingOnlyKeepsTheWayToEachMissingFile) {
  Check check = chain(3);
  check.names.addName("ok.mip");
  check.names.at(3)->existence = Existence::kPresent;
  FileFindings findings;
  findings.namedBy = 0;
  findings.depth = 1;
  check.findings.push_back(findings);
  EXPECT_EQ(render(check, true),
            "'m0.vxm' exists\n"
            "  'm1.vxm' exists\n"
            "    'end.mip' DOES NOT EXIST!\n");
}

}  // namespace

}  // namespace depcheck
