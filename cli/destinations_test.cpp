// The one rule of every file a run writes: never a file it reads or finds,
// under any name, nor another of its outputs; refused before anything is
// written. End to end, with the built tool.
#include "cli/destinations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

namespace fs = std::filesystem;

std::string modelNaming(const std::vector<std::string>& names) {
  return ModelWriter().strings(names).bytes();
}

// Every file below `root` (links as what they are), with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
    if (entry.is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(entry.path()).generic_string();
    } else if (entry.is_regular_file()) {
      files[relative] = readFile(entry.path());
    } else {
      files[relative] = "/";
    }
  }
  return files;
}

// a.vxm names x.mip. a.wob, where a.vxm's report goes, is a model itself,
// and b.vxm a link to it. q.vxm.vxm's report goes to q.vxm.wob, which
// c.vxm names (a model, by its name). l.vxm names files reached under
// other names: a link to a file, a file through a link to its folder, a
// second hard link. z.vxm names nothing.
class DestinationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("a.vxm", modelNaming({"x.mip"}));
    dir_.write("x.mip", "x");
    dir_.write("a.wob", modelNaming({}));
    dir_.write("q.vxm.vxm", modelNaming({}));
    dir_.write("q.vxm.wob", modelNaming({}));
    dir_.write("c.vxm", modelNaming({"q.vxm.wob"}));
    dir_.write("z.vxm", modelNaming({}));
    dir_.write("hard.txt", "hard");
    fs::create_hard_link(dir_.file("hard.txt"), dir_.file("hard.mip"));
    dir_.write("list.txt", "z.vxm\n");
#ifndef _WIN32
    fs::create_symlink("a.wob", dir_.file("b.vxm"));
    dir_.write("target.txt", "target");
    fs::create_symlink("target.txt", dir_.file("alias.mip"));
    dir_.write("real/t.mip", "t");
    fs::create_directory_symlink("real", dir_.file("linkdir"));
    dir_.write("l.vxm", modelNaming({"alias.mip", "linkdir\\t.mip", "hard.mip"}));
#else
    dir_.write("l.vxm", modelNaming({"hard.mip"}));
#endif
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }

  TempDir dir_;
};

TEST_F(DestinationsTest, NoOutputIsAFileTheRunReadsOrFinds) {
  ASSERT_EQ(run({"--write-baseline", "base.json", "z.vxm"}).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
#ifndef _WIN32
      // Another model given, through a link.
      {{"a.vxm", "b.vxm"}, "the report 'a.wob' would overwrite the model 'b.vxm'"},
#endif
      // A model a later check finds: no report is written, the first's neither.
      {{"q.vxm.vxm", "c.vxm"}, "the report 'q.vxm.wob' would overwrite the model 'q.vxm.wob'"},
      {{"-j", "4", "q.vxm.vxm", "z.vxm", "c.vxm"},
       "the report 'q.vxm.wob' would overwrite the model 'q.vxm.wob'"},
      {{"-j", "1", "q.vxm.vxm", "z.vxm", "c.vxm"},
       "the report 'q.vxm.wob' would overwrite the model 'q.vxm.wob'"},
      // A texture the check found, under its own name or another spelling.
      {{"-o", "x.mip", "a.vxm"}, "the report 'x.mip' would overwrite the file 'x.mip'"},
      {{"-o", "X.MIP", "a.vxm"}, "the report 'X.MIP' would overwrite the file 'x.mip'"},
      {{"--format", "json", "-o", "x.mip", "-j", "4", "z.vxm", "a.vxm"},
       "the report 'x.mip' would overwrite the file 'x.mip'"},
      {{"-o", "x.mip", "--pack", "out", "a.vxm"},
       "the report 'x.mip' would overwrite the file 'x.mip'"},
      {{"--write-baseline", "x.mip", "a.vxm"},
       "the baseline 'x.mip' would overwrite the file 'x.mip'"},
      // On standard output the report waits for the last check too.
      {{"--format", "tree", "--write-baseline", "x.mip", "z.vxm", "a.vxm"},
       "the baseline 'x.mip' would overwrite the file 'x.mip'"},
      // A file found under another name: a second hard link.
      {{"-o", "hard.txt", "l.vxm"}, "the report 'hard.txt' would overwrite the file 'hard.mip'"},
#ifndef _WIN32
      // A link to the file, and the file through a link to its folder.
      {{"-o", "target.txt", "l.vxm"},
       "the report 'target.txt' would overwrite the file 'alias.mip'"},
      {{"-o", "real/t.mip", "l.vxm"},
       "the report 'real/t.mip' would overwrite the file 'linkdir\\t.mip'"},
#endif
      // The files the run reads whole.
      {{"--baseline", "base.json", "--write-baseline", "base.json", "z.vxm"},
       "the baseline 'base.json' would overwrite 'base.json', which --baseline reads"},
      {{"--models-from", "list.txt", "-o", "list.txt"},
       "the report 'list.txt' would overwrite 'list.txt', which --models-from reads"},
      {{"--models-from", "list.txt", "--write-baseline", "./list.txt"},
       "the baseline './list.txt' would overwrite 'list.txt', which --models-from reads"},
      // A model given, by its text, found or not.
      {{"-o", "./z.vxm", "z.vxm"}, "the report './z.vxm' would overwrite the model 'z.vxm'"},
      {{"-o", "gone.vxm", "gone.vxm"},
       "the report 'gone.vxm' would overwrite the model 'gone.vxm'"},
  };
  const std::map<std::string, std::string> before = snapshot(dir_.path());
  for (const Case& c : cases) {
    std::string row;
    for (const std::string& argument : c.arguments) row += argument + " ";
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << row;
    EXPECT_EQ(result.err, "depcheck: " + c.error + "\n") << row;
    EXPECT_EQ(result.out, "") << row;
    EXPECT_EQ(snapshot(dir_.path()), before) << row;
  }
  // The same runs, their outputs elsewhere.
  EXPECT_EQ(run({"q.vxm.vxm", "z.vxm"}).status, 0);
  EXPECT_NE(dir_.read("q.vxm.wob"), before.at("q.vxm.wob"));
  EXPECT_EQ(run({"-o", "r.txt", "a.vxm", "l.vxm"}).status, 0);
  EXPECT_EQ(run({"--baseline", "base.json", "--write-baseline", "new.json", "z.vxm"}).status, 0);
}

// Two inputs cannot both be standard input.
TEST_F(DestinationsTest, OneInputFromStandardInput) {
  const ToolRun twice = run({"--models-from", "-", "--baseline", "-"});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err, "depcheck: --models-from and --baseline cannot both read standard input\n");
  const ToolRun audit = run({"--audit", ".", "--keep-from", "-", "--baseline", "-"});
  EXPECT_EQ(audit.status, 2);
  EXPECT_EQ(audit.err, "depcheck: --keep-from and --baseline cannot both read standard input\n");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } audits[] = {
      {{"--entries-from", "-", "--keep-from", "-"}, "--keep-from and --entries-from"},
      {{"--entries-from", "-", "--baseline", "-"}, "--entries-from and --baseline"},
      {{"--affected-from", "-", "--entries-from", "-"}, "--entries-from and --affected-from"},
      {{"--affected-from", "-", "--baseline", "-"}, "--affected-from and --baseline"},
  };
  for (const auto& c : audits) {
    std::vector<std::string> arguments = {"--audit", "."};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun refused = run(arguments);
    EXPECT_EQ(refused.status, 2) << c.error;
    EXPECT_EQ(refused.err, "depcheck: " + c.error + " cannot both read standard input\n");
  }
}

// Two outputs are one file by the rules of the system they are made on: on
// Windows in any case, elsewhere as spelt, unless a file of another spelling
// is there already (a report or baseline takes it).
TEST_F(DestinationsTest, OutputsDifferingInCaseAreOneFileOnlyOnWindows) {
  const ToolRun folder = run({"--pack", "out", "--write-baseline", "OUT", "z.vxm"});
#ifdef _WIN32
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err, "depcheck: the pack 'out' would overwrite the baseline 'OUT'\n");
#else
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_TRUE(fs::is_directory(dir_.file("out")));
  EXPECT_TRUE(fs::is_regular_file(dir_.file("OUT")));
  // A file there already is the one the baseline takes.
  const ToolRun there = run({"--pack", "OUT", "--write-baseline", "out", "z.vxm"});
  EXPECT_EQ(there.status, 2);
  EXPECT_EQ(there.err, "depcheck: the pack 'OUT' would overwrite the baseline 'out'\n");
#endif
#ifdef DEPCHECK_HAVE_LIBARCHIVE
  const ToolRun zip = run({"--pack", "x.zip", "--write-baseline", "X.ZIP", "z.vxm"});
  EXPECT_EQ(zip.status, 0) << zip.err;
  EXPECT_TRUE(dir_.exists("x.zip"));
  EXPECT_TRUE(dir_.exists("X.ZIP"));
#endif
}

}  // namespace

}  // namespace depcheck
