/*
 * Checks how a baseline tells new missing files from known and fixed ones, at two levels. The
 * first group feeds report text to a Baseline, marks hand-built Check objects with it and reads
 * the states and counts put into them; no run of the tool is needed. The second group runs the
 * tool in temporary folders, where one run writes a baseline or a JSON report and a later run
 * reads it back, and judges exit status, messages and stored JSON. Parsing comes before marking in
 * the first group, and the writing run before the reading run in the second.
 */
#include "baseline/baseline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "platform/path_text.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// Both arguments are seen from the start directory, and the result is what a file in `folder`
// would have to say to reach `path`. Results come out with '/' whichever separator went in.
TEST(BaselineTest, PathsRelativeToTheBaselinesFolder) {
  struct Case {
    const char* folder;
    const char* path;
    const char* relative;
  };
  // For folder "a/b" and path "ship.vxm" nothing is shared, so two steps up lead back to the start
  // directory: "../../ship.vxm". For "art" and "../ship.vxm" one step leaves art and the path's
  // own '..' adds another. The shared part is matched with case folded, so "ART" and
  // "art\\sub\\ship.vxm" leave "sub/ship.vxm". From "../ci" the way back down would have to name
  // the start directory, which the text does not hold, so that row has no result.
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
      // is absolute and the other not: none.
      {"../ci", "ship.vxm", nullptr},
      {"/repo", "art/ship.vxm", nullptr},
      {"ci", "/repo/ship.vxm", nullptr},
  };
  for (const Case& c : cases) {
    std::string relative;
    // A null `relative` in the row stands for a refusal, so the return value is compared with
    // whether the row has a text.
    EXPECT_EQ(relativeTo(c.folder, c.path, relative), c.relative != nullptr)
        << c.folder << " " << c.path;
    // The output is looked at only after a success; what a refusal leaves in it is not part of
    // what is tested.
    if (c.relative != nullptr) {
      EXPECT_EQ(relative, c.relative) << c.folder << " " << c.path;
    }
  }
}

// A check of ship.vxm: slots named "ship.vxm", then the given names, each
// named by the slot given (0: the input), missing unless marked present.
struct Slot {
  const char* name;
  // An index into the check's names, not into the list given: the input takes slot 0, so the first
  // entry of the list is slot 1, the second slot 2, and so on.
  int32_t namedBy;
  bool missing;
};
// Builds a check without reading any file. Names and findings run in parallel, so `findings[i]`
// speaks of `names.at(i)`, and each step here has to add to both or the later slots would be
// judged by the wrong name.
Check checkOf(const std::string& input, const std::vector<Slot>& slots) {
  Check check;
  check.input = input;
  // The input has to go in first, since a `namedBy` of 0 means the input throughout these tests.
  check.names.addName(input);
  check.names.at(0)->existence = Existence::kPresent;
  // The input's own finding, left at its defaults, holds index 0 so that the findings of the
  // listed slots start at 1 like their names.
  check.findings.emplace_back();
  for (const Slot& slot : slots) {
    check.names.addName(slot.name);
    check.names.at(check.names.count() - 1)->existence =
        slot.missing ? Existence::kMissing : Existence::kPresent;
    FileFindings findings;
    findings.namedBy = slot.namedBy;
    // Two levels are enough for the trees used here: a file named by the input is at depth 1 and
    // one named by another slot at 2. A longer chain would need its depth worked out from the slot
    // that names it.
    findings.depth = slot.namedBy == 0 ? 1 : 2;
    check.findings.push_back(findings);
  }
  return check;
}

// Three files are missing: one named by the input and two by wheel.vxm. The capitals of "Sail.MIP"
// and the backslash in "tex\\rim.mip" differ from the spellings the checks below use, so a match
// depends on names being folded before they are compared.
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
  // Slots run from 1: sail.mip is 1, WHEEL.vxm 2, tex/rim.mip 3, new.mip 4 and bolt.mip 5. A
  // `namedBy` of 2 therefore means WHEEL.vxm, which has to match the report's "wheel.vxm". The
  // input too is spelled with the other separator.
  Check check = checkOf("art\\ship.vxm", {{"sail.mip", 0, true},
                                          {"WHEEL.vxm", 0, false},
                                          {"tex/rim.mip", 2, true},
                                          {"new.mip", 2, true},
                                          {"bolt.mip", 0, true}});  // named by another model now
  baseline.mark(check);
  // One state for each slot, the input first. Files that are present get kNone, as only missing
  // files are compared with the baseline.
  const BaselineState expected[] = {BaselineState::kNone, BaselineState::kKnown,
                                    BaselineState::kNone, BaselineState::kKnown,
                                    BaselineState::kNew,  BaselineState::kNew};
  for (size_t slot = 0; slot < check.findings.size(); ++slot)
    EXPECT_EQ(check.findings[slot].baseline, expected[slot]) << check.names.at(slot)->name;
  EXPECT_TRUE(check.baselineCounts.used);
  // sail.mip and tex/rim.mip match on both name and naming model. new.mip is in no entry, and
  // bolt.mip is there only as named by wheel.vxm, so those two are fresh. Of the three stored
  // entries two were matched, which leaves one fixed.
  EXPECT_EQ(check.baselineCounts.known, 2);
  EXPECT_EQ(check.baselineCounts.fresh, 2);
  EXPECT_EQ(check.baselineCounts.fixed, 1);  // bolt.mip as wheel.vxm named it

  // Another input knows nothing of it.
  Check other = checkOf("ship.vxm", {{"sail.mip", 0, true}});
  // Marking does not change the baseline, so the same one can mark a second check. "ship.vxm" and
  // "art/ship.vxm" are different files, so the entries of the one are neither known nor fixed for
  // the other.
  baseline.mark(other);
  EXPECT_EQ(other.findings[1].baseline, BaselineState::kNew);
  EXPECT_EQ(other.baselineCounts.fixed, 0);
}

// The files of a baseline that no file missing now matches are fixed, each
// counted once however many spellings of it the baseline or the check has.
// The files of the baseline that are missing no more, listed when asked
// for, in one order, as the baseline compares them: for a report that shows
// them as fixed.
TEST(BaselineTest, KeepsTheFixedFilesWhenAsked) {
  for (const bool keep : {false, true}) {
    Baseline baseline;
    // Set before mark() is called, because marking is what fills the list.
    baseline.keepFixed = keep;
    std::string error;
    ASSERT_TRUE(baseline.parse(kReport, "b.json", error)) << error;
    // bolt.mip is missing still; Sail.MIP and tex\\rim.mip are there now.
    Check check = checkOf("art/ship.vxm", {{"wheel.vxm", 0, false}, {"bolt.mip", 1, true}});
    baseline.mark(check);
    // The count is the same with and without the list. Slot 1 is wheel.vxm, so bolt.mip matches
    // its entry and the other two of the three are left over.
    EXPECT_EQ(check.baselineCounts.fixed, 2);
    if (!keep) {
      EXPECT_TRUE(check.baselineCounts.fixedFiles.empty());
      continue;
    }
    // Stops the test here on a wrong size, since the next lines index into the list.
    ASSERT_EQ(check.baselineCounts.fixedFiles.size(), 2u);
    // The listed names are in the form used for comparing, not as the report spelled them:
    // "Sail.MIP" comes back as "sail.mip" and "tex\\rim.mip" as "tex/rim.mip".
    EXPECT_EQ(check.baselineCounts.fixedFiles[0].name, "sail.mip");
    EXPECT_EQ(check.baselineCounts.fixedFiles[0].namedBy, "");  // the input named it
    EXPECT_EQ(check.baselineCounts.fixedFiles[1].name, "tex/rim.mip");
    EXPECT_EQ(check.baselineCounts.fixedFiles[1].namedBy, "wheel.vxm");
  }
}

TEST(BaselineTest, FixedCountsEachBaselineFileOnce) {
  // Makes a report of ship.vxm in which each given name is missing and named by the input.
  const auto reportOf = [](const std::vector<std::string>& names) {
    std::string text = R"({"depcheckReport": 1, "input": "ship.vxm", "files": [)";
    for (size_t i = 0; i < names.size(); ++i) {
      // Each entry goes through the JSON library so that backslashes in the names are escaped;
      // pasted in raw, ".\\x.mip" would not be valid JSON text. The comma goes before each entry
      // but the first.
      text += (i > 0 ? "," : "") +
              nlohmann::json{
                  {"name", names[i]}, {"exists", false}, {"namedBy", "ship.vxm"}, {"depth", 1}}
                  .dump();
    }
    return text + "]}";
  };
  // These all reduce to "x.mip": a leading '.' is dropped, "d/.." cancels out as text whether or
  // not d exists, a backslash counts as a separator, and capitals are folded.
  const std::vector<std::string> spellings = {"x.mip", "./x.mip", "d/../x.mip", ".\\x.mip",
                                              "d\\..\\X.MIP"};
  struct Case {
    const char* what;
    std::vector<std::string> before;  // missing then
    std::vector<const char*> now;     // missing now
    // `known` and `fresh` count the missing slots of the check, so several spellings of one file
    // count several times. `fixed` counts distinct files of the baseline instead, so the three
    // need not add up to the number of stored entries.
    int known;
    int fresh;
    int fixed;
  };
  // With x.mip and y.mip stored and three spellings of x.mip missing now, `known` is 3, while
  // `fixed` is 1 for y.mip alone. With five spellings stored and nothing missing now, `fixed` is
  // 1, not 5.
  const Case cases[] = {
      {"five spellings of one file, all missing still",
       spellings,
       {"x.mip", "./x.mip", "d/../x.mip", ".\\x.mip", "d\\..\\X.MIP"},
       5,
       0,
       0},
      {"five spellings then, one now", spellings, {"X.mip"}, 1, 0, 0},
      {"one spelling then, three now, another file fixed",
       {"x.mip", "y.mip"},
       {"x.mip", "e/../x.mip", ".\\X.mip"},
       3,
       0,
       1},
      {"five spellings then, none now", spellings, {}, 0, 0, 1},
      {"two files then, a new one now", {"x.mip", "./y.mip"}, {"z.mip"}, 0, 1, 2},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    std::string error;
    ASSERT_TRUE(baseline.parse(reportOf(c.before), "b.json", error)) << c.what << ": " << error;
    std::vector<Slot> slots;
    // Each name is missing and named by the input, as in the reports built above.
    for (const char* name : c.now) slots.push_back({name, 0, true});
    Check check = checkOf("ship.vxm", slots);
    baseline.mark(check);
    EXPECT_EQ(check.baselineCounts.known, c.known) << c.what;
    EXPECT_EQ(check.baselineCounts.fresh, c.fresh) << c.what;
    EXPECT_EQ(check.baselineCounts.fixed, c.fixed) << c.what;
  }
}

// Each of these texts has to be accepted by parse(); `known` then tells whether what was read
// covers the one missing file of the check. A row with false is still a good report, just one that
// says nothing of that file as named by that input.
TEST(BaselineTest, DocumentForms) {
  const std::string one = kReport;
  struct Case {
    const char* what;
    std::string text;
    bool known;  // sail.mip of art/ship.vxm is known
  };
  // An entry at depth 1 without "namedBy" counts as named by the input. The row at depth
  // 2147483647 is read but names x.vxm as the model, so it does not match. In the row with
  // "nameHex" the plain "name" is "x", so the match can come only from the hex form. Checks inside
  // a document may leave out the version, which the document then gives for them.
  const Case cases[] = {
      {"one check", one, true},
      {"a list of checks", "[" + one + "," + one + "]", true},
      {"an audit with no checks", R"({"depcheckReport": 1, "checks": []})", false},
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
      {"the deepest depth there is",
       R"({"depcheckReport": 1, "input": "art/ship.vxm", "files": [)"
       R"({"name": "sail.mip", "exists": false, "namedBy": "x.vxm", "depth": 2147483647}]})",
       false},
      {"a name in hex",
       R"({"depcheckReport": 1, "input": "art/ship.vxm", "files": [)"
       R"({"name": "x", "nameHex": "7361696c2e6d6970", "exists": false, "depth": 1}]})",
       true},
      {"version 2: its checks and their summary",
       R"({"depcheckReport": 2, "checks": [{"input": "art/ship.vxm", "files": [)"
       R"({"name": "sail.mip", "path": "art/sail.mip", "exists": false, "namedBy": )"
       R"("art/ship.vxm", "namedByPath": "art/ship.vxm", "depth": 1}], "missing": 1}], )"
       R"("summary": {"models": 1, "files": 1, "missing": 1, "damaged": 0}})",
       true},
      {"version 2 of another input",
       R"({"depcheckReport": 2, "checks": [{"input": "b.vxm", "files": [)"
       R"({"name": "sail.mip", "exists": false, "depth": 1}]}], "summary": {}})",
       false},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    std::string error;
    // The path is only text here, yet it matters: an input marked as seen from the baseline is
    // resolved from "ci", so "../art/ship.vxm" becomes "art/ship.vxm". The other inputs are taken
    // from the start directory.
    ASSERT_TRUE(baseline.parse(c.text, "ci/baseline.json", error)) << c.what << ": " << error;
    Check check = checkOf("art/ship.vxm", {{"sail.mip", 0, true}});
    baseline.mark(check);
    // Compared as a yes or no, so a row with false is content with any state but kKnown.
    EXPECT_EQ(check.findings[1].baseline == BaselineState::kKnown, c.known) << c.what;
  }
}

// A refused text has to give false and a message holding the reason. In an audit's entry,
// "chainHex" runs beside "chain": it must be a list of the same length, with null where the plain
// name is exact and otherwise whole bytes in hex, two digits each. The last rows break these rules
// one at a time.
TEST(BaselineTest, RefusedDocuments) {
  struct Case {
    const char* text;
    const char* error;  // what the message must hold
  };
  // The depths sit where a careless conversion would hide the error. 4294967297 is 2^32 + 1 and
  // would turn into 1 if cut to 32 bits, as would -4294967295; 2147483648 is one past the largest
  // 32-bit signed value, and 18446744073709551617 is 2^64 + 1, past any 64-bit integer. 1.0 and
  // "1" have the right value but the wrong JSON type.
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
      {R"({"depcheckReport": 3, "checks": []})", "newer depcheck (report form 3"},
      {R"({"depcheckReport": 9, "checks": []})", "newer depcheck"},
      {R"({"depcheckReport": 1, "files": []})", "without \"input\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [{"name": "x.mip"}]})",
       "without \"exists\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [{"exists": false, "depth": 1}]})",
       "without \"name\""},
      {R"({"depcheckReport": 1, "checks": {}})", "not a list"},
      // A list is a report only when it holds reports.
      {"[]", "an empty list of checks, with no \"depcheckReport\""},
      {R"({"checks": []})", "an empty list of checks, with no \"depcheckReport\""},
      {R"({"root": "x", "checks": []})", "no \"depcheckReport\""},
      {R"([[]])", "a check is not an object"},
      // A depth that is not a whole number from 0 up to what a check reaches.
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": 4294967297}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": 2147483648}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": 18446744073709551617}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": -4294967295}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "namedBy": "a.vxm", "depth": -1}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": 1.0}]})",
       "a bad \"depth\""},
      {R"({"depcheckReport": 1, "input": "a.vxm", "files": [)"
       R"({"name": "x.mip", "exists": false, "depth": "1"}]})",
       "a bad \"depth\""},
      // An audit's chain, and the exact bytes of its names.
      {R"({"depcheckReport": 1, "folder": "art", "missing": [{"root": "a.vxm", "files": [)"
       R"({"name": "x.mip", "chain": ["a.vxm", 7]}]}]})",
       "a bad \"chain\""},
      {R"({"depcheckReport": 1, "folder": "art", "missing": [{"root": "a.vxm", "files": [)"
       R"({"name": "x.mip", "chain": ["a.vxm", "b?.vxm"], "chainHex": "62fe2e76786d"}]}]})",
       "a bad \"chain\""},
      {R"({"depcheckReport": 1, "folder": "art", "missing": [{"root": "a.vxm", "files": [)"
       R"({"name": "x.mip", "chain": ["a.vxm", "b?.vxm"], "chainHex": ["62fe2e76786d"]}]}]})",
       "a bad \"chain\""},
      {R"({"depcheckReport": 1, "folder": "art", "missing": [{"root": "a.vxm", "files": [)"
       R"({"name": "x.mip", "chain": ["a.vxm", "b?.vxm"], "chainHex": [null, "62fe2e7"]}]}]})",
       "a bad \"chain\""},
  };
  for (const Case& c : cases) {
    Baseline baseline;
    std::string error;
    EXPECT_FALSE(baseline.parse(c.text, "b.json", error)) << c.text;
    // The message has to start with the baseline's path in quotes, so that a user with several
    // files can tell which was refused; `rfind` from position 0 tests just the start.
    EXPECT_EQ(error.rfind("the baseline 'b.json' ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
  }
}

// A tree in its own folder: ship.vxm names sail.mip and wheel.vxm, which
// names rim.mip and bolt.mip; none of the three textures is there.
void writeTree(const TempDir& dir, const std::string& folder) {
  ModelWriter ship;
  // The order of the strings is the order of the names in the reports, which tests below rely on
  // when they index entries or compare whole output.
  ship.strings({"sail.mip", "wheel.vxm"});
  ModelWriter wheel;
  wheel.strings({"rim.mip", "bolt.mip"});
  // `folder` is put straight in front of the name, so it has to end in a slash or be empty.
  dir.write(folder + "ship.vxm", ship.bytes());
  dir.write(folder + "wheel.vxm", wheel.bytes());
}

TEST(BaselineRunTest, FailsOnlyOnNewMissingFiles) {
  TempDir dir;
  writeTree(dir, "repo/");
  // The tool does not make the folder of a baseline it writes, so it has to be there before the
  // first run.
  dir.makeDirectory("repo/ci");
  const std::filesystem::path repo = dir.path() / "repo";
  // Written from inside the tree, with the baseline in a folder of its own.
  ToolRun written = runDepcheckIn(repo, {"--write-baseline", "ci/base.json", "ship.vxm"});
  // Three files are missing, but without --fail-on-missing that does not make the run fail.
  ASSERT_EQ(written.status, 0) << written.err;
  // Writing a baseline does not replace the usual report beside the model.
  EXPECT_TRUE(dir.exists("repo/ship.wob"));
  const nlohmann::json document = nlohmann::json::parse(dir.read("repo/ci/base.json"));
  EXPECT_EQ(document["depcheckReport"], 2);
  EXPECT_EQ(document["summary"]["missing"], 3);
  ASSERT_EQ(document["checks"].size(), 1u);
  const nlohmann::json& stored = document["checks"][0];
  // Both the baseline and the model were given relative to the start directory, so the input could
  // be rewritten as seen from ci, and the mark says that it was.
  EXPECT_EQ(stored["inputFrom"], "baseline");
  EXPECT_EQ(stored["input"], "../ship.vxm");
  EXPECT_EQ(stored["missing"], 3);
  EXPECT_EQ(stored["files"].size(), 3u);  // the missing files only
  // Its paths are seen from its own folder, as its input is, with the
  // system's separator.
  const std::string up = std::string("..") + platform::kSeparator;
  // "path" and "namedByPath" use the system's separator, while "input" above is written with '/'
  // on any platform.
  EXPECT_EQ(stored["files"][0]["path"], up + "sail.mip");
  EXPECT_EQ(stored["files"][0]["namedByPath"], up + "ship.vxm");

  // Nothing changed: every missing file is known.
  const std::vector<std::string> strict = {"--baseline", "ci/base.json", "--fail-on-missing"};
  std::vector<std::string> arguments = strict;
  arguments.push_back("ship.vxm");
  ToolRun same = runDepcheckIn(repo, arguments);
  // All three missing files are known, so even the strict run passes.
  EXPECT_EQ(same.status, 0) << same.err;
  // Five files are the model, sail.mip, wheel.vxm, rim.mip and bolt.mip. The total of missing
  // files still includes the known ones.
  EXPECT_EQ(same.err,
            "depcheck: baseline: 'ship.vxm': 0 new missing, 3 known missing, 0 fixed\n"
            "depcheck: ship.vxm: 3 of 5 files missing (report ship.wob)\n");
  // Without --fail-on-missing, a new file is reported but fails nothing.
  dir.write("repo/rim.mip", "");
  // The new wheel.vxm names a third texture that is not on disk, while rim.mip has just been
  // created. One entry of the baseline is thus fixed and one missing file is new.
  ModelWriter wheel;
  wheel.strings({"rim.mip", "bolt.mip", "nut.mip"});
  dir.write("repo/wheel.vxm", wheel.bytes());
  ToolRun lenient = runDepcheckIn(repo, {"--baseline", "ci/base.json", "ship.vxm"});
  EXPECT_EQ(lenient.status, 0) << lenient.err;

  // rim.mip is fixed, nut.mip is new: that fails, and every report says which is which.
  arguments = strict;
  arguments.insert(arguments.end(), {"--format", "tree", "--no-hints", "ship.vxm"});
  ToolRun tree = runDepcheckIn(repo, arguments);
  // A single new missing file is enough for status 1, known ones and fixed ones notwithstanding.
  EXPECT_EQ(tree.status, 1) << tree.err;
  EXPECT_EQ(tree.out,
            "'ship.vxm' exists\n"
            "  'sail.mip' DOES NOT EXIST! (known)\n"
            "  'wheel.vxm' exists\n"
            "    'rim.mip' exists\n"
            "    'bolt.mip' DOES NOT EXIST! (known)\n"
            "    'nut.mip' DOES NOT EXIST! (new)\n");
  // The summary of --fail-on-missing names the new one only.
  EXPECT_EQ(tree.err,
            "depcheck: baseline: 'ship.vxm': 1 new missing, 2 known missing, 1 fixed\n"
            "depcheck: ship.vxm: 3 of 6 files missing (report on standard output)\n"
            "depcheck:   missing 'nut.mip'\n");
  arguments = strict;
  arguments.insert(arguments.end(), {"--format", "json", "ship.vxm"});
  ToolRun json = runDepcheckIn(repo, arguments);
  EXPECT_EQ(json.status, 1);
  // Entries follow the order of the tree above: 0 is ship.vxm, 1 sail.mip, 2 wheel.vxm, 3 rim.mip,
  // 4 bolt.mip and 5 nut.mip.
  const nlohmann::json marked = nlohmann::json::parse(json.out)["checks"][0];
  EXPECT_EQ(marked["files"][1]["baseline"], "known");
  EXPECT_FALSE(marked["files"][3].contains("baseline"));  // rim.mip is there
  EXPECT_EQ(marked["files"][5]["baseline"], "new");
  EXPECT_EQ(marked["baselineNew"], 1);
  EXPECT_EQ(marked["baselineKnown"], 2);
  EXPECT_EQ(marked["baselineFixed"], 1);
  // The text report's lines stay as they are.
  ToolRun text = runDepcheckIn(
      repo, arguments = {"--baseline", "ci/base.json", "-o", "-", "--missing-only", "ship.vxm"});
  // All three missing files are listed, without the "(known)" and "(new)" marks that the tree
  // format adds.
  EXPECT_EQ(text.out,
            "File 'sail.mip' DOES NOT EXIST!\n"
            "File 'bolt.mip' DOES NOT EXIST!\n"
            "File 'nut.mip' DOES NOT EXIST!\n");
  // A JSON report is a baseline too.
  ASSERT_EQ(runDepcheckIn(repo, {"--format", "json", "-o", "now.json", "ship.vxm"}).status, 0);
  // now.json was written after the change, so nut.mip is known to it, although it is new to
  // ci/base.json.
  EXPECT_EQ(runDepcheckIn(repo, {"--baseline", "now.json", "--fail-on-missing", "ship.vxm"}).status,
            0);
}

// A baseline kept inside a tree has to go on working after the tree has moved. That rests on the
// input being stored relative to the baseline's folder; a path from the old start directory, or an
// absolute one, would point at a place that is gone.
TEST(BaselineRunTest, WorksFromAnotherCheckout) {
  TempDir dir;
  writeTree(dir, "old/repo/");
  ASSERT_EQ(
      runDepcheckIn(dir.path() / "old", {"--write-baseline", "repo/base.json", "repo/ship.vxm"})
          .status,
      0);
  // Here both paths are absolute, which also allows a relative form to be stored, so this baseline
  // can move as well.
  ASSERT_EQ(
      runDepcheckIn(dir.path(), {"--write-baseline", (dir.path() / "old/repo/abs.json").string(),
                                 (dir.path() / "old/repo/ship.vxm").string()})
          .status,
      0);
  // Takes away the place both baselines were written in, so a later match cannot come from the old
  // path.
  std::filesystem::rename(dir.path() / "old" / "repo", dir.path() / "Checkout");
  struct Case {
    std::filesystem::path where;
    std::vector<std::string> arguments;
  };
  const std::string moved = (dir.path() / "Checkout").string();
  const Case cases[] = {
      {dir.path(), {"--baseline", "Checkout/base.json", "checkout/ship.vxm"}},
      {dir.path() / "Checkout", {"--baseline", "base.json", "ship.vxm"}},
      {dir.path(), {"--baseline", moved + "/abs.json", moved + "/ship.vxm"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--fail-on-missing");
    const ToolRun result = runDepcheckIn(c.where, arguments);
    EXPECT_EQ(result.status, 0) << c.arguments[1] << ": " << result.err;
    // Status 0 shows only that nothing is new; the counts also show that no entry went unmatched
    // and was taken as fixed.
    EXPECT_NE(result.err.find(": 0 new missing, 3 known missing, 0 fixed\n"), std::string::npos)
        << c.arguments[1] << ": " << result.err;
  }
}

// A baseline whose path and whose model's path are not both relative or both
// absolute keeps the model's path as given, and matches it again.
TEST(BaselineRunTest, InputStoredAsGivenMatchesAgain) {
  TempDir dir;
  writeTree(dir, "repo/");
  const std::string absolute = (dir.path() / "ci/abs.json").string();
  const std::string model = (dir.path() / "repo/ship.vxm").string();
  struct Case {
    const char* name;
    std::vector<std::string> written;
    std::vector<std::string> used;
  };
  // No relative form exists in these cases: in the first two one path is absolute and the other is
  // not, and in the third the way down from ".." would need the name of the start directory. Each
  // later run starts in the same directory as its writing run, which a relative input stored as
  // given needs to be found again.
  const Case cases[] = {
      {"absolute baseline",
       {"--write-baseline", absolute, "repo/ship.vxm"},
       {"--baseline", absolute, "repo/ship.vxm"}},
      {"absolute model",
       {"--write-baseline", "ci/rel.json", model},
       {"--baseline", "ci/rel.json", model}},
      {"above the start",
       {"--write-baseline", "../up.json", "ship.vxm"},
       {"--baseline", "../up.json", "ship.vxm"}},
  };
  // Two of the baselines go into this folder, so it has to exist before the loop runs the tool.
  std::filesystem::create_directories(dir.path() / "ci");
  for (const Case& c : cases) {
    // The last case starts inside repo, which keeps "../up.json" within the temporary folder.
    const std::filesystem::path where =
        std::string(c.name) == "above the start" ? dir.path() / "repo" : dir.path();
    ASSERT_EQ(runDepcheckIn(where, c.written).status, 0) << c.name;
    std::vector<std::string> arguments = c.used;
    arguments.push_back("--fail-on-missing");
    const ToolRun result = runDepcheckIn(where, arguments);
    EXPECT_EQ(result.status, 0) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(": 0 new missing, 3 known missing, 0 fixed\n"), std::string::npos)
        << c.name << ": " << result.err;
  }
}

// A written baseline matches its input as the same file from any directory
// and under any spelling of its path.
TEST(BaselineRunTest, MatchesFromAnyDirectory) {
  TempDir dir;
  writeTree(dir, "repo/art/");
  dir.makeDirectory("repo/ci");
  const std::filesystem::path repo = dir.path() / "repo";
  ASSERT_EQ(runDepcheckIn(repo, {"--write-baseline", "ci/base.json", "art/ship.vxm"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(dir.read("repo/ci/base.json"))["checks"][0]["input"],
            "../art/ship.vxm");
  const std::string absolute = (repo / "art" / "ship.vxm").string();
  struct Case {
    const char* what;
    std::filesystem::path where;
    std::string baseline;
    std::string model;
  };
  // The stored input is "../art/ship.vxm" seen from repo/ci, which is repo/art/ship.vxm wherever
  // the run starts. From repo/art the model is just "ship.vxm", and made absolute it gives the
  // same path. In "../art/./x/../ship.vxm" no folder x exists, so '.' and "x/.." have to be folded
  // away as text.
  const Case cases[] = {
      {"from the model's folder", repo / "art", "../ci/base.json", "ship.vxm"},
      {"from the baseline's folder", repo / "ci", "base.json", "../art/ship.vxm"},
      {"from above the tree", dir.path(), "repo/ci/base.json", "repo/art/ship.vxm"},
      {"from a folder beside the tree", dir.path() / "repo/ci", "./../ci/base.json",
       "../art/./x/../ship.vxm"},
      {"with the model's path absolute", repo / "ci", "base.json", absolute},
      {"with the baseline's path absolute", repo / "art", (repo / "ci/base.json").string(),
       "ship.vxm"},
  };
  for (const Case& c : cases) {
    const ToolRun result = runDepcheckIn(
        c.where, {"--baseline", c.baseline, "--fail-on-missing", "--format", "tree", c.model});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(": 0 new missing, 3 known missing, 0 fixed\n"), std::string::npos)
        << c.what << ": " << result.err;
  }
  // Another file of the same name is another input.
  writeTree(dir, "repo/other/");
  const ToolRun other = runDepcheckIn(
      repo / "other",
      {"--baseline", "../ci/base.json", "--fail-on-missing", "--format", "tree", "ship.vxm"});
  // The tree has the same names and contents, but its input is another file, so the three missing
  // files are new. None is fixed either, since the stored entries belong to an input that was not
  // checked.
  EXPECT_EQ(other.status, 1) << other.err;
  EXPECT_NE(other.err.find(": 3 new missing, 0 known missing, 0 fixed\n"), std::string::npos)
      << other.err;
}

#ifndef _WIN32
// A model reached through a link to its folder is the same input as by its
// own path, whichever way either run named it, and from a directory that
// is itself reached through a link: before, every known missing file of
// such a run was new.
TEST(BaselineRunTest, InputsThroughLinksAreTheSameFile) {
  TempDir dir;
  writeTree(dir, "repo/art/");
  dir.makeDirectory("repo/ci");
  // A relative link target is resolved from the folder that holds the link, so both links point
  // into this temporary tree.
  std::filesystem::create_directory_symlink("repo/art", dir.file("linked"));
  std::filesystem::create_directory_symlink("repo", dir.file("checkout"));
  struct Case {
    const char* what;
    std::filesystem::path where;
    std::vector<std::string> written;  // the run that writes the baseline
    std::string baseline;
    std::string model;
  };
  // In these cases the absolute paths differ as text, for example linked/ship.vxm and
  // repo/art/ship.vxm, so the match has to come from the identity of the file. In the last one
  // '..' is taken from the real folder behind checkout, which is repo, and so leads to the
  // temporary folder itself.
  const Case cases[] = {
      {"written through the link, read by the path",
       dir.path(),
       {"--write-baseline", "b1.json", "linked/ship.vxm"},
       "b1.json",
       "repo/art/ship.vxm"},
      {"written by the path, read through the link",
       dir.path(),
       {"--write-baseline", "b2.json", "repo/art/ship.vxm"},
       "b2.json",
       "linked/ship.vxm"},
      {"read from a directory reached through a link",
       dir.path() / "checkout",
       {"--write-baseline", "ci/b3.json", "art/ship.vxm"},
       "../repo/ci/b3.json",
       "../linked/ship.vxm"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(runDepcheckIn(c.where, c.written).status, 0) << c.what;
    const ToolRun result = runDepcheckIn(
        c.where, {"--baseline", c.baseline, "--fail-on-missing", "--format", "tree", c.model});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(": 0 new missing, 3 known missing, 0 fixed\n"), std::string::npos)
        << c.what << ": " << result.err;
  }
}
#endif

// The spellings of one missing file are known as that file, and fixed once.
TEST(BaselineRunTest, SpellingsOfOneFileAreOneFile) {
  TempDir dir;
  // Seven names in all: the model, five spellings of x.mip, and y.mip. None of the textures is on
  // disk when the baseline is written.
  dir.write("m.vxm",
            ModelWriter()
                .strings({"x.mip", "./x.mip", "d/../x.mip", ".\\x.mip", "d\\..\\x.mip", "y.mip"})
                .bytes());
  ASSERT_EQ(runDepcheckIn(dir.path(), {"--write-baseline", "b.json", "m.vxm"}).status, 0);
  dir.write("y.mip", "");
  const ToolRun result =
      runDepcheckIn(dir.path(), {"--baseline", "b.json", "--fail-on-missing", "m.vxm"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Each spelling is a missing file of its own in the counts, so 5 are known and 5 of 7 are
  // missing, while y.mip, which was created in between, is the one fixed file.
  EXPECT_EQ(result.err,
            "depcheck: baseline: 'm.vxm': 0 new missing, 5 known missing, 1 fixed\n"
            "depcheck: m.vxm: 5 of 7 files missing (report m.wob)\n");
}

// An audit knows a missing file that a model named by a name that is not
// UTF-8 brought in, by that name's bytes.
TEST(BaselineRunTest, AuditKnowsModelsNamedInAnyBytes) {
  TempDir dir;
  // The byte 0xfe cannot occur in UTF-8, so a JSON string cannot hold this name exactly, and a
  // comparison by the plain text alone could not tell it from a similar name.
  const std::string sub = "sub\xfe.vxm";
  dir.write("au/root.vxm", ModelWriter().strings({sub}).bytes());
  dir.write("au/" + sub, ModelWriter().strings({"gone.mip"}).bytes());
  ASSERT_EQ(
      runDepcheckIn(dir.path(), {"--audit", "au", "--format", "json", "-o", "au.json"}).status, 0);
  // Makes sure the report really carries the exact bytes; without them the runs below would not
  // test what they are meant to.
  ASSERT_TRUE(
      nlohmann::json::parse(dir.read("au.json"))["missing"][0]["files"][0].contains("chainHex"));
  const std::vector<std::string> strict = {"--audit",  "au",   "--baseline",       "au.json",
                                           "--format", "json", "--fail-on-missing"};
  // The audit is compared with its own earlier report. gone.mip is known only if the model that
  // names it is recognised by its bytes.
  const ToolRun same = runDepcheckIn(dir.path(), strict);
  EXPECT_EQ(same.status, 0) << same.err;
  const nlohmann::json marked = nlohmann::json::parse(same.out)["missing"][0]["files"];
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0]["baseline"], "known");
  // A file that model names now is new.
  dir.write("au/" + sub, ModelWriter().strings({"gone.mip", "lost.mip"}).bytes());
  const ToolRun fresh = runDepcheckIn(dir.path(), strict);
  // lost.mip is named by the same model but is not in au.json, so the strict audit fails.
  EXPECT_EQ(fresh.status, 1) << fresh.err;
  const nlohmann::json files = nlohmann::json::parse(fresh.out)["missing"][0]["files"];
  ASSERT_EQ(files.size(), 2u);
  // The expected state is chosen by name, so the order of the two entries does not matter.
  for (const nlohmann::json& file : files)
    EXPECT_EQ(file["baseline"], file["name"] == "gone.mip" ? "known" : "new") << file["name"];
}

TEST(BaselineRunTest, BadBaselinesAreUsageErrors) {
  TempDir dir;
  writeTree(dir, "");
  dir.write("damaged.json", R"({"depcheckReport": 1, "input": "ship.vxm", "files": [{"na)");
  dir.write("foreign.json", R"({"name": "some-package", "version": "2.0.0"})");
  dir.write("newer.json", R"({"depcheckReport": 7, "input": "ship.vxm", "files": []})");
  dir.write("list.json", "[]");
  dir.write("checks.json", R"({"checks": []})");
  dir.write("deep.json", R"({"depcheckReport": 1, "input": "ship.vxm", "files": [)"
                         R"({"name": "sail.mip", "exists": false, "namedBy": "ship.vxm",)"
                         R"( "depth": 4294967297}]})");
  // absent.json is not written above, so that row covers a file that cannot be read, next to those
  // that can be read but are refused.
  const char* const files[] = {"damaged.json", "foreign.json", "newer.json", "absent.json",
                               "list.json",    "checks.json",  "deep.json"};
  for (const char* file : files) {
    const ToolRun result =
        runDepcheckIn(dir.path(), {"--baseline", file, "--fail-on-missing", "ship.vxm"});
    // Status 2 sets a baseline that cannot be used apart from status 1, which means new missing
    // files were found.
    EXPECT_EQ(result.status, 2) << file;
    EXPECT_EQ(result.err.rfind("depcheck: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
    // The first line break has to be the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // The baseline is refused before a report is written, so a failed run leaves nothing beside
    // the model.
    EXPECT_FALSE(dir.exists("ship.wob")) << file;
  }
  EXPECT_EQ(runDepcheckIn(dir.path(), {"--write-baseline", "nowhere/b.json", "ship.vxm"}).status,
            2);
  // Kept to show that the refused run below left the model's bytes alone.
  const std::string model = dir.read("ship.vxm");
  // The baseline's path is the model's own in other capitals. Writing there could overwrite the
  // model where file names ignore case, and the tool refuses it as a usage error.
  EXPECT_EQ(runDepcheckIn(dir.path(), {"--write-baseline", "SHIP.vxm", "ship.vxm"}).status, 2);
  EXPECT_EQ(dir.read("ship.vxm"), model);
}

TEST(BaselineRunTest, SeveralModelsInOneBaseline) {
  TempDir dir;
  writeTree(dir, "a/");
  writeTree(dir, "b/");
  ASSERT_EQ(runDepcheckIn(dir.path(), {"--write-baseline", "all.json", "a/ship.vxm", "b/ship.vxm"})
                .status,
            0);
  const nlohmann::json stored = nlohmann::json::parse(dir.read("all.json"))["checks"];
  ASSERT_TRUE(stored.is_array());
  // The checks are stored in the order of the arguments. The baseline lies in the start directory,
  // so the inputs need no '..'.
  EXPECT_EQ(stored[1]["input"], "b/ship.vxm");
  dir.write("b/sail.mip", "");
  const ToolRun result = runDepcheckIn(
      dir.path(), {"--baseline", "all.json", "--fail-on-missing", "a/ship.vxm", "b/ship.vxm"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Each model is judged against its own entries: creating b/sail.mip fixes one file for b and
  // changes nothing for a, though both trees use the same names. The last line adds both up, 3 + 2
  // missing of 5 + 5 files.
  EXPECT_EQ(result.err,
            "depcheck: baseline: 'a/ship.vxm': 0 new missing, 3 known missing, 0 fixed\n"
            "depcheck: baseline: 'b/ship.vxm': 0 new missing, 2 known missing, 1 fixed\n"
            "depcheck: a/ship.vxm: 3 of 5 files missing (report a/ship.wob)\n"
            "depcheck: b/ship.vxm: 2 of 5 files missing (report b/ship.wob)\n"
            "depcheck: 5 of 10 files missing in 2 of 2 models\n");
  // Checks made side by side are marked as those made one after another.
  const auto tree = [&](const char* jobs) {
    return runDepcheckIn(dir.path(), {"-j", jobs, "--format", "tree", "--baseline", "all.json",
                                      "a/ship.vxm", "b/ship.vxm"})
        .out;
  };
  // Without this, the comparison that follows would also hold for two outputs with no marks at
  // all.
  EXPECT_NE(tree("1").find(" (known)"), std::string::npos);
  EXPECT_EQ(tree("4"), tree("1"));
}

}  // namespace

}  // namespace depcheck
