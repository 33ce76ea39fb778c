/*
 * Runs the output tree, the real path lookup and the file readers and writers against real files
 * in a temporary folder. A test writes sources below `dir_`, opens a tree on a folder that is
 * absent or empty, copies into it, then judges the result by the bytes on disk, a listing of the
 * whole tree and the error text. Because a tree refuses a folder with anything in it, obstacles
 * such as a file or link in the way are planted only after `open`. Cases built on symbolic links,
 * folder permissions or PATH_MAX are compiled out on Windows.
 */
#include "platform/copy_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <climits>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "testing/ordinary_user.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

namespace fs = std::filesystem;

// The names of every entry below `folder`, hidden ones included.
std::string listing(const fs::path& folder) {
  // Folders are listed as well as files, so a stray empty folder or a leftover temporary file
  // changes the result. The names use forward slashes on every platform.
  std::string names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names += fs::relative(entry.path(), folder).generic_string() + "\n";
  }
  return names;
}

class CopyFileTest : public ::testing::Test {
 protected:
  // The real path of `relative` below the test's folder, as a copy takes it.
  std::string source(const std::string& relative) {
    // A path that cannot be resolved comes back unresolved and its error is dropped, which lets a
    // test name a folder that is still to be made, such as "out".
    std::string real;
    std::string error;
    const std::string path = dir_.file(relative).string();
    return platform::realPath(path, real, error) ? real : path;
  }
  // Resolves `from` at the moment of the call, so a test about a path that went stale must call
  // `tree.copy` itself. The error is cleared first, so that text found afterwards belongs to this
  // copy.
  bool copy(platform::OutputTree& tree, const std::string& from, const std::string& place) {
    platform::CopiedFile copied;
    error_.clear();
    return tree.copy(source(from), place, nullptr, copied, error_);
  }

  TempDir dir_;
  std::string error_;
  platform::CopiedFile copied_;
};

TEST_F(CopyFileTest, CopiesIntoNewFoldersKeepingTheTime) {
  dir_.write("src/a.mip", "abc");
  // Thirty hours back, a copy stamped with the current time cannot pass for one that kept its
  // source's time.
  fs::last_write_time(dir_.file("src/a.mip"),
                      fs::file_time_type::clock::now() - std::chrono::hours(30));
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  std::string seen;
  platform::CopiedFile copied;
  ASSERT_TRUE(tree.copy(
      source("src/a.mip"), "Deep/er/a.mip",
      [&](const unsigned char* data, size_t size) {
        // Appends, because the bytes may arrive in more than one piece.
        seen.append(reinterpret_cast<const char*>(data), size);
      },
      copied, error_))
      << error_;
  EXPECT_EQ(seen, "abc");
  EXPECT_EQ(copied.size, 3u);
  EXPECT_EQ(dir_.read("out/Deep/er/a.mip"), "abc");
  EXPECT_EQ(fs::last_write_time(dir_.file("out/Deep/er/a.mip")),
            fs::last_write_time(dir_.file("src/a.mip")));
  // Emptiness is asked for only by `open`: a tree that already holds files still takes new ones.
  ASSERT_TRUE(tree.write("pack.json", "{}", error_)) << error_;
  EXPECT_EQ(listing(dir_.file("out")), "Deep\nDeep/er\nDeep/er/a.mip\npack.json\n");
}

TEST_F(CopyFileTest, ExistingTargetIsNeverReplaced) {
  dir_.write("src/a.mip", "new");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  ASSERT_TRUE(copy(tree, "src/a.mip", "a.mip")) << error_;
  // With changed bytes in the source, a replaced target would read "newer"; the same bytes would
  // hide the replacement.
  dir_.write("src/a.mip", "newer");
  EXPECT_FALSE(copy(tree, "src/a.mip", "a.mip"));
  EXPECT_EQ(dir_.read("out/a.mip"), "new");
  EXPECT_EQ(listing(dir_.file("out")), "a.mip\n");
}

TEST_F(CopyFileTest, NonEmptyFolderIsRefused) {
  // A file of no bytes is enough: what counts is an entry in the folder, not its size.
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
  // A plain file now holds the name that "sub/b.mip" needs for its folder.
  dir_.write("out/sub", "in the way");
  EXPECT_FALSE(copy(tree, "src/b.mip", "sub/b.mip"));
  EXPECT_NE(error_.find("sub"), std::string::npos) << error_;
  EXPECT_EQ(listing(dir_.file("out")), "a.mip\nsub\n");
}

#ifndef _WIN32
TEST_F(CopyFileTest, ReadOnlyFolderStopsTheCopy) {
  if (rerunAsOrdinaryUser()) return;  // root writes into read-only folders
  dir_.write("src/b.mip", "b");
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  dir_.makeDirectory("out/locked");
  // Without the write right the folder can still be entered and listed, but no file can be made in
  // it.
  fs::permissions(dir_.file("out/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(copy(tree, "src/b.mip", "locked/b.mip"));
  fs::permissions(dir_.file("out/locked"), fs::perms::owner_all);
  EXPECT_EQ(listing(dir_.file("out")), "locked\n");
}

TEST_F(CopyFileTest, RealPathResolvesEveryLink) {
  dir_.write("real/sub/a.mip", "a");
  fs::create_symlink("sub/a.mip", dir_.file("real/file-link"));
  fs::create_directory_symlink("real/sub", dir_.file("folder-link"));
  // A relative link starts from the folder that really holds it. "folder-link/chain" is
  // real/sub/chain, "../file-link" leads from there to real/file-link, and that to real/sub/a.mip.
  // Cutting ".." out of the text would give "file-link" beside "folder-link", where nothing is.
  fs::create_symlink("../file-link", dir_.file("real/sub/chain"));
  fs::create_symlink(dir_.file("real/sub/a.mip"), dir_.file("absolute-link"));
  fs::create_symlink("loop-b", dir_.file("loop-a"));
  fs::create_symlink("loop-a", dir_.file("loop-b"));
  fs::create_symlink("nowhere", dir_.file("dangling"));
  const std::string file = source("real/sub/a.mip");
  struct Row {
    const char* name;
    const char* path;  // below the test's folder
    bool found;
  };
  const Row rows[] = {
      {"plain file", "real/sub/a.mip", true},
      {"link to a file", "real/file-link", true},
      {"link to a folder on the way", "folder-link/a.mip", true},
      {"links in a chain, one with '..'", "folder-link/chain", true},
      {"absolute link", "absolute-link", true},
      {"loop", "loop-a", false},
      {"dangling link", "dangling", false},
  };
  for (const Row& row : rows) {
    std::string real;
    std::string error;
    // Joined by hand: `source(row.path)` would resolve the links before the call under test saw
    // them.
    const bool found = platform::realPath(source(".") + "/" + row.path, real, error);
    EXPECT_EQ(found, row.found) << row.name << ": " << error;
    if (row.found) {
      EXPECT_EQ(real, file) << row.name;
    } else {
      EXPECT_NE(error, "") << row.name;
    }
  }
  // Only the leaf is looked at in a real folder, unless it is a link.
  std::string real;
  std::string error;
  ASSERT_TRUE(platform::realPathIn(source("real"), "file-link", real, error)) << error;
  EXPECT_EQ(real, file);
}

// The file copied is the one at the real path it was given: a link swapped
// in since, for a folder on the way or for the file, is refused.
TEST_F(CopyFileTest, LinkSwappedInAfterTheCheckIsRefused) {
  dir_.write("in/sub/a.mip", "inside");
  dir_.write("secret/sub/a.mip", "private");
  const std::string checked = source("in/sub/a.mip");
  struct Row {
    const char* name;
    const char* link;    // made in place of what was there
    const char* target;  // below the test's folder
  };
  const Row rows[] = {
      {"folder on the way", "in/sub", "secret/sub"},
      {"the file", "in/sub/a.mip", "secret/sub/a.mip"},
  };
  for (const Row& row : rows) {
    // The row before left a link here. `remove_all` takes away the link itself, not what it points
    // to, so "secret" stays whole for the next row.
    fs::remove_all(dir_.file("in"));
    dir_.write("in/sub/a.mip", "inside");
    platform::OutputTree tree;
    ASSERT_TRUE(tree.open(source(".") + "/out-" + std::to_string(&row - rows), error_)) << error_;
    // The folder is read once, and kept open, before the swap.
    ASSERT_TRUE(tree.copy(checked, "before.mip", nullptr, copied_, error_)) << error_;
    fs::remove_all(dir_.file(row.link));
    // The old path still leads to a file: with in/sub linked to secret/sub, opening in/sub/a.mip
    // by name alone would yield "private".
    fs::create_symlink(dir_.file(row.target), dir_.file(row.link));
    // A new name in the tree, so that the refusal cannot come from "before.mip" being there
    // already.
    EXPECT_FALSE(tree.copy(checked, "a.mip", nullptr, copied_, error_)) << row.name;
    EXPECT_NE(error_.find("link"), std::string::npos) << row.name << ": " << error_;
    std::string read;
    EXPECT_FALSE(platform::readFile(
        checked, [](const platform::CopiedFile&) {},
        [&](const unsigned char* data, size_t size) {
          read.append(reinterpret_cast<const char*>(data), size);
        },
        copied_, error_))
        << row.name;
    // The refusal must come before the first byte reaches the sink.
    EXPECT_EQ(read, "") << row.name;
  }
  EXPECT_EQ(listing(dir_.file("out-0")), "before.mip\n");
  EXPECT_EQ(listing(dir_.file("out-1")), "before.mip\n");
}

// A path longer than the system takes whole is opened a folder at a time.
TEST_F(CopyFileTest, SourceBeyondThePathLimitIsCopied) {
  std::vector<std::string> folders;
  std::string relative;
  for (int i = 0; i < 25; ++i) {
    // Each name has 201 or 202 characters, within the usual limit of 255 for one name. With
    // slashes, 10 * 202 + 15 * 203 makes 5065 characters, before the file name and the test's
    // folder are added.
    folders.push_back(std::to_string(i) + std::string(200, 'x'));
    relative += folders.back() + "/";
  }
  ASSERT_TRUE(writeDeepFile(dir_.path(), folders, "deep.mip", "deep"));
  std::string real;
  ASSERT_TRUE(platform::realPath(source(".") + "/" + relative + "deep.mip", real, error_))
      << error_;
  // Guards the premise: a shorter path could be opened whole, and the test would prove nothing.
  EXPECT_GT(real.size(), size_t{PATH_MAX});
  platform::OutputTree tree;
  ASSERT_TRUE(tree.open(source("out"), error_)) << error_;
  ASSERT_TRUE(tree.copy(real, "deep.mip", nullptr, copied_, error_)) << error_;
  EXPECT_EQ(dir_.read("out/deep.mip"), "deep");
}

TEST_F(CopyFileTest, NewFileNeverReplacesOne) {
  const auto writing = [](const std::string& bytes) {
    // Holds its own copy of the bytes, since the argument is gone by the time the writer runs, and
    // hands on the sink's answer so that a failed write is reported.
    return [bytes](const platform::WriteSink& sink) {
      return sink(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    };
  };
  ASSERT_TRUE(platform::writeNewFile(source(".") + "/new.zip", writing("new"), error_)) << error_;
  EXPECT_EQ(dir_.read("new.zip"), "new");
  dir_.write("there.zip", "report");
  EXPECT_FALSE(platform::writeNewFile(source(".") + "/there.zip", writing("pack"), error_));
  EXPECT_EQ(dir_.read("there.zip"), "report");
  // A file whose bytes could not be made leaves nothing.
  EXPECT_FALSE(platform::writeNewFile(
      source(".") + "/failed.zip", [](const platform::WriteSink&) { return false; }, error_));
  EXPECT_FALSE(dir_.exists("failed.zip"));
  // Only new.zip and there.zip remain; a temporary file left by either refused write would raise
  // the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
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
  // Given as it stands, not through `source`, which would resolve the link to the empty folder
  // behind it, and `open` accepts an empty folder.
  EXPECT_FALSE(linked.open(dir_.file("link").string(), error_));
}
#endif

}  // namespace

}  // namespace depcheck
