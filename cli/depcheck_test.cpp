// End-to-end: the built tool run in a temporary directory.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check/check_settings.h"
#include "model/model_writer.h"
#include "namelist/name_entry.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/tool_process.h"
#endif

namespace depcheck {

namespace {

class DepcheckTest : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }
  // Runs the tool on `model` and returns its report, checking the status
  // and the summary on standard error (none for a check that misses
  // nothing, off a terminal).
  std::string report(const std::string& model, const std::string& reportPath,
                     const std::string& summary = "") {
    const ToolRun result = run({model});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, summary);
    return dir_.read(reportPath);
  }

  TempDir dir_;
};

const std::string kPayload(16, '\x33');

TEST_F(DepcheckTest, MissingInputGivesOneLine) {
  EXPECT_EQ(
      report("ghost.vxm", "ghost.wob", "depcheck: ghost.vxm: no such file (report ghost.wob)\n"),
      "File 'ghost.vxm' DOES NOT EXIST!\n");
}

TEST_F(DepcheckTest, ModelWithOnlyDataChunks) {
  ModelWriter model;
  model.chunk(kTagHand, kPayload).chunk(kTagNorm, kPayload).chunk(kTagPlan, kPayload);
  model.chunk(kTagXyzs, kPayload);
  dir_.write("Plain.VXM", model.bytes());
  EXPECT_EQ(report("Plain.VXM", "Plain.wob"), "File 'plain.vxm' exists\n");
}

TEST_F(DepcheckTest, TruncatedModelKeepsWhatWasRead) {
  ModelWriter model;
  model.strings({"hull.mip", "wheel.mip"}).chunk(kTagHand, kPayload);
  const std::string bytes = model.bytes();
  dir_.write("cut.vxm", bytes.substr(0, bytes.size() - 5));
  dir_.write("hull.mip", "");
  EXPECT_EQ(
      report("cut.vxm", "cut.wob", "depcheck: cut.vxm: 1 of 3 files missing (report cut.wob)\n"),
      "File 'cut.vxm' exists\n"
      "File 'hull.mip' exists\n"
      "File 'wheel.mip' DOES NOT EXIST!\n");
}

TEST_F(DepcheckTest, ReadOnlyFilesExist) {
  dir_.write("ship.vxm", ModelWriter().strings({"hull.mip"}).bytes());
  dir_.write("hull.mip", "");
  namespace fs = std::filesystem;
  for (const char* name : {"ship.vxm", "hull.mip"}) {
    fs::permissions(dir_.file(name), fs::perms::owner_read | fs::perms::group_read);
  }
  EXPECT_EQ(report("ship.vxm", "ship.wob"),
            "File 'ship.vxm' exists\n"
            "File 'hull.mip' exists\n");
}

#ifndef _WIN32
// A folder that may be entered but not listed (--x), as an ordinary user
// meets it: names spelt as on disk are found through it, a sub-model in it
// is read, and it may be the folder the run starts in; another spelling
// needs the listing it refuses, and is missing for that reason.
TEST_F(DepcheckTest, ExecuteOnlyFoldersAreEnteredByExactNames) {
  dir_.write("ship.vxm", ModelWriter()
                             .strings({"inner\\hull.mip", "inner\\wheel.vxm",
                                       "inner\\deeper\\rim.mip", "inner\\bolt.mip"})
                             .bytes());
  dir_.write("inner/hull.mip", "");
  dir_.write("inner/wheel.vxm", ModelWriter().strings({"inner\\nut.mip"}).bytes());
  dir_.write("inner/nut.mip", "");
  dir_.write("inner/deeper/rim.mip", "");
  dir_.write("inner/Bolt.mip", "");  // spelt otherwise on disk
  dir_.write("inner/sub.vxm", ModelWriter().strings({"nut.mip"}).bytes());
  namespace fs = std::filesystem;
  fs::permissions(dir_.file("inner"),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const ToolRun result = runDepcheckAsOrdinaryUserIn(dir_.path(), {"-v", "-o", "-", "ship.vxm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "File 'ship.vxm' exists\n"
            "File 'inner\\hull.mip' exists\n"
            "File 'inner\\wheel.vxm' exists\n"
            "File 'inner\\deeper\\rim.mip' exists\n"
            "File 'inner\\bolt.mip' DOES NOT EXIST!\n"
            "File 'inner\\nut.mip' exists\n");
  EXPECT_EQ(result.err,
            "depcheck: note: 'inner\\bolt.mip' is missing: directory not listable\n"
            "depcheck: ship.vxm: 1 of 6 files missing (report on standard output)\n");
  const ToolRun inside = runDepcheckAsOrdinaryUserIn(dir_.file("inner"), {"-o", "-", "sub.vxm"});
  EXPECT_EQ(inside.status, 0) << inside.err;
  EXPECT_EQ(inside.out, "File 'sub.vxm' exists\nFile 'nut.mip' exists\n");
}
#endif

TEST_F(DepcheckTest, DirectoriesAreNotFiles) {
  dir_.write("ship.vxm", ModelWriter().strings({"hull.mip", "maps"}).bytes());
  dir_.makeDirectory("hull.mip");
  dir_.makeDirectory("maps");
  EXPECT_EQ(report("ship.vxm", "ship.wob",
                   "depcheck: ship.vxm: 2 of 3 files missing (report ship.wob)\n"),
            "File 'ship.vxm' exists\n"
            "File 'hull.mip' DOES NOT EXIST!\n"
            "File 'maps' DOES NOT EXIST!\n");
}

TEST_F(DepcheckTest, NamesResolveAgainstTheModelsDirectory) {
  const std::string model = ModelWriter().strings({"hull.mip", "maps\\rim.mip"}).bytes();
  struct Case {
    const char* argument;
    const char* reportPath;
    const char* firstLine;
  };
  const Case cases[] = {
      {"art/ship.vxm", "art/ship.wob", "File 'art/ship.vxm' exists\n"},
      {"art\\ship.vxm", "art/ship.wob", "File 'art\\ship.vxm' exists\n"},
      {"Art/Sub/../Ship.VXM", "art/Ship.wob", "File 'art/sub/../ship.vxm' exists\n"},
      {"./art/ship.vxm", "art/ship.wob", "File './art/ship.vxm' exists\n"},
  };
  for (const Case& c : cases) {
    TempDir tree;
    tree.write("art/ship.vxm", model);
    tree.write("art/hull.mip", "");
    tree.write("art/maps/rim.mip", "");
    tree.makeDirectory("art/sub");
    tree.write("hull.mip", "");  // beside the tool's directory: must not be used
    const ToolRun result = runDepcheckIn(tree.path(), {c.argument});
    EXPECT_EQ(result.status, 0) << c.argument;
    EXPECT_EQ(tree.read(c.reportPath), std::string(c.firstLine) +
                                           "File 'hull.mip' exists\n"
                                           "File 'maps\\rim.mip' exists\n")
        << c.argument;
  }
}

TEST_F(DepcheckTest, AbsoluteArgument) {
  dir_.write("art/ship.vxm", ModelWriter().strings({"hull.mip"}).bytes());
  dir_.write("art/hull.mip", "");
  const std::string model = dir_.file("art/ship.vxm").string();
  TempDir elsewhere;
  const ToolRun result = runDepcheckIn(elsewhere.path(), {model});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir_.read("art/ship.wob"), "File '" + foldedCopy(model) +
                                           "' exists\n"
                                           "File 'hull.mip' exists\n");
}

TEST_F(DepcheckTest, BadInvocationsLeaveNoReport) {
  dir_.write("model.wob", "precious");
  dir_.write("ab", "x");
  struct Case {
    std::vector<std::string> arguments;
    const char* message;  // the first line on standard error
  };
  const Case cases[] = {
      {{}, "depcheck: no model file given\nTry 'depcheck --help'.\n"},
      {{"-v"}, "depcheck: no model file given\n"},
      {{"ship.vxm", "-o"}, "depcheck: option '-o' needs a value\n"},
      {{"ship.vxm", "--bogus"}, "depcheck: unknown option '--bogus'\n"},
      {{"ab"}, "depcheck: 'ab' is too short for a model path"},
      {{"model.wob"}, "depcheck: the report 'model.wob' would overwrite the model"},
      {{"MODEL.WOB"}, "depcheck: the report 'MODEL.wob' would overwrite the model"},
      {{"--bogus", "ship.vxm"}, "depcheck: unknown option '--bogus'"},
      {{"nowhere/ship.vxm"}, "depcheck: cannot create the report 'nowhere/ship.wob': "},
  };
  for (const Case& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err.compare(0, std::string(c.message).size(), c.message), 0)
        << "got: " << result.err;
    EXPECT_EQ(result.out, "") << c.message;
    // One line, but for a call with no argument at all, which also says
    // where to find help.
    const size_t lines =
        static_cast<size_t>(std::count(result.err.begin(), result.err.end(), '\n'));
    EXPECT_EQ(lines, c.arguments.empty() ? 2u : 1u) << result.err;
    EXPECT_EQ(result.err.back(), '\n') << result.err;
  }
  EXPECT_EQ(run({}).err, "depcheck: no model file given\nTry 'depcheck --help'.\n");
  EXPECT_EQ(dir_.read("model.wob"), "precious");
  EXPECT_FALSE(dir_.exists("ship.wob"));
  EXPECT_FALSE(dir_.exists("nowhere"));
}

TEST_F(DepcheckTest, UnwritableReportNamesThePathAndTheReason) {
  dir_.makeDirectory("ship.wob");
  const ToolRun result = run({"ship.vxm"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err.rfind("depcheck: cannot create the report 'ship.wob': ", 0), 0u)
      << result.err;
  EXPECT_GT(result.err.size(),
            std::string("depcheck: cannot create the report 'ship.wob': ").size() + 2);
}

TEST_F(DepcheckTest, CycleIsWalkedBreadthFirstEachNameOnce) {
  ModelWriter ship;
  ship.strings({"Hull.MIP", "wheel"});
  ship.primitives({subModelRecord(ship.offsetOf("wheel"))});
  ModelWriter wheel;
  wheel.strings({"ship.vxm", "rim", "hull.mip"});
  wheel.primitives({textureRecord(wheel.offsetOf("rim"))});
  for (const char* folder : {"", "art/"}) {
    TempDir tree;
    tree.write(std::string(folder) + "ship.vxm", ship.bytes());
    tree.write(std::string(folder) + "wheel.vxm", wheel.bytes());
    tree.write(std::string(folder) + "Hull.MIP", "");
    const ToolRun result = runDepcheckIn(tree.path(), {std::string(folder) + "ship.vxm"});
    EXPECT_EQ(result.status, 0);
    // Under its bare name the input is a name of its own, examined again.
    const std::string again = *folder != '\0' ? "File 'ship.vxm' exists\n" : "";
    EXPECT_EQ(tree.read(std::string(folder) + "ship.wob"), "File '" + std::string(folder) +
                                                               "ship.vxm' exists\n"
                                                               "File 'hull.mip' exists\n"
                                                               "File 'wheel.vxm' exists\n" +
                                                               again +
                                                               "File 'rim.mip' DOES NOT EXIST!\n")
        << folder;
  }
}

// Asset trees made on Windows: names match files and folders in any case.
TEST_F(DepcheckTest, MixedCaseTree) {
  ModelWriter ship;
  ship.strings({"Maps\\Rock", "maps/GRASS.mip", "SUB\\Tree", "..\\Shared\\Sky.MIP", "maps"});
  ship.primitives({textureRecord(ship.offsetOf("Maps\\Rock")),
                   subModelRecord(ship.offsetOf("SUB\\Tree")),
                   textureRecord(ship.offsetOf("maps"))});
  ModelWriter tree;
  tree.strings({"bark", "leaf.MIP"});
  tree.primitives({textureRecord(tree.offsetOf("bark"))});
  dir_.write("Art/Ship.vxm", ship.bytes());
  dir_.write("Art/MAPS/rock.MIP", "");
  dir_.write("Art/MAPS/Grass.Mip", "");
  dir_.write("Art/Sub/TREE.VXM", tree.bytes());
  dir_.write("Art/Bark.mip", "");
  dir_.write("Shared/sky.mip", "");
  dir_.makeDirectory("Art/Maps.mip");
  const ToolRun result = run({"ART\\ship.VXM"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir_.read("Art/ship.wob"),
            "File 'art\\ship.vxm' exists\n"
            "File 'maps\\rock.mip' exists\n"
            "File 'maps/grass.mip' exists\n"
            "File 'sub\\tree.vxm' exists\n"
            "File '..\\shared\\sky.mip' exists\n"
            "File 'maps.mip' DOES NOT EXIST!\n"
            "File 'bark.mip' exists\n"
            "File 'leaf.mip' DOES NOT EXIST!\n");
}

#ifndef _WIN32
TEST_F(DepcheckTest, PipesAndDevicesAreNotFilesAndNeverBlock) {
  dir_.write("ship.vxm", ModelWriter().strings({"pipe.mip", "/dev/zero", "pipe.vxm"}).bytes());
  ASSERT_EQ(mkfifo(dir_.file("pipe.mip").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir_.file("pipe.vxm").c_str(), 0644), 0);
  EXPECT_EQ(report("ship.vxm", "ship.wob",
                   "depcheck: ship.vxm: 3 of 4 files missing (report ship.wob)\n"),
            "File 'ship.vxm' exists\n"
            "File 'pipe.mip' DOES NOT EXIST!\n"
            "File '/dev/zero' DOES NOT EXIST!\n"
            "File 'pipe.vxm' DOES NOT EXIST!\n");
}
#endif

// Enough names to grow every list the walk keeps, several times over.
TEST_F(DepcheckTest, ManyNamesOverSeveralModels) {
  std::string expected = "File 'root.vxm' exists\n";
  std::vector<std::string> models;
  ModelWriter root;
  for (int m = 0; m < 30; ++m) models.push_back("m" + std::to_string(m));
  root.strings(models);
  std::vector<std::vector<int32_t>> records;
  for (const std::string& model : models) {
    records.push_back(subModelRecord(root.offsetOf(model)));
    expected += "File '" + model + ".vxm' exists\n";
  }
  root.primitives(records);
  dir_.write("root.vxm", root.bytes());
  for (int m = 0; m < 30; ++m) {
    std::vector<std::string> textures;
    for (int t = 0; t < 40; ++t)
      textures.push_back("t" + std::to_string((m * 40 + t) / 2) + ".mip");
    dir_.write(models[static_cast<size_t>(m)] + ".vxm", ModelWriter().strings(textures).bytes());
  }
  for (int t = 0; t < 600; ++t) {
    const std::string name = "t" + std::to_string(t) + ".mip";
    if (t % 7 != 3) dir_.write(name, "");
    expected += "File '" + name + (t % 7 != 3 ? "' exists\n" : "' DOES NOT EXIST!\n");
  }
  // 600 textures, one in seven missing.
  EXPECT_EQ(report("root.vxm", "root.wob",
                   "depcheck: root.vxm: 86 of 631 files missing (report root.wob)\n"),
            expected);
}

#ifdef _WIN32
// 'C:\\ship.vxm': the names inside resolve in the root of the drive, not in
// whatever directory is current on it.
TEST_F(DepcheckTest, ModelInTheRootOfADrive) {
  const std::string root = dir_.path().string().substr(0, 2) + "\\";
  const std::string stem = "depcheck-root-test-" + std::to_string(GetCurrentProcessId());
  try {
    writeFile(root + stem + ".vxm", ModelWriter().strings({stem + ".mip"}).bytes());
    writeFile(root + stem + ".mip", "texture");
  } catch (const std::exception&) {
    GTEST_SKIP() << "cannot write to " << root;
  }
  const ToolRun result = run({root + stem + ".vxm"});
  const std::string written = readFile(root + stem + ".wob");
  std::error_code error;
  for (const char* extension : {".vxm", ".mip", ".wob"}) {
    std::filesystem::remove(root + stem + extension, error);
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(written, "File '" + foldedCopy(root + stem + ".vxm") + "' exists\nFile '" + stem +
                         ".mip' exists\n");
}
#endif

// Every argument counts: a second model path, or an option after the path,
// is not dropped on the floor.
TEST_F(DepcheckTest, ExtraArgumentsAreNotIgnored) {
  const ToolRun twoModels = run({"ghost.vxm", "other.vxm"});
  EXPECT_EQ(twoModels.status, 0);
  EXPECT_EQ(dir_.read("ghost.wob"), "File 'ghost.vxm' DOES NOT EXIST!\n");
  EXPECT_EQ(dir_.read("other.wob"), "File 'other.vxm' DOES NOT EXIST!\n");

  const ToolRun unknown = run({"ghost.vxm", "--bogus", "more"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "depcheck: unknown option '--bogus'\n");

  const ToolRun verbose = run({"ghost.vxm", "--verbose", "--fail-on-missing"});
  EXPECT_EQ(verbose.status, 1);
  EXPECT_EQ(dir_.read("ghost.wob"), "File 'ghost.vxm' DOES NOT EXIST!\n");
}

#ifndef _WIN32
// A model naming `count` textures, none of them there: large enough that a
// run takes a while, and its report is several megabytes.
std::string largeModel(const std::string& stem, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(stem + std::to_string(i) + ".mip");
  return ModelWriter().strings(names).bytes();
}

std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

// The size of the run's temporary report beside `report`, -1 while there is
// none.
std::intmax_t temporarySize(const std::filesystem::path& directory, const std::string& report) {
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    const std::string name = item.path().filename().string();
    std::error_code error;
    const auto size = std::filesystem::file_size(item.path(), error);
    if (name.rfind("." + report + ".", 0) == 0 && !error) return static_cast<std::intmax_t>(size);
  }
  return -1;
}

// Runs killed at any moment, even while the report is being written, leave
// the old report or the complete new one, never a part of either.
TEST_F(DepcheckTest, KilledRunLeavesTheOldReportOrTheNewOneWhole) {
  dir_.write("big.vxm", largeModel("texture", 150000));
  const ToolRun expected = run({"-o", "-", "big.vxm"});
  ASSERT_EQ(expected.status, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"big.vxm"}).status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(dir_.read("big.wob"), expected.out);
  const std::string old = "the old report\n";
  // Killed after a share of a full run's time, or (-1) once the report's
  // bytes appear, between their writing and the rename.
  for (const int percent : {0, 10, 30, 50, 70, 80, 90, 95, 100, 110, 130, -1, -1, -1}) {
    // The files of runs killed before are not this run's.
    for (const auto& item : std::filesystem::directory_iterator(dir_.path())) {
      if (item.path().filename().string().rfind(".big.wob.", 0) == 0) {
        std::filesystem::remove(item.path());
      }
    }
    dir_.write("big.wob", old);
    ToolProcess tool(dir_.path(), {"big.vxm"});
    if (percent >= 0) {
      std::this_thread::sleep_for(took * percent / 100);
    } else {
      const auto giveUp = std::chrono::steady_clock::now() + 20 * took;
      while (temporarySize(dir_.path(), "big.wob") <= 0 && dir_.read("big.wob") == old &&
             std::chrono::steady_clock::now() < giveUp) {
      }
    }
    tool.signal(SIGKILL);
    tool.wait();
    const std::string left = dir_.read("big.wob");
    EXPECT_TRUE(left == old || left == expected.out)
        << "killed at " << percent << "%: " << left.size() << " bytes left";
  }
}

// Interrupted runs take their temporary file with them.
TEST_F(DepcheckTest, InterruptedRunLeavesTheOldReportAndNoTemporaryFile) {
  dir_.write("big.vxm", largeModel("texture", 150000));
  const std::set<std::string> files = {"big.vxm", "big.wob"};
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    dir_.write("big.wob", "the old report\n");
    ToolProcess tool(dir_.path(), {"big.vxm"});
    // Stopped once the report's file exists, so that there is one to remove.
    for (int wait = 0; wait < 2000 && namesIn(dir_.path()) == files; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tool.signal(number);
    const int status = tool.wait();
    EXPECT_EQ(namesIn(dir_.path()), files) << "signal " << number;
    // A run that finished first, or ignores the signal as its parent did, is
    // complete.
    if (status != 0) {
      EXPECT_EQ(status, 128 + number);
      EXPECT_EQ(dir_.read("big.wob"), "the old report\n") << "signal " << number;
    }
  }
}

// Runs writing one report at once: the last to finish wins, whole, and no
// run's temporary file is left.
TEST_F(DepcheckTest, RunsAtOnceLeaveOneWholeReport) {
  std::vector<std::string> reports;
  std::set<std::string> files = {"shared.txt"};
  for (int i = 0; i < 6; ++i) {
    const std::string model = "m" + std::to_string(i) + ".vxm";
    dir_.write(model, largeModel("model" + std::to_string(i) + "-", 20000 + 1000 * i));
    files.insert(model);
    reports.push_back(run({"-o", "-", model}).out);
  }
  std::vector<std::unique_ptr<ToolProcess>> tools;
  for (int i = 0; i < 6; ++i) {
    tools.push_back(std::make_unique<ToolProcess>(
        dir_.path(),
        std::vector<std::string>{"-o", "shared.txt", "m" + std::to_string(i) + ".vxm"}));
  }
  for (auto& tool : tools) EXPECT_EQ(tool->wait(), 0);
  const std::string left = dir_.read("shared.txt");
  int matches = 0;
  for (const std::string& report : reports) matches += left == report;
  EXPECT_EQ(matches, 1) << left.size() << " bytes left";
  EXPECT_EQ(namesIn(dir_.path()), files);
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

// root.vxm names `groups` models (models/gNN.vxm, listed in list.txt), each
// naming `perGroup` textures of a folder of its own (textures/gNN/); every
// tenth texture is missing, with a file of its stem and another extension
// beside it, for the hints to find.
void writeGroupedTree(const TempDir& dir, int groups, int perGroup) {
  std::vector<std::string> groupNames;
  std::string list;
  for (int g = 0; g < groups; ++g) {
    const std::string group = "g" + std::to_string(100 + g);
    std::vector<std::string> textures;
    for (int t = 0; t < perGroup; ++t) {
      const std::string stem = "textures/" + group + "/tex" + std::to_string(t);
      textures.push_back(stem + ".mip");
      dir.write(t % 10 == 3 ? stem + ".png" : stem + ".mip", "");
    }
    dir.write("models/" + group + ".vxm", ModelWriter().strings(textures).bytes());
    groupNames.push_back("models/" + group + ".vxm");
    list += "models/" + group + ".vxm\n";
  }
  dir.write("root.vxm", ModelWriter().strings(groupNames).bytes());
  dir.write("list.txt", list);
}

// Every file below `folder`, by its path from there, with its bytes.
std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    files[std::filesystem::relative(item.path(), folder).generic_string()] = readFile(item.path());
  }
  return files;
}

// The system may refuse threads (here, a user allowed four processes and
// threads in all): the run then goes on with those it got, down to its own
// alone, never aborts, and makes the same reports, audits and packs as with
// every thread. With -v it ends saying how many threads were refused.
TEST(RefusedThreadsTest, FewerThreadsMakeTheSameRun) {
  if (const std::string why = whyNoProcessLimit(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  writeGroupedTree(dir, 40, 30);
  dir.write("unused/spare.mip", "");
  openToEveryone(dir.path());
  ToolLimits few;
  few.processes = 4;
  few.timeoutSeconds = 120;
  const std::vector<std::vector<std::string>> runs = {
      {"-v", "-j", "64", "--audit", "."},
      {"-v", "-j", "64", "--format", "json", "-o", "-", "root.vxm"},
      {"-v", "-j", "64", "--models-from", "list.txt", "--format", "tree", "-o", "-"},
      {"-v", "-j", "64", "-o", "-", "--pack", "PACK", "root.vxm"},
      {"-j", "64", "--audit", "."},
  };
  const std::regex note(
      "depcheck: note: the system refused ([0-9]+) of ([0-9]+) threads; running on ([0-9]+)\n");
  for (std::vector<std::string> arguments : runs) {
    std::string name;
    for (const std::string& argument : arguments) name += argument + " ";
    const auto pack = std::find(arguments.begin(), arguments.end(), "PACK");
    if (pack != arguments.end()) *pack = "packed-all";
    const ToolRun all = runDepcheckLimited(dir.path(), arguments, ToolLimits());
    if (pack != arguments.end()) *pack = "packed-few";
    const ToolRun limited = runDepcheckLimited(dir.path(), arguments, few);
    ASSERT_EQ(all.status, 0) << name << ": " << all.err;
    EXPECT_EQ(limited.status, all.status) << name << ": " << limited.err.substr(0, 200);
    EXPECT_TRUE(limited.out == all.out) << name << ": another report";
    if (arguments[0] != "-v") {
      EXPECT_TRUE(limited.err == all.err) << name << ": " << limited.err.substr(0, 200);
    } else {
      // The run's own lines, then the note.
      ASSERT_GE(limited.err.size(), all.err.size()) << name << ": " << limited.err.substr(0, 200);
      EXPECT_TRUE(limited.err.compare(0, all.err.size(), all.err) == 0) << name << ": other lines";
      std::smatch counts;
      const std::string last = limited.err.substr(all.err.size());
      ASSERT_TRUE(std::regex_match(last, counts, note)) << name << ": " << last;
      EXPECT_GE(std::stoi(counts[1]), 1) << last;
      EXPECT_LE(std::stoi(counts[1]), std::stoi(counts[2])) << last;
      EXPECT_LE(std::stoi(counts[3]), 4) << last;
    }
    if (pack != arguments.end()) {
      EXPECT_TRUE(filesBelow(dir.file("packed-few")) == filesBelow(dir.file("packed-all")))
          << "another pack";
      EXPECT_TRUE(dir.exists("packed-few/pack.json"));
    }
  }
}

}  // namespace
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// Runs the tool in `directory` with its address space limited to `bytes`.
ToolRun runWithMemoryLimit(const std::filesystem::path& directory,
                           const std::vector<std::string>& arguments, rlim_t bytes) {
  ToolLimits limits;
  limits.addressSpace = bytes;
  return runDepcheckLimited(directory, arguments, limits);
}

// Running out of memory is one line and status 2; the old report stays.
// Two million names take some 170 MB at -j 1, a check of a few names well
// under 48 MB: 80 MB of address space is too little for the one only.
TEST(OutOfMemoryTest, EndsWithOneLineAndTheOldReport) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 2000000; ++i) names.push_back("t" + std::to_string(i) + ".mip");
  dir.write("huge.vxm", ModelWriter().strings(names).bytes());
  dir.write("huge.wob", "the old report\n");
  for (const char* jobs : {"1", "4"}) {
    const ToolRun result =
        runWithMemoryLimit(dir.path(), {"-j", jobs, "huge.vxm"}, 80u * 1024 * 1024);
    EXPECT_EQ(result.status, 2) << jobs;
    EXPECT_EQ(result.err, "depcheck: out of memory\n") << jobs;
    EXPECT_EQ(dir.read("huge.wob"), "the old report\n") << jobs;
  }
}

// Every file below `folder` whose name says it is a temporary file of the
// tool's: a report's (".REPORT.PID-STAMP.tmp") or a pack's (".depcheck-").
std::vector<std::string> temporaryFilesBelow(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    const bool report =
        name.size() > 4 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
    if (report || name.rfind(".depcheck-", 0) == 0) found.push_back(item.path().string());
  }
  return found;
}

// Runs out of memory anywhere, on any thread: with the address space
// limited from too little for anything up by small steps to enough, every
// run ends in the report or in one line and status 2, never in an abort, a
// crash or a wait for ever (a thread waiting for a listing, a model or hints
// that another thread failed to make), and leaves no temporary file. The
// pack goes through temporary names, as on a file system that makes no
// files without one.
TEST(OutOfMemoryTest, EveryThreadEndsInOneLineAndNoTemporaryFile) {
  TempDir dir;
  writeGroupedTree(dir, 10, 1000);
  struct Case {
    std::vector<std::string> arguments;
    bool shim;  // files without a name unsupported
  };
  const Case cases[] = {
      {{"-j", "8", "--format", "tree", "-o", "out.txt", "root.vxm"}, false},
      {{"-j", "16", "--models-from", "list.txt", "--format", "json", "-o", "out.txt"}, false},
      {{"-j", "8", "--audit", ".", "-o", "out.txt"}, false},
      {{"-j", "8", "--pack", "packed", "root.vxm"}, true},
  };
  for (const Case& row : cases) {
    const std::string name = row.arguments[2] + " " + row.arguments[3];
    ToolLimits limits;
    limits.timeoutSeconds = 120;
    if (row.shim) {
      limits.environment = {{"LD_PRELOAD", listingShim().string()}, {"LISTING_SHIM", "no-tmpfile"}};
    }
    std::string expected;
    // Up till three runs in a row have enough (with little memory, a run
    // may have enough on the threads the system still gives it).
    int outOfMemory = 0;
    int enoughInARow = 0;
    for (unsigned long long megabytes = 48; megabytes < 16384 && enoughInARow < 3;
         megabytes = megabytes * 106 / 100) {
      std::filesystem::remove_all(dir.file("packed"));
      dir.write("out.txt", "the old report\n");
      limits.addressSpace = megabytes << 20;
      const ToolRun result = runDepcheckLimited(dir.path(), row.arguments, limits);
      const std::string at = name + " at " + std::to_string(megabytes) + " MB";
      ASSERT_NE(result.status, -1) << at << ": still running after two minutes";
      EXPECT_EQ(temporaryFilesBelow(dir.path()), std::vector<std::string>()) << at;
      if (result.status == 0) {
        ++enoughInARow;
        continue;
      }
      enoughInARow = 0;
      ++outOfMemory;
      EXPECT_EQ(result.status, 2) << at << ": " << result.err;
      // The pack's notes on what it found come before it copies.
      std::string err = result.err;
      while (err.rfind("depcheck: pack: ", 0) == 0) err.erase(0, err.find('\n') + 1);
      EXPECT_EQ(err, "depcheck: out of memory\n") << at;
      EXPECT_EQ(dir.read("out.txt"), "the old report\n") << at;
      if (HasFailure()) return;
    }
    EXPECT_EQ(enoughInARow, 3) << name << ": no run had enough memory";
    EXPECT_GE(outOfMemory, 5) << name << ": too few runs ran out of memory to tell";
  }
}

// A path of 40,000 folders (80 KB) costs what its text costs: kept by
// every prefix, it took some 1.5 GB.
TEST(OutOfMemoryTest, OneLongPathCostsItsLength) {
  std::string folders;
  for (int i = 0; i < 40000; ++i) folders += "a\\";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string reported;  // the missing file, as the report names it
  };
  const Case cases[] = {
      {"a name inside a model", {"-j", "1", "-o", "out.txt", "long.vxm"}, folders + "x.mip"},
      {"a line of --models-from",
       {"-j", "1", "-o", "out.txt", "--models-from", "list.txt"},
       folders + "m.vxm"},
  };
  for (const Case& test : cases) {
    TempDir dir;
    dir.write("long.vxm", ModelWriter().strings({folders + "x.mip"}).bytes());
    dir.write("list.txt", folders + "m.vxm\n");
    const ToolRun result = runWithMemoryLimit(dir.path(), test.arguments, 256u * 1024 * 1024);
    EXPECT_EQ(result.status, 0) << test.what << ": " << result.err;
    const std::string report = dir.read("out.txt");
    EXPECT_NE(report.find("File '" + test.reported + "' DOES NOT EXIST!\n"), std::string::npos)
        << test.what;
  }
}

}  // namespace
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {

// Look-ups that wait a millisecond each, as on a network share: with the
// default number of jobs the check raises its look-ups in flight past its
// jobs (up to kJobsWhenSlow, and the walk's own), and so do checks made
// side by side, which share them; a number of jobs given is kept to, and
// so is a limit on threads. The report is the one of -j 1 every time. The
// run is an ordinary user's, who tests each present file for being
// readable (root needs no test).
TEST(SlowLookupsTest, TheDefaultRaisesTheLookupsInFlightAndKeepsTheReport) {
  TempDir dir;
  std::vector<std::string> textures;
  for (int t = 0; t < 3000; ++t) {
    textures.push_back("textures/tex" + std::to_string(t) + ".mip");
    dir.write(textures.back(), "");
  }
  dir.write("root.vxm", ModelWriter().strings(textures).bytes());
  // Two models with names of their own: no check answers the other's.
  dir.write("a.vxm", ModelWriter().strings({textures.begin(), textures.begin() + 1500}).bytes());
  dir.write("b.vxm", ModelWriter().strings({textures.begin() + 1500, textures.end()}).bytes());
  dir.write("list.txt", "a.vxm\nb.vxm\n");
  openToEveryone(dir.path());
  const std::vector<std::string> defaults = {"-o", "-", "root.vxm"};
  const std::vector<std::string> both = {"-o", "-", "--models-from", "list.txt"};
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    unsigned long processes;
    int atLeast;  // look-ups in flight at once, at least and at most
    int atMost;
  };
  const int jobs = defaultJobs();
  const Case cases[] = {
      {"the default", defaults, 100000, jobs >= 2 ? jobs + 1 : 1, kJobsWhenSlow + 1},
      {"-j 4", {"-j", "4", "-o", "-", "root.vxm"}, 100000, 1, 5},
      {"the default, four threads at most", defaults, 4, 1, 4},
      // Each check has half the jobs, and half of kJobsWhenSlow.
      {"two models side by side", both, 100000, jobs >= 4 ? jobs + 1 : 1, kJobsWhenSlow + 2},
  };
  for (const Case& row : cases) {
    std::vector<std::string> one = {"-j", "1"};
    one.insert(one.end(), row.arguments.begin(), row.arguments.end());
    const ToolRun expected = runDepcheckLimited(dir.path(), one, {});
    ASSERT_EQ(expected.status, 0) << row.what << ": " << expected.err;
    ToolLimits limits;
    limits.processes = row.processes;
    limits.timeoutSeconds = 120;
    const std::string report = dir.file("in-flight.txt").string();
    std::filesystem::remove(report);
    limits.environment = {{"LD_PRELOAD", listingShim().string()},
                          {"LISTING_SHIM", "slow-look-ups"},
                          {"LISTING_SHIM_REPORT", report}};
    const ToolRun run = runDepcheckLimited(dir.path(), row.arguments, limits);
    ASSERT_EQ(run.status, 0) << row.what << ": " << run.err;
    EXPECT_TRUE(run.out == expected.out) << row.what << ": another report";
    ASSERT_TRUE(dir.exists("in-flight.txt")) << row.what;
    const int inFlight = std::stoi(dir.read("in-flight.txt"));
    EXPECT_GE(inFlight, row.atLeast) << row.what;
    EXPECT_LE(inFlight, row.atMost) << row.what;
  }
}

}  // namespace
#endif

}  // namespace depcheck
