// Whole checks of small trees, in process.
#include "depcheck/dependency_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "depcheck/text_report.h"
#include "model/model_writer.h"
#include "testing/temp_dir.h"

namespace {

// The whole report is compared as one string, so the order of the lines counts as much as their
// wording.
std::string textOf(const Check& check) {
  ReportOutput out;
  renderTextReport(check, ReportOptions(), out);
  return out.text();
}

// GoogleTest builds this fixture anew for each test, so the temporary tree and the listings held
// by files_ start fresh, while checks within one test share both.
class DependencyCheckTest : public ::testing::Test {
 protected:
  Check check(const std::string& model, bool spellings = false) {
    CheckSettings settings;
    settings.wantSpellings = spellings;
    return runCheck(files_, (dir_.path() / model).string(), settings);
  }

  TempDir dir_;
  platform::FileSystem files_;
};

TEST_F(DependencyCheckTest, WalksBreadthFirstAndRecordsWhoNamedEachFile) {
  ModelWriter ship;
  ship.strings({"hull", "wheel", "sail.mip"});
  // Neither string has an extension: the texture record turns 'hull' into 'hull.mip', the
  // sub-model record 'wheel' into 'wheel.vxm'. 'sail.mip' has no record and is found by its text
  // alone.
  ship.primitives({textureRecord(ship.offsetOf("hull")), subModelRecord(ship.offsetOf("wheel"))});
  ModelWriter wheel;
  wheel.strings({"rim.mip", "ship.vxm"});
  dir_.write("art/ship.vxm", ship.bytes());
  dir_.write("art/wheel.vxm", wheel.bytes());
  // The capital H differs from the folded name 'hull.mip', which gives diskPath a spelling to
  // record.
  dir_.write("art/Hull.mip", "");
  const Check result = check("art/ship.vxm", true);
  const std::string input = (dir_.path() / "art/ship.vxm").string();
  EXPECT_EQ(textOf(result), "File '" + foldedCopy(input) +
                                "' exists\n"
                                "File 'hull.mip' exists\n"
                                "File 'wheel.vxm' exists\n"
                                "File 'sail.mip' DOES NOT EXIST!\n"
                                "File 'rim.mip' DOES NOT EXIST!\n"
                                "File 'ship.vxm' exists\n");
  ASSERT_EQ(result.findings.size(), 6u);
  EXPECT_EQ(result.findings[1].namedBy, 0);
  // Slot 4 is rim.mip, queued behind the three names from ship.vxm; wheel.vxm in slot 2 named it,
  // hence depth 2.
  EXPECT_EQ(result.findings[4].namedBy, 2);
  EXPECT_EQ(result.findings[4].depth, 2);
  EXPECT_EQ(result.findings[1].diskPath, "Hull.mip");
  EXPECT_EQ(result.findings[3].absence, platform::Absence::kNotFound);
  // Pass 1 takes the input, pass 2 hull, wheel and sail, pass 3 rim and ship.vxm. That last name
  // is the input under a different text, so it has its own slot and is read again: three models
  // from two files.
  EXPECT_EQ(result.passes, 3);
  EXPECT_EQ(result.modelsRead, 3);
  EXPECT_EQ(result.models.size(), 3u);
}

// The input's own path, named inside it, means a file below the input's
// folder; without a folder part it is the input itself.
TEST_F(DependencyCheckTest, AModelNamingItsOwnPath) {
  // A path relative to the current directory, below it.
  const std::string folder = "depcheck-self-" + dir_.path().filename().string();
  const std::string relative = folder + "/art/ship.vxm";
  const std::string absolute = (std::filesystem::current_path() / relative).generic_string();
  std::filesystem::create_directories(folder + "/art");
  writeFile(relative, ModelWriter().strings({relative, "ship.vxm", absolute}).bytes());
  CheckSettings settings;
  const Check nested = runCheck(files_, relative, settings);
  const Check same = runCheck(files_, absolute, settings);
  // The folder lies in the current directory, outside dir_, so the test removes it itself, and
  // before the first ASSERT, which would return early.
  std::filesystem::remove_all(folder);
  ASSERT_EQ(nested.names.count(), 4);
  EXPECT_EQ(nested.names.at(1)->existence, Existence::kMissing) << "art/art/ship.vxm is not there";
  EXPECT_EQ(nested.names.at(2)->existence, Existence::kPresent);
  EXPECT_EQ(nested.names.at(3)->existence, Existence::kPresent);
  // From its absolute path, the same text is the same file: one line.
  EXPECT_EQ(same.names.count(), 3);
}

TEST_F(DependencyCheckTest, DotDotIsText) {
  // Seen from art/, the first '..' cancels 'nowhere' and the second leaves art/, which gives x.mip
  // at the top. No folder 'nowhere' exists, so the path must be reduced as text before the disk is
  // asked.
  dir_.write("art/ship.vxm", ModelWriter().strings({"nowhere\\..\\..\\x.mip"}).bytes());
  dir_.write("x.mip", "");
  EXPECT_EQ(check("art/ship.vxm").names.at(1)->existence, Existence::kPresent);
}

// Two checks with different base folders, one after the other in one
// process, share the listings and leave the current directory alone.
TEST_F(DependencyCheckTest, ChecksShareTheCacheAndKeepTheCurrentDirectory) {
  dir_.write("a/m.vxm", ModelWriter().strings({"t.mip", "../shared/s.mip"}).bytes());
  dir_.write("b/m.vxm", ModelWriter().strings({"t.mip", "../shared/s.mip"}).bytes());
  // Only a/ holds t.mip, so the second check finds it missing only if names resolve against b/.
  dir_.write("a/t.mip", "");
  dir_.write("shared/S.mip", "");
  const std::filesystem::path before = std::filesystem::current_path();
  const Check first = check("a/m.vxm");
  // The first check has listed a/ and shared/ by now, so the second should add b/ alone.
  const int listings = files_.listingsRead();
  const Check second = check("b/m.vxm");
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(first.names.at(1)->existence, Existence::kPresent);
  EXPECT_EQ(second.names.at(1)->existence, Existence::kMissing);
  EXPECT_EQ(second.names.at(2)->existence, Existence::kPresent);
#ifndef _WIN32  // Windows lists nothing itself
  EXPECT_EQ(files_.listingsRead(), listings + 1) << "only b/ is new";
#else
  (void)listings;
#endif
}

}  // namespace
