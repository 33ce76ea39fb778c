// The summary on standard error that ends a check, off a terminal and on
// one, and the inputs that cannot be models.
#include "cli/run_summary.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "platform/path_text.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

const char kRed[] = "\x1b[31m";
const char kGreen[] = "\x1b[32m";
const char kPlain[] = "\x1b[m";

// art/knight.vxm -> textures\armour.mip, textures\shield.mip (missing; a
//                   .png of it is there), helm.vxm
// art/helm.vxm   -> plume.mip (missing), visor.mip
// art/clean.vxm  -> textures\armour.mip
// art/many.vxm   -> eight textures, all missing
class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("art/knight.vxm",
               ModelWriter()
                   .strings({"textures\\armour.mip", "textures\\shield.mip", "helm.vxm"})
                   .bytes());
    dir_.write("art/helm.vxm", ModelWriter().strings({"plume.mip", "visor.mip"}).bytes());
    dir_.write("art/clean.vxm", ModelWriter().strings({"textures\\armour.mip"}).bytes());
    std::vector<std::string> gone;
    for (int i = 1; i <= 8; ++i) gone.push_back("gone_" + std::string(1, char('a' + i)) + ".mip");
    dir_.write("art/many.vxm", ModelWriter().strings(gone).bytes());
    dir_.write("art/textures/armour.mip", "");
    dir_.write("art/textures/shield.png", "");
    dir_.write("art/visor.mip", "");
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }

  TempDir dir_;
};

TEST_F(SummaryTest, OffATerminal) {
  const std::string knight = "depcheck: art/knight.vxm: 2 of 6 files missing";
  // The best hint by its path from the start directory, with the system's
  // separator.
  const std::string named = "depcheck:   missing 'textures\\shield.mip'; other extension: '" +
                            platform::withSystemSeparators("art/textures/shield.png") +
                            "'\n"
                            "depcheck:   missing 'plume.mip'\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"art/knight.vxm"}, 0, knight + " (report art/knight.wob)\n"},
      // A clean check says nothing off a terminal.
      {{"art/clean.vxm"}, 0, ""},
      {{"-o", "-", "art/knight.vxm"}, 0, knight + " (report on standard output)\n"},
      {{"--format", "tree", "-o", "k.txt", "art/knight.vxm"}, 0, knight + " (report k.txt)\n"},
      // --fail-on-missing names the first missing files with their best
      // hint, looked for even though the text report shows none.
      {{"--fail-on-missing", "art/knight.vxm"}, 1, knight + " (report art/knight.wob)\n" + named},
      {{"--fail-on-missing", "--format", "json", "art/knight.vxm"},
       1,
       knight + " (report on standard output)\n" + named},
      {{"--fail-on-missing", "--no-hints", "art/knight.vxm"},
       1,
       knight + " (report art/knight.wob)\n"
                "depcheck:   missing 'textures\\shield.mip'\n"
                "depcheck:   missing 'plume.mip'\n"},
      {{"--fail-on-missing", "art/many.vxm"},
       1,
       "depcheck: art/many.vxm: 8 of 9 files missing (report art/many.wob)\n"
       "depcheck:   missing 'gone_b.mip'\n"
       "depcheck:   missing 'gone_c.mip'\n"
       "depcheck:   missing 'gone_d.mip'\n"
       "depcheck:   missing 'gone_e.mip'\n"
       "depcheck:   missing 'gone_f.mip'\n"
       "depcheck:   and 3 more\n"},
      // Several models: a line for each that misses a file, then the total.
      {{"art/knight.vxm", "art/clean.vxm", "art/many.vxm"},
       0,
       knight + " (report art/knight.wob)\n"
                "depcheck: art/many.vxm: 8 of 9 files missing (report art/many.wob)\n"
                "depcheck: 10 of 17 files missing in 2 of 3 models\n"},
      {{"-j", "4", "-o", "all.txt", "art/knight.vxm", "art/clean.vxm", "art/many.vxm"},
       0,
       knight + "\n"
                "depcheck: art/many.vxm: 8 of 9 files missing\n"
                "depcheck: 10 of 17 files missing in 2 of 3 models (report all.txt)\n"},
      // Checks made side by side name the same files, with the same hints.
      {{"-j", "4", "--fail-on-missing", "--no-report", "art/knight.vxm", "art/clean.vxm",
        "art/knight.vxm"},
       1,
       knight + "\n" + named + knight + "\n" + named +
           "depcheck: 4 of 14 files missing in 2 of 3 models\n"},
      {{"art/clean.vxm", "art/clean.vxm"}, 0, ""},
      // -q: no summary, no notes; of -q and -v the last one given counts.
      {{"-q", "--fail-on-missing", "art/knight.vxm", "art/many.vxm"}, 1, ""},
      {{"-v", "-q", "art/knight.vxm"}, 0, ""},
      {{"-q", "-v", "--no-hints", "art/knight.vxm"}, 0, knight + " (report art/knight.wob)\n"},
      // Colour only when asked for, off a terminal.
      {{"--color=never", "art/knight.vxm"}, 0, knight + " (report art/knight.wob)\n"},
      {{"--color", "auto", "art/knight.vxm"}, 0, knight + " (report art/knight.wob)\n"},
      {{"--color=always", "art/knight.vxm"},
       0,
       std::string("depcheck: art/knight.vxm: ") + kRed + "2 of 6 files missing" + kPlain +
           " (report art/knight.wob)\n"},
      {{"--color=always", "art/clean.vxm", "art/many.vxm"},
       0,
       std::string("depcheck: art/many.vxm: ") + kRed + "8 of 9 files missing" + kPlain +
           " (report art/many.wob)\n" + "depcheck: " + kRed + "8 of 11 files missing" + kPlain +
           " in 1 of 2 models\n"},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::string& argument : c.arguments) row += argument + " ";
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << row << result.err;
    EXPECT_EQ(result.err, c.err) << row;
  }
}

// The summary is the last thing said: after the notes of -v, the
// baseline's line and the pack's.
TEST_F(SummaryTest, ComesLast) {
  const ToolRun verbose = run({"-v", "--no-hints", "--pack", "packed", "art/knight.vxm"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.err,
            "depcheck: pack: 2 files are missing; the manifest lists them\n"
            "depcheck: art/knight.vxm: 2 of 6 files missing (report art/knight.wob)\n");
  const ToolRun quiet = run({"-q", "--pack", "packed2", "art/knight.vxm"});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_TRUE(dir_.exists("packed2/pack.json"));
}

#ifdef __linux__
// On a terminal a clean check says so, and the counts are coloured unless
// NO_COLOR (not empty) or --color=never says otherwise.
TEST_F(SummaryTest, OnATerminal) {
  using Environment = std::vector<std::pair<std::string, std::string>>;
  const std::string clean = "depcheck: art/clean.vxm: ";
  struct Case {
    std::vector<std::string> arguments;
    Environment environment;
    std::string err;
  };
  const Case cases[] = {
      {{"art/clean.vxm"}, {}, clean + kGreen + "all 2 files present" + kPlain + "\n"},
      {{"art/clean.vxm"}, {{"NO_COLOR", "1"}}, clean + "all 2 files present\n"},
      {{"art/clean.vxm"},
       {{"NO_COLOR", ""}},
       clean + kGreen + "all 2 files present" + kPlain + "\n"},
      {{"--color=always", "art/clean.vxm"},
       {{"NO_COLOR", "1"}},
       clean + kGreen + "all 2 files present" + kPlain + "\n"},
      {{"--color=never", "art/clean.vxm"}, {}, clean + "all 2 files present\n"},
      {{"art/knight.vxm"},
       {},
       std::string("depcheck: art/knight.vxm: ") + kRed + "2 of 6 files missing" + kPlain +
           " (report art/knight.wob)\n"},
      {{"art/clean.vxm", "art/clean.vxm"},
       {},
       std::string("depcheck: ") + kGreen + "all 4 files present" + kPlain + " in 2 models\n"},
      {{"-q", "art/clean.vxm"}, {}, ""},
      {{"-q", "art/knight.vxm"}, {}, ""},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::string& argument : c.arguments) row += argument + " ";
    for (const auto& [name, value] : c.environment) row += name + "=" + value + " ";
    const ToolRun result = runDepcheckOnTerminal(dir_.path(), c.arguments, c.environment);
    EXPECT_EQ(result.status, 0) << row;
    EXPECT_EQ(result.err, c.err) << row;
  }
}
#else
TEST_F(SummaryTest, OnATerminal) {
  GTEST_SKIP() << "needs a pseudo-terminal (openpty), which the Windows build under Wine has not";
}
#endif

// An input that cannot be a model keeps its one-line report and its exit
// status, and is named on standard error, even with -q.
TEST_F(SummaryTest, InputsThatCannotBeModelsAreNamed) {
  dir_.makeDirectory("art/props");
  dir_.makeDirectory("folder.vxm");
  dir_.makeDirectory("my art");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    const char* report;  // the report written, or null
  };
  const Case cases[] = {
      {{"nothere.vxm"},
       0,
       "depcheck: nothere.vxm: no such file (report nothere.wob)\n",
       "nothere.wob"},
      {{"-q", "--fail-on-missing", "nothere.vxm"},
       1,
       "depcheck: nothere.vxm: no such file (report nothere.wob)\n",
       "nothere.wob"},
      {{"--no-report", "nothere.vxm"}, 0, "depcheck: nothere.vxm: no such file\n", nullptr},
      {{"-o", "-", "nothere.vxm"},
       0,
       "depcheck: nothere.vxm: no such file (report on standard output)\n",
       nullptr},
      {{"art/props"},
       0,
       "depcheck: art/props is a folder, not a model (report art/prwob); to audit it: "
       "depcheck --audit art/props\n",
       "art/prwob"},
      {{"folder.vxm"},
       0,
       "depcheck: folder.vxm is a folder, not a model (report folder.wob); to audit it: "
       "depcheck --audit folder.vxm\n",
       "folder.wob"},
#ifdef _WIN32
      {{"--no-report", "my art"},
       0,
       "depcheck: my art is a folder, not a model; to audit it: depcheck --audit \"my art\"\n",
       nullptr},
#else
      {{"--no-report", "my art"},
       0,
       "depcheck: my art is a folder, not a model; to audit it: depcheck --audit 'my art'\n",
       nullptr},
      {{"--no-report", "/dev/null"},
       0,
       "depcheck: /dev/null is a character device, not a model\n",
       nullptr},
#endif
      // Among others: named in its place, and counted in the total.
      {{"art/clean.vxm", "nothere.vxm", "art/knight.vxm"},
       0,
       "depcheck: nothere.vxm: no such file (report nothere.wob)\n"
       "depcheck: art/knight.vxm: 2 of 6 files missing (report art/knight.wob)\n"
       "depcheck: 3 of 9 files missing in 2 of 3 models\n",
       "nothere.wob"},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::string& argument : c.arguments) row += argument + " ";
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << row;
    EXPECT_EQ(result.err, c.err) << row;
    if (c.report != nullptr) {
      EXPECT_EQ(dir_.read(c.report).rfind("File '", 0), 0u) << row;
      EXPECT_NE(dir_.read(c.report).find("' DOES NOT EXIST!\n"), std::string::npos) << row;
    }
  }
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir_.file("pipe.vxm").c_str(), 0644), 0);
  const ToolRun pipe = run({"pipe.vxm"});
  EXPECT_EQ(pipe.status, 0);
  EXPECT_EQ(pipe.err, "depcheck: pipe.vxm is a named pipe, not a model (report pipe.wob)\n");
  EXPECT_EQ(dir_.read("pipe.wob"), "File 'pipe.vxm' DOES NOT EXIST!\n");
#endif
}

#ifndef _WIN32
// A model that may not be read is named with the reason (as an ordinary
// user: root reads anything).
TEST_F(SummaryTest, UnreadableInputIsNamedWithTheReason) {
  dir_.write("locked.vxm", ModelWriter().strings({"a.mip"}).bytes());
  std::filesystem::permissions(dir_.file("locked.vxm"), std::filesystem::perms::none);
  openToEveryone(dir_.path());
  std::filesystem::permissions(dir_.file("locked.vxm"), std::filesystem::perms::none);
  const ToolRun result = runDepcheckAsOrdinaryUserIn(dir_.path(), {"--no-report", "locked.vxm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "depcheck: locked.vxm: permission denied\n");
}
#endif

// The lines themselves, without a run.
TEST(RunSummaryTest, Lines) {
  CheckOutcome one;
  one.input = "lone.vxm";
  one.files = 1;
  RunSummary::Settings settings;
  settings.terminal = true;
  RunSummary lone(settings);
  lone.add(one);
  EXPECT_EQ(lone.lines(), std::vector<std::string>({"lone.vxm: 1 file present"}));
  // Control bytes of a path are escaped as the reports escape them.
  CheckOutcome odd;
  odd.input = "odd\n.vxm";
  odd.files = 1;
  odd.missing = 1;
  odd.report = "odd\\x0a.wob";
  RunSummary oddSummary(RunSummary::Settings{});
  oddSummary.add(odd);
  EXPECT_EQ(oddSummary.lines(),
            std::vector<std::string>({"odd\\x0a.vxm: 1 of 1 file missing (report odd\\x0a.wob)"}));
}

}  // namespace

}  // namespace depcheck
