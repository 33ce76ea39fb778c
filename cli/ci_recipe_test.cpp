// The README's recipe for a CI job, run as the README gives it: the lines
// of the block after its "ci-recipe" mark, on a tree whose sub-models sit
// in sub-folders, where a check of every model as an input of its own finds
// files missing that are there.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// The command lines of the README's CI recipe, each as its words.
std::vector<std::vector<std::string>> recipe() {
  const std::string readme = readFile(std::string(DEPCHECK_SOURCE_DIR) + "/README.md");
  const size_t mark = readme.find("<!-- ci-recipe");
  if (mark == std::string::npos) return {};
  const size_t open = readme.find("```sh\n", mark);
  const size_t close = readme.find("```\n", open + 6);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::istringstream block(readme.substr(open + 6, close - open - 6));
  std::vector<std::vector<std::string>> commands;
  std::string line;
  while (std::getline(block, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> command;
    std::string word;
    while (words >> word) command.push_back(word);
    if (!command.empty()) commands.push_back(command);
  }
  return commands;
}

TEST(CiRecipeTest, FindsNoFalseMissingFile) {
  const std::vector<std::vector<std::string>> commands = recipe();
  ASSERT_FALSE(commands.empty()) << "no recipe after the ci-recipe mark in README.md";
  // art/knight.vxm names props\shield.vxm, which names textures\steel.mip:
  // every name resolves from art/, the folder of the model checked.
  TempDir tree;
  tree.write("art/knight.vxm",
             ModelWriter().strings({"props\\shield.vxm", "textures\\iron.mip"}).bytes());
  tree.write("art/props/shield.vxm", ModelWriter().strings({"textures\\steel.mip"}).bytes());
  tree.write("art/textures/iron.mip", "");
  tree.write("art/textures/steel.mip", "");
  for (const std::vector<std::string>& command : commands) {
    // Plain commands of the tool, which a test can run without a shell.
    ASSERT_EQ(command.front(), "depcheck") << "a recipe line that is not a depcheck command";
    for (const std::string& word : command) {
      ASSERT_EQ(word.find_first_of("|<>;&$`'\"*?"), std::string::npos)
          << "a recipe line that needs a shell: " << word;
    }
    const ToolRun result =
        runDepcheckIn(tree.path(), std::vector<std::string>(command.begin() + 1, command.end()));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out.find("missing from"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("missing: 0\n"), std::string::npos) << result.out;
  }
  // What the recipe was: each sub-model checked as a model of its own,
  // from its own folder, where textures\steel.mip is not.
  tree.write("list.txt", "art/knight.vxm\nart/props/shield.vxm\n");
  const ToolRun each =
      runDepcheckIn(tree.path(), {"--models-from", "list.txt", "--fail-on-missing", "--no-report"});
  EXPECT_EQ(each.status, 1);
  EXPECT_NE(each.err.find("art/props/shield.vxm: 1 of 2 files missing"), std::string::npos)
      << each.err;
}

}  // namespace

}  // namespace depcheck
