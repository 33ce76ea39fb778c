/*
 * Checks the tree report by building small checks by hand, with no files read, and comparing the
 * text that comes out. The tests start from a chain of models ending in a missing file, add hints
 * or a further name where needed, and then render. Names and findings are two parallel lists
 * joined by slot number, so a test that adds a name also adds its findings at the same position.
 * Between them the tests cover quoting, hints, deep levels and the missing-only view.
 */
#include "report/tree_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/path_text.h"

namespace depcheck {

namespace {

// A chain: each slot named by the one before it; the last one is missing.
Check chain(int length, const std::string& lastName = "end.mip") {
  Check check;
  for (int i = 0; i < length; ++i) {
    // With a length of 3 the slots are m0.vxm, m1.vxm and `lastName`.
    check.names.addName(i + 1 == length ? lastName : "m" + std::to_string(i) + ".vxm");
    check.names.at(i)->existence = i + 1 == length ? Existence::kMissing : Existence::kPresent;
    FileFindings findings;
    // Slot 0 gets -1, a parent below zero, which the renderer takes as a root; the others hang
    // from the slot before.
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
  // Depth 2 gives four blanks before the quote; the two blanks after it belong to the name.
  EXPECT_EQ(render(check),
            "'m0.vxm' exists\n"
            "  'm1.vxm' exists\n"
            "    '  fake.mip exists' DOES NOT EXIST!\n");
}

TEST(TreeReportTest, HintsFollowTheirMissingFileTwoBlanksIn) {
  Check check = chain(3, "sail.mip");
  check.input = "art/m0.vxm";
  // The first two hints come out under art, the folder of the input. The third has its flag set
  // and comes out as it stands. The control byte in the second must show as \x01, as it would in a
  // file's own name.
  check.findings[2].rare().hints = HintList{{"Sails/sail.mip", HintTier::kOtherFolder},
                                            {"old/sa\x01il.mip", HintTier::kOtherFolder},
                                            {"/lib/sail.mip", HintTier::kOtherFolder, true}};
  // Slot 3 hangs from slot 0, so it is printed after the whole branch of m1.vxm although its depth
  // is only 1. Its hint lines are indented four blanks, two more than its own line.
  check.names.addName("hull.mip");
  check.names.at(3)->existence = Existence::kMissing;
  FileFindings findings;
  findings.namedBy = 0;
  findings.depth = 1;
  findings.rare().hints = HintList{{"hull.png", HintTier::kOtherExtension}};
  check.findings.push_back(findings);
  // Paths from the start directory (a searched folder's as they are), with
  // the system's separator.
  const std::string sep(1, platform::kSeparator);
  EXPECT_EQ(render(check),
            "'m0.vxm' exists\n"
            "  'm1.vxm' exists\n"
            "    'sail.mip' DOES NOT EXIST!\n"
            "      looked for as 'art" +
                sep + "sail.mip' (names resolve from the folder of art" + sep +
                "m0.vxm)\n"
                "      hint (other folder): 'art" +
                sep + "Sails" + sep +
                "sail.mip'\n"
                "      hint (other folder): 'art" +
                sep + "old" + sep +
                "sa\\x01il.mip'\n"
                "      hint (other folder): '" +
                sep + "lib" + sep +
                "sail.mip'\n"
                "  'hull.mip' DOES NOT EXIST!\n"
                "    looked for as 'art" +
                sep + "hull.mip' (names resolve from the folder of art" + sep +
                "m0.vxm)\n"
                "    hint (other extension): 'art" +
                sep + "hull.png'\n");
}

// The first three hints are shown, best first, the last of them with how
// many more there are; the rest are in the JSON report.
TEST(TreeReportTest, AtMostThreeHintsAName) {
  struct Row {
    size_t hints;
    std::string last;  // the line of the last hint shown
  };
  // One hint, exactly the limit, one over it and far over it: 30 hints less the 3 shown leave "+27
  // more".
  const Row rows[] = {
      {1, "    hint (similar name): 'tex_a0.mip'\n"},
      {3, "    hint (similar name): 'tex_a2.mip'\n"},
      {4, "    hint (similar name): 'tex_a2.mip' (+1 more)\n"},
      {30, "    hint (similar name): 'tex_a2.mip' (+27 more)\n"},
  };
  for (const Row& row : rows) {
    Check check = chain(2, "tex_b.mip");
    check.input = "m0.vxm";
    std::vector<Hint> hints;
    for (size_t i = 0; i < row.hints; ++i)
      hints.push_back({"tex_a" + std::to_string(i) + ".mip", HintTier::kSimilarName});
    check.findings[1].rare().hints = hints;
    const std::string report = render(check);
    const std::string head =
        "'m0.vxm' exists\n"
        "  'tex_b.mip' DOES NOT EXIST!\n"
        "    looked for as 'tex_b.mip' (names resolve from the folder of m0.vxm)\n";
    // This stops the test on a mismatch, so below the report is known to be at least as long as
    // `head`, which is longer than any `last`, and the subtraction in `substr` can't wrap.
    ASSERT_EQ(report.compare(0, head.size(), head), 0) << report;
    // Three lines of head plus one for each hint shown: 4 lines for one hint, 6 for 30.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'),
              static_cast<std::ptrdiff_t>(3 + std::min<size_t>(row.hints, 3)))
        << report;
    EXPECT_EQ(report.substr(report.size() - row.last.size()), row.last) << report;
    EXPECT_EQ(report.find("tex_a3.mip"), std::string::npos) << report;
  }
}

TEST(TreeReportTest, DeepLevelsAreNumberedNotIndented) {
  const std::string report = render(chain(40));
  const std::string indent(2 * kTreeIndentLevels, ' ');
  // Level 16 is the last one shown by blanks alone, 32 of them. The newline in front pins the
  // blanks to the start of the line, so a deeper indent would not match.
  EXPECT_NE(report.find("\n" + indent + "'m16.vxm' exists\n"), std::string::npos);
  // Level 17 keeps the same 32 blanks and is the first to carry its number.
  EXPECT_NE(report.find("\n" + indent + "[17] 'm17.vxm' exists\n"), std::string::npos);
  EXPECT_NE(report.find("\n" + indent + "[39] 'end.mip' DOES NOT EXIST!\n"), std::string::npos);
  // A long chain grows linearly.
  EXPECT_LT(render(chain(20000)).size(), 20000u * 60);
}

TEST(TreeReportTest, MissingOnlyKeepsTheWayToEachMissingFile) {
  Check check = chain(3);
  // A present file that leads to nothing missing: it must drop out, while m0.vxm and m1.vxm stay
  // because end.mip is reached through them.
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
