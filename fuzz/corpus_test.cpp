#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/list_invariants.h"
#include "fuzz/model_invariants.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// Every model of the fuzzing corpus, crashes found once included, keeps
// reading without breaking the reader's invariants.
TEST(FuzzCorpusTest, EveryInputKeepsTheInvariants) {
  const std::filesystem::path corpus =
      std::filesystem::path(DEPCHECK_SOURCE_DIR) / "fuzz" / "corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = readFile(item.path());
    EXPECT_EQ(
        checkModelInvariants(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
        "")
        << item.path().filename().string();
    ++inputs;
  }
  EXPECT_GT(inputs, 30);
}

// Every list of the list fuzzer's corpus, the same way.
TEST(FuzzCorpusTest, EveryListKeepsTheInvariants) {
  const std::filesystem::path corpus =
      std::filesystem::path(DEPCHECK_SOURCE_DIR) / "fuzz" / "list-corpus";
  int inputs = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const std::string bytes = readFile(item.path());
    EXPECT_EQ(
        checkListInvariants(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), "")
        << item.path().filename().string();
    ++inputs;
  }
  EXPECT_GE(inputs, 4);
}

}  // namespace

}  // namespace depcheck
