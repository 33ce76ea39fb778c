/*
 * Holds the example tree to its source in two ways: the files under examples/ship must equal
 * exampleTree() byte for byte, and a run of the tool over a fresh copy must give a fixed report.
 */
#include "examples/example_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

TEST(ExampleTreeTest, CommittedFilesAreWhatTheSourceWrites) {
  const std::filesystem::path committed =
      std::filesystem::path(DEPCHECK_SOURCE_DIR) / "examples" / "ship";
  size_t files = 0;
  for (const auto& [path, bytes] : exampleTree()) {
    EXPECT_EQ(readFile(committed / path), bytes)
        << path << " differs: run depcheck_make_example examples/ship";
    ++files;
  }
  // The loop above cannot notice a stray file, so the counts are compared too. Files ending in
  // .wob are reports that a run leaves beside the model.
  size_t onDisk = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(committed)) {
    if (item.is_regular_file() && item.path().extension() != ".wob") ++onDisk;
  }
  EXPECT_EQ(onDisk, files) << "examples/ship holds files the source does not write";
}

TEST(ExampleTreeTest, Report) {
  TempDir dir;
  for (const auto& [path, bytes] : exampleTree()) dir.write("ship/" + path, bytes);
  const ToolRun run = runDepcheckIn(dir.path(), {"ship/Ship.vxm"});
  // Missing files do not make the run fail.
  EXPECT_EQ(run.status, 0) << run.err;
  // The order is breadth first, and a name met again, such as wheel in hub.vxm, gets no second
  // line.
  EXPECT_EQ(dir.read("ship/Ship.wob"),
            "File 'ship/ship.vxm' exists\n"
            "File 'textures\\hull.mip' exists\n"
            "File 'textures\\deck.mip' exists\n"
            "File 'water.srb' exists\n"
            "File 'wheel.vxm' exists\n"
            "File 'turret.vxm' exists\n"
            "File 'sail.mip' DOES NOT EXIST!\n"
            "File 'textures\\rim.mip' exists\n"
            "File 'hub.vxm' exists\n"
            "File 'gun.vxm' DOES NOT EXIST!\n"
            "File 'bolt.mip' exists\n");
}

}  // namespace

}  // namespace depcheck
