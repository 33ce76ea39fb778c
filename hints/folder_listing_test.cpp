#include "hints/folder_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ascii.h"
#include "hints/near_names.h"
#include "platform/file_system.h"

namespace depcheck {
namespace {

// A listing as the file system hands it over: in byte order, folders among
// the files.
std::vector<platform::FolderEntry> listedOf(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  std::vector<platform::FolderEntry> listed;
  for (const std::string& name : names) {
    listed.push_back(platform::FolderEntry{name, name.rfind("dir", 0) == 0});
  }
  return listed;
}

// Every file's folded name, read through the listing, is its name on disk
// folded, and the files are in folded order (names that fold alike in byte
// order), whichever of them have capitals: none, all, a few scattered over
// several words of the listing's bits, or a run across a word's end.
TEST(FolderListingTest, FoldedNamesFollowTheNamesOnDisk) {
  struct Case {
    const char* what;
    size_t files;
    bool (*capital)(size_t);
  };
  const Case cases[] = {
      {"none", 150, [](size_t) { return false; }},
      {"all", 150, [](size_t) { return true; }},
      {"every seventh", 300, [](size_t i) { return i % 7 == 3; }},
      {"a run over a word's end", 200, [](size_t i) { return i >= 60 && i < 70; }},
      {"only the last", 129, [](size_t i) { return i == 128; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (size_t i = 0; i < c.files; ++i) {
      std::string name = "tex_" + std::to_string(1000 + i) + ".mip";
      if (c.capital(i)) name[i % 3] = static_cast<char>(name[i % 3] - 'a' + 'A');
      names.push_back(name);
    }
    names.push_back("dir_a");         // a folder: not a file of the listing
    names.push_back("tEX_1000.mip");  // folds like another file
    std::vector<platform::FolderEntry> listed = listedOf(names);
    FolderListing listing;
    sortListing(listed, listing);
    ASSERT_EQ(listing.count(), c.files + 1);
    for (size_t i = 0; i < listing.count(); ++i) {
      const std::string onDisk(listing.onDisk->at(i));
      EXPECT_EQ(listing.name(i), foldedCopy(onDisk)) << "file " << i;
      if (i == 0) continue;
      const std::string before(listing.onDisk->at(i - 1));
      EXPECT_TRUE(foldedCopy(before) < foldedCopy(onDisk) ||
                  (foldedCopy(before) == foldedCopy(onDisk) && before < onDisk))
          << before << " before " << onDisk;
    }
  }
}

// A big listing is sorted and indexed on several threads: every part of it
// is what one thread makes, and in folded order, names that fold alike in
// byte order.
TEST(FolderListingTest, ParallelSortIsTheOneThreadListing) {
  std::vector<std::string> names;
  for (size_t i = 0; i < 90000; ++i) {
    std::string name =
        (i % 5 == 0 ? "a_long_shared_beginning_" : "t") + std::to_string(i * 7919 % 100003);
    if (i % 3 == 0) name[i % name.size()] = static_cast<char>(name[i % name.size()] & ~0x20);
    if (i % 11 == 0) name += ".mip";
    names.push_back(name);
  }
  names.push_back("Tex");
  names.push_back("tEx");
  names.push_back("dir_x");
  const std::vector<platform::FolderEntry> listed = listedOf(names);
  FolderListing one;
  std::vector<platform::FolderEntry> taken = listed;
  sortListing(taken, one);
  EXPECT_TRUE(taken.empty());
  for (size_t i = 1; i < one.count(); ++i) {
    const std::string before(one.onDisk->at(i - 1));
    const std::string after(one.onDisk->at(i));
    ASSERT_TRUE(foldedCopy(before) < foldedCopy(after) ||
                (foldedCopy(before) == foldedCopy(after) && before < after))
        << before << " before " << after;
  }
  for (const int jobs : {2, 3, 8}) {
    FolderListing many;
    taken = listed;
    sortListing(taken, many, jobs);
    ASSERT_EQ(many.count(), one.count());
    for (size_t i = 0; i < one.count(); ++i) {
      ASSERT_EQ(many.onDisk->at(i), one.onDisk->at(i)) << i;
      ASSERT_EQ(many.name(i), one.name(i)) << i;
    }
    EXPECT_EQ(many.hasCapital, one.hasCapital) << jobs;
    EXPECT_EQ(many.capitalsBefore, one.capitalsBefore) << jobs;
    EXPECT_EQ(many.byHash, one.byHash) << jobs;
    EXPECT_EQ(many.mayHave, one.mayHave) << jobs;
    EXPECT_EQ(many.filterShift, one.filterShift) << jobs;
    EXPECT_EQ(many.bytesAt, one.bytesAt) << jobs;
    EXPECT_EQ(many.probesOfLength, one.probesOfLength) << jobs;
    // The shapes of the names, made a part at a time on the listing's
    // threads, with runs of one shape that go on across parts.
    for (const std::string leaf : {"t4242", "a_long_shared_beginning_17.mip", "tex"}) {
      EXPECT_EQ(similarNames(many, leaf), similarNames(one, leaf)) << leaf << " " << jobs;
    }
    ASSERT_FALSE(one.shapes.empty());
    // Each name's run of its shape ends at the first name of another.
    for (size_t i = 0; i < one.count(); ++i) {
      const size_t end = one.shapeRunEnds[i];
      ASSERT_TRUE(end > i && end <= one.count()) << i;
      ASSERT_TRUE(end == one.count() || one.shapes[end] != one.shapes[i]) << i;
      ASSERT_EQ(one.shapes[end - 1], one.shapes[i]) << i;
      if (i + 1 < end) {
        ASSERT_EQ(one.shapeRunEnds[i + 1], end) << i;
      }
    }
    EXPECT_EQ(many.shapes, one.shapes) << jobs;
    EXPECT_EQ(many.shapeRunEnds, one.shapeRunEnds) << jobs;
  }
  // A listing in no set order (as the file system's cache holds it, names
  // that fold alike the other way round) gives the same listing.
  for (const int jobs : {1, 8}) {
    FolderListing mixed;
    taken.assign(listed.rbegin(), listed.rend());
    sortListing(taken, mixed, jobs);
    ASSERT_EQ(mixed.count(), one.count());
    for (size_t i = 0; i < one.count(); ++i) ASSERT_EQ(mixed.onDisk->at(i), one.onDisk->at(i)) << i;
    EXPECT_EQ(mixed.hasCapital, one.hasCapital) << jobs;
    EXPECT_EQ(mixed.byHash, one.byHash) << jobs;
  }
}

// A tree's files keep the folder they were listed in, whatever folders
// without files come before, between or after them; and a leaf name finds
// every file of that name, folded, in path order.
TEST(FolderTreeTest, FilesKeepTheirFolders) {
  struct Listed {
    const char* relative;
    std::vector<std::string_view> files;
  };
  const std::vector<Listed> folders = {
      {"", {}},         {"b/", {"Hull.mip", "deck.mip"}},
      {"b/empty/", {}}, {"a/", {"hull.MIP"}},
      {"c/", {}},       {"c/d/", {"hull.mip", "mast.mip", "x.mip"}},
      {"e/", {}},
  };
  FolderTree tree;
  for (const Listed& folder : folders) {
    tree.add(
        platform::TreeFolder{std::string("/r/") + folder.relative, folder.relative, folder.files});
  }
  tree.index();
  ASSERT_EQ(tree.count(), 6u);
  const std::vector<std::string> relative = {"b/Hull.mip",   "b/deck.mip",   "a/hull.MIP",
                                             "c/d/hull.mip", "c/d/mast.mip", "c/d/x.mip"};
  for (uint32_t file = 0; file < tree.count(); ++file) {
    EXPECT_EQ(tree.relative(file), relative[file]);
    EXPECT_EQ(tree.resolved(file), "/r/" + relative[file]);
  }
  std::vector<std::string> hulls;
  for (const uint32_t file : tree.named("hull.mip", foldedHash("hull.mip")))
    hulls.push_back(tree.relative(file));
  EXPECT_EQ(hulls, (std::vector<std::string>{"a/hull.MIP", "b/Hull.mip", "c/d/hull.mip"}));
  EXPECT_TRUE(tree.named("sail.mip", foldedHash("sail.mip")).empty());
}

}  // namespace
}  // namespace depcheck
