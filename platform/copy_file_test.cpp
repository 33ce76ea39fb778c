#include "platform/copy_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The names of every entry below `folder`, hidden ones included.
std::string listing(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names += fs::relative(entry.path(), folder).generic_string() + "\n";
  }
  return names;
}

class CopyFileTest : public ::testing::Test {
 protected:
  std::string source(const std::string& relative) { return dir_.file(relative).string(); }
  bool copy(platform::OutputTree& tree, const std::string& from, const std::string& place) {
    platform::CopiedFile copied;
    error_.clear();
    return tree.copy(source(from), place, nullptr, copied, error_);
  }

  TempDir dir_;
  std::string error_;
};

TEST_F(CopyFileTest, CopiesIntoNewFoldersKeepingTheTime) {
  dir_.write("src/a.mip", "abc");
  fs::last_write_time(dir_.file("src/a.mip"),
                      fs::file_time_type::clock::now() - std::chrono::hours(30));
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  std::string seen;
  platform::CopiedFile copied;
  ASSERT_TRUE(tree.copy(
      source("src/a.mip"), "Deep/er/a.mip",
      [&](const unsigned char* data, size_t size) {
        seen.append(reinterpret_cast<const char*>(data), size);
      },
      copied, error_))
      << error_;
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(copied.size, 3u);
  EXPECT_EQ(dir_.read("out/Deep/er/a.mip"), "abc");
  EXPECT_EQ(fs::last_write_time(dir_.file("out/Deep/er/a.mip")),
            fs::last_write_time(dir_.file("src/a.mip")));
  ASSERT_TRUE(tree.write("pack.json", "{}", error_)) << error_;
  EXPECT_EQ(listing(dir_.file("out")), "Deep\nDeep/er\nDeep/er/a.mip\npack.json\n");
}

TEST_F(CopyFileTest, ExistingTargetIsNeverReplaced) {
  dir_.write("src/a.mip", "new");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  ASSERT_TRUE(copy(tree, "src/a.mip", "a.mip")) << error_;
  dir_.write("src/a.mip", "newer");
  EXPECT_FALSE(copy(tree, "src/a.mip", "a.mip"));
  EXPECT_EQ(dir_.read("out/a.mip"), "new");
  EXPECT_EQ(listing(dir_.file("out")), "a.mip\n");
}

TEST_F(CopyFileTest, NonEmptyFolderIsRefused) {
  dir_.write("out/old", "");
  platform::OutputTree tree;
  EXPECT_FALSE(tree.open(source("out"), error_));
  EXPECT_NE(error_.find("not empty"), std::string::npos) << error_;
  EXPECT_FALSE(platform::isAbsentOrEmptyFolder(source("out")));
  EXPECT_TRUE(platform::isAbsentOrEmptyFolder(source("nothing")));
}

// A failure part-way (a file where a folder must go) stops that copy and
// leaves no half-written file; what was copied before stays whole.
TEST_F(CopyFileTest, FailurePartWayLeavesNoHalfWrittenFile) {
  dir_.write("src/a.mip", "a");
  dir_.write("src/b.mip", "b");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  ASSERT_TRUE(copy(tree, "src/a.mip", "a.mip")) << error_;
  dir_.write("out/sub", "in the way");
  EXPECT_FALSE(copy(tree, "src/b.mip", "sub/b.mip"));
  EXPECT_NE(error_.find("sub"), std::string::npos) << error_;
  EXPECT_EQ(listing(dir_.file("out")), "a.mip\nsub\n");
}

#ifndef _WIN32
TEST_F(CopyFileTest, ReadOnlyFolderStopsTheCopy) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  dir_.write("src/b.mip", "b");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  dir_.makeDirectory("out/locked");
  fs::permissions(dir_.file("out/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(copy(tree, "src/b.mip", "locked/b.mip"));
  fs::permissions(dir_.file("out/locked"), fs::perms::owner_all);
  EXPECT_EQ(listing(dir_.file("out")), "locked\n");
}

TEST_F(CopyFileTest, LinkPlantedInTheTreeIsNotFollowed) {
  dir_.write("src/b.mip", "b");
  dir_.makeDirectory("elsewhere");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  fs::create_directory_symlink(dir_.file("elsewhere"), dir_.file("out/sub"));
  EXPECT_FALSE(copy(tree, "src/b.mip", "sub/b.mip"));
  EXPECT_TRUE(fs::is_empty(dir_.file("elsewhere")));
  // Nor is a destination that is itself a link.
  fs::create_directory_symlink(dir_.file("elsewhere"), dir_.file("link"));
  platform::OutputTree linked;
  EXPECT_FALSE(linked.open(source("link"), error_));
}
#endif

}  // namespace
