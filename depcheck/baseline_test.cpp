/*
 * Checks how the missing files of earlier reports become known ones, and how paths are rewritten
 * relative to a folder. The marking tests parse a JSON text into a Baseline, build a Check by hand
 * with checkOf, let mark change that Check in place, and then read its states and counts. Tables
 * that hold documents use a new Baseline for each row, so nothing read for one row can affect
 * another.
 */
#include "depcheck/baseline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace {

TEST(BaselineTest, PathsRelativeToTheBaselinesFolder) {
  struct Case {
    const char* folder;
    const char* path;
    const char* relative;
  };
  // Where a relative form exists, it climbs one '..' for each folder part that the path does not
  // share: from a/b to ship.vxm that is ../../ship.vxm. Shared leading parts drop out even when
  // their case differs, so ART and art\sub\ship.vxm leave sub/ship.vxm.
  const Case cases[] = {
      {"", "ship.vxm", "ship.vxm"},
      {"", "art\\ship.vxm", "art/ship.vxm"},
      {"art", "art/ship.vxm", "ship.vxm"},
      {"ART", "art\\sub\\ship.vxm", "sub/ship.vxm"},
      {"base", "art/ship.vxm", "../art/ship.vxm"},
      {"a/b", "ship.vxm", "../../ship.vxm"},
      {"art", "../ship.vxm", "../../ship.vxm"},
      {"/repo/ci", "/repo/art/ship.vxm", "../art/ship.vxm"},
      // Where the start directory's own name would be needed, or one path
      // is absolute and the other not: the path as given.
      {"../ci", "ship.vxm", "ship.vxm"},
      {"/repo", "art/ship.vxm", "art/ship.vxm"},
      {"ci", "/repo/ship.vxm", "/repo/ship.vxm"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(relativeTo(c.folder, c.path), c.relative) << c.folder << " " << c.path;
  }
}

// A check of ship.vxm: slots named "ship.vxm", then the given names, each
// named by the slot given (0: the input), missing unless marked present.
struct Slot {
  const char* name;
  int32_t namedBy;
  bool missing;
};
// The input takes slot 0, so the n-th entry of `slots`, counted from 1, gets slot n, and namedBy
// uses these numbers. Names and findings must grow together, because the tests pair them by index.
Check checkOf(const std::string& input, const std::vector<Slot>& slots) {
  Check check;
  check.input = input;
  check.names.addName(input);
  check.names.at(0)->existence = Existence::kPresent;
  check.findings.emplace_back();
  for (const Slot& slot : slots) {
    check.names.addName(slot.name);
    check.names.at(check.names.count() - 1)->existence =
        slot.missing ? Existence::kMissing : Existence::kPresent;
    FileFindings findings;
    findings.namedBy = slot.namedBy;
    findings.depth = slot.namedBy == 0 ? 1 : 2;
    check.findings.push_back(findings);
  }
  return check;
}

// Some spellings differ from those in the check below, in case (Sail.MIP) or separator, so a match
// needs folded names. The raw string passes both backslashes on to the JSON parser, which reads
// them as one. Here namedBy is a name, while in a Check it is a slot number.
const char kReport[] = R"({"depcheckReport": 1, "input": "art/ship.vxm", "files": [
  {"name": "art/ship.vxm", "exists": true, "namedBy": null, "depth": 0},
  {"name": "Sail.MIP", "exists": false, "namedBy": "art/ship.vxm", "depth": 1},
  {"name": "wheel.vxm", "exists": true, "namedBy": "art/ship.vxm", "depth": 1},
  {"name": "tex\\rim.mip", "exists": false, "namedBy": "wheel.vxm", "depth": 2},
  {"name": "bolt.mip", "exists": false, "namedBy": "wheel.vxm", "depth": 2}],
  "missing": 3})";

TEST(BaselineTest, KnownNewAndFixed) {
  Baseline baseline;
  std::string error;
  ASSERT_TRUE(baseline.parse(kReport, "baseline.json", error)) << error;
  Check check = checkOf("art\\ship.vxm", {{"sail.mip", 0, true},
                                          {"WHEEL.vxm", 0, false},
                                          {"tex/rim.mip", 2, true},
                                          {"new.mip", 2, true},
                                          {"bolt.mip", 0, true}});  // named by another model now
  baseline.mark(check);
  // Indexed by slot. Slots 1 and 3 match by name and by naming model; slots 0 and 2 are present,
  // so they get no state; new.mip (4) is not in the report; bolt.mip (5) is, but under wheel.vxm.
  const BaselineState expected[] = {BaselineState::kNone, BaselineState::kKnown,
                                    BaselineState::kNone, BaselineState::kKnown,
                                    BaselineState::kNew,  BaselineState::kNew};
  for (size_t slot = 0; slot < check.findings.size(); ++slot)
    EXPECT_EQ(check.findings[slot].baseline, expected[slot]) << check.names.at(slot)->name;
  EXPECT_TRUE(check.baselineCounts.used);
  EXPECT_EQ(check.baselineCounts.known, 2);
  EXPECT_EQ(check.baselineCounts.fresh, 2);
  EXPECT_EQ(check.baselineCounts.fixed, 1);  // bolt.mip as wheel.vxm named it

  // Another input knows nothing of it.
  Check other = checkOf("ship.vxm", {{"sail.mip", 0, true}});
  baseline.mark(other);
  EXPECT_EQ(other.findings[1].baseline, BaselineState::kNew);
  // Fixed counts only missing files stored for the check's own input, so the three of art/ship.vxm
  // do not show up here.
  EXPECT_EQ(other.baselineCounts.fixed, 0);
}

TEST(BaselineTest, DocumentForms) {
  // A std::string, because the rows join it to literals with +, which two character arrays do not
  // support.
  const std::string one = kReport;
  struct Case {
    const char* what;
    std::string text;
    bool known;  // sail.mip of art/ship.vxm is known
  };
  // Entries at depth 1 without namedBy still match a file named by the input. In the hex row the
  // plain name is only 'x', so the match has to come from nameHex.
  const Case cases[] = {
      {"one check", one, true},
      {"a list of checks", "[" + one + "," + one + "]", true},
      {"an empty list", "[]", false},
      {"an audit with its checks", R"({"depcheckReport": 1, "root": "x", "checks": [)" + one + "]}",
       true},
      {"an audit whose checks share its version",
       R"({"depcheckReport": 1, "checks": [{"input": "art/ship.vxm", "files": [)"
       R"({"name": "sail.mip", "exists": false, "depth": 1}]}]})",
       true},
      {"an input seen from the baseline's folder",
       R"({"depcheckReport": 1, "inputFrom": "baseline", "input": "../art/ship.vxm", "files": [)"
       R"({"name": "sail.mip", "exists": false, "depth": 1}]})",
       true},
      {"a name in hex",
       R"({"depcheckReport": 1, "input": "art/ship.vxm", "files": [)"
       R"({"name": "x", "nameHex": "7361696c2e6d6970", "exists": false, "depth": 1}]})",
       true},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    std::string error;
    // The path matters to the inputFrom row: ../art/ship.vxm seen from ci folds to art/ship.vxm.
    ASSERT_TRUE(baseline.parse(c.text, "ci/baseline.json", error)) << c.what << ": " << error;
    Check check = checkOf("art/ship.vxm", {{"sail.mip", 0, true}});
    baseline.mark(check);
    EXPECT_EQ(check.findings[1].baseline == BaselineState::kKnown, c.known) << c.what;
  }
}

TEST(BaselineTest, RefusedDocuments) {
  struct Case {
    const char* text;
    const char* error;  // what the message must hold
  };
  // One list entry without a version refuses the whole list, and a version in quotes is not taken
  // as a number. Form 9 is refused even with an empty list of checks.
  const Case cases[] = {
      {"", "not JSON"},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)", "not JSON"},
      {"not json at all", "not JSON"},
      {"42", "not a report of depcheck"},
      {R"({"name": "package", "version": "1.0"})", "no \"depcheckReport\""},
      {R"({"input": "a.vxm", "files": []})", "no \"depcheckReport\""},
      {R"([{"depcheckReport": 1, "input": "a.vxm", "files": []}, {"input": "b.vxm", "files": []}])",
       "no \"depcheckReport\""},
      {R"({"depcheckReport": "1", "input": "a.vxm", "files": []})", "bad \"depcheckReport\""},
      {R"({"depcheckReport": 2, "input": "a.vxm", "files": []})", "newer depcheck (report form 2"},
      {R"({"depcheckReport": 9, "checks": []})", "newer depcheck"},
      {R"({"depcheckReport": 1, "files": []})", "without \"input\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [{"name": "x.mip"}]})",
       "without \"exists\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [{"exists": false, "depth": 1}]})",
       "without \"name\""},
      {R"({"depcheckReport": 1, "checks": {}})", "not a list"},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    std::string error;
    EXPECT_FALSE(baseline.parse(c.text, "b.json", error)) << c.text;
    // rfind from position 0 can match only at the start, so this tests the prefix; the next line
    // accepts the reason anywhere.
    EXPECT_EQ(error.rfind("the baseline 'b.json' ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
