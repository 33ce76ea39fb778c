#include "platform/file_system.h"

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
#include <cstdlib>  // says which C library this is
#ifdef __GLIBC__
#include <malloc.h>
#endif
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "platform/path_text.h"
#include "testing/ordinary_user.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

using platform::Absence;
using platform::FileSystem;
using platform::Found;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = dir_.path().string(); }

  Found test(const std::string& name) {
    platform::LookupOptions options;
    options.wantSpelling = true;
    return files_.testFile(root_, name, options);
  }

  TempDir dir_;
  std::string root_;
  FileSystem files_;
};

TEST_F(FileSystemTest, ResolvesLikeWindows) {
  dir_.write("Textures/Hull.MIP", "x");
  dir_.write("Textures/rim.mip", "x");
  dir_.write("Textures/Deep/Er/Bolt.srb", "x");
  dir_.write("wheel.vxm", "x");
  dir_.write("WHEEL.VXM", "x");
  dir_.write("Both.vxm", "x");
  dir_.write("BOTH.vxm", "x");
  dir_.makeDirectory("Ship.MIP");
  dir_.makeDirectory("Sub/Models");
  struct Case {
    const char* name;
    const char* spelling;  // on disk, relative to the base; null: missing
  };
  const Case cases[] = {
      {"Textures/Hull.MIP", "Textures/Hull.MIP"},
      {"textures\\hull.mip", "Textures/Hull.MIP"},
      {"TEXTURES/DEEP/er/bolt.SRB", "Textures/Deep/Er/Bolt.srb"},
      {"textures//./rim.mip", "Textures/rim.mip"},
      {"sub/models/../../textures/hull.mip", "Textures/Hull.MIP"},
      {"nowhere\\..\\wheel.vxm", "wheel.vxm"},  // '..' is text, as on Windows
      {"Wheel.Vxm", "WHEEL.VXM"},               // two folded matches: the smallest spelling
      {"WHEEL.VXM", "WHEEL.VXM"},               // an exact match comes first
      {"wheel.vxm", "wheel.vxm"},
      {"both.VXM", "BOTH.vxm"},
      {"ship.mip", nullptr},  // only a directory matches
      {"textures", nullptr},
      {"textures/", nullptr},
      {"textures/hull.mip/", nullptr},
      {"textures/.", nullptr},
      {"missing.mip", nullptr},
      {"missing/hull.mip", nullptr},
      {"hull.mip/textures", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const Found found = test(c.name);
    EXPECT_EQ(found.exists, c.spelling != nullptr) << c.name;
#ifdef _WIN32
    // The system keeps the name's own form, and on a case-sensitive disk
    // under Wine it picks a spelling of its own.
    continue;
#endif
    if (!found.exists || c.spelling == nullptr) continue;
    const std::string written = platform::pathString(platform::joinPath("", c.name));
    EXPECT_EQ(found.spelling.empty() ? written : found.spelling, c.spelling) << c.name;
  }
}

// The listings are read once, so every fixture is made before the first look.
TEST_F(FileSystemTest, ReasonsForMissingFiles) {
  dir_.makeDirectory("folder.mip");
#ifndef _WIN32
  ASSERT_EQ(mkfifo(dir_.file("pipe.mip").c_str(), 0644), 0);
#endif
  EXPECT_EQ(test("missing.mip").absence, Absence::kNotFound);
  EXPECT_EQ(test("folder.mip").absence, Absence::kNotRegularFile);
  EXPECT_EQ(test("Folder.MIP").absence, Absence::kNotRegularFile);
#ifndef _WIN32
  EXPECT_EQ(test("pipe.mip").absence, Absence::kNotRegularFile);
#endif
}

#ifndef _WIN32
// What root's rights pass over, as an ordinary user meets it: a file that
// may not be read, and a folder that may be entered but not listed, whose
// files are found by their exact names, through it.
TEST_F(FileSystemTest, FoldersAndFilesAnOrdinaryUserMayNotRead) {
  if (rerunAsOrdinaryUser()) return;
  dir_.write("locked.mip", "x");
  chmod(dir_.file("locked.mip").c_str(), 0);
  dir_.write("hidden/tex.mip", "x");
  dir_.write("hidden/deeper/more.mip", "x");
  chmod(dir_.file("hidden").c_str(), 0111);
  const Found locked = test("locked.mip");
  EXPECT_FALSE(locked.exists);
  EXPECT_EQ(locked.absence, Absence::kPermissionDenied);
  // Not read, but reached: the file is named as a readable one would be.
  EXPECT_EQ(locked.resolved, root_ + "/locked.mip");
  EXPECT_TRUE(test("hidden/tex.mip").exists);
  EXPECT_TRUE(test("hidden/deeper/more.mip").exists);
  platform::InputFile file;
  EXPECT_TRUE(files_.openFile(root_, "hidden/tex.mip", platform::LookupOptions(), file).exists);
  // Another spelling needs the listing, which the folder refuses.
  const Found other = test("hidden/TEX.mip");
  EXPECT_FALSE(other.exists);
  EXPECT_EQ(other.absence, Absence::kDirectoryNotListable);
  std::vector<platform::TreeFile> tree;
  std::vector<std::string> unlisted;
  ASSERT_TRUE(files_.listTree(root_, tree, 1, &unlisted));
  EXPECT_EQ(unlisted, std::vector<std::string>{"hidden"});
}
#endif

#ifndef _WIN32
// Root reads a file whatever its mode, and a listing that answers without
// asking each file (root on a local disk) gives the same verdicts as the
// system would: a file of no rights is there, through a link too, and what
// is not a regular file is still missing.
TEST_F(FileSystemTest, RootReadsFilesOfAnyMode) {
  if (!runningAsRoot()) GTEST_SKIP() << "for root only";
  dir_.write("locked.mip", "x");
  ASSERT_EQ(chmod(dir_.file("locked.mip").c_str(), 0), 0);
  ASSERT_EQ(symlink("locked.mip", dir_.file("link.mip").c_str()), 0);
  dir_.makeDirectory("folder.mip");
  ASSERT_EQ(mkfifo(dir_.file("pipe.mip").c_str(), 0), 0);
  for (const char* name : {"locked.mip", "LOCKED.MIP", "link.mip"}) {
    const Found found = test(name);
    EXPECT_TRUE(found.exists) << name;
    EXPECT_EQ(found.absence, Absence::kNone) << name;
  }
  EXPECT_TRUE(test("link.mip").link);
  EXPECT_EQ(test("folder.mip").absence, Absence::kNotRegularFile);
  EXPECT_EQ(test("pipe.mip").absence, Absence::kNotRegularFile);
  EXPECT_EQ(test("gone.mip").absence, Absence::kNotFound);
}
#endif

#ifndef _WIN32
// Folders whose names differ only in case stand side by side on Linux: every
// spelling is tried, the exact one first, then in byte order.
TEST_F(FileSystemTest, TriesEverySpellingOfAFolder) {
  dir_.write("Tex/a.mip", "x");
  dir_.write("tex/b.mip", "x");
  dir_.write("TEX/c.mip", "x");
  dir_.write("Tex/both.mip", "x");
  dir_.write("tex/both.mip", "x");
  struct Case {
    const char* name;
    const char* spelling;
  };
  const Case cases[] = {
      {"tex/a.mip", "Tex/a.mip"},       {"tex/b.mip", "tex/b.mip"},
      {"Tex/c.mip", "TEX/c.mip"},       {"TEX/both.mip", "Tex/both.mip"},
      {"tex/both.mip", "tex/both.mip"},
  };
  for (const Case& c : cases) {
    const Found found = test(c.name);
    ASSERT_TRUE(found.exists) << c.name;
    EXPECT_EQ(found.spelling.empty() ? std::string(c.name) : found.spelling, c.spelling) << c.name;
  }
  EXPECT_EQ(test("TEX/both.mip").clashes,
            (std::vector<std::string>{"Tex/both.mip", "tex/both.mip"}));
  EXPECT_TRUE(test("tex/a.mip").clashes.empty());
}

// Paths longer than the system's limit for one path are resolved one
// directory handle at a time.
TEST_F(FileSystemTest, PathsBeyondTheSystemLimit) {
  const std::string component(200, 'd');
  ASSERT_TRUE(writeDeepFile(root_, std::vector<std::string>(30, component), "Deep.mip", ""));
  std::string name;
  for (int level = 0; level < 30; ++level) name += component + "\\";
  ASSERT_GT(name.size(), 4096u);
  const Found found = test(name + "deep.mip");
  EXPECT_TRUE(found.exists);
  platform::InputFile file;
  EXPECT_TRUE(files_.openFile(root_, name + "DEEP.MIP", {}, file).exists);
  EXPECT_FALSE(test(name + "other.mip").exists);
  // The test directory must be removable: climb down and up again.
  std::string relative;
  for (int level = 0; level < 30; ++level) relative += component + "/";
  // Who the file is, by a whole path the system refuses at once.
  platform::FileIdentity byPath;
  platform::FileIdentity opened;
  EXPECT_TRUE(platform::identifyFile(root_ + "/" + relative + "Deep.mip", byPath));
  EXPECT_TRUE(file.identity(opened));
  EXPECT_EQ(byPath, opened);
  EXPECT_FALSE(platform::identifyFile(root_ + "/" + relative + "other.mip", byPath));
  std::error_code ignored;
  std::filesystem::remove_all(dir_.path() / component, ignored);
}

// With few file handles allowed, the cache closes the least recently used
// directories and opens them again when needed: slower, never another verdict.
TEST_F(FileSystemTest, FewHandlesChangeNoVerdict) {
  for (int i = 0; i < 150; ++i) dir_.write("d" + std::to_string(i) + "/Tex.MIP", "x");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  int found = 0;
  {
    FileSystem files;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < 150; ++i) {
        platform::InputFile file;
        found += files.openFile(root_, "D" + std::to_string(i) + "\\tex.mip", {}, file).exists;
      }
    }
  }
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(found, 300);
}

TEST_F(FileSystemTest, ListsEachDirectoryOnce) {
  for (int i = 0; i < 20; ++i) dir_.write("maps/t" + std::to_string(i) + ".mip", "x");
  const int before = files_.listingsRead();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 25; ++i) test("Maps/T" + std::to_string(i) + ".MIP");
  }
  // The base's own folders, from the root down, and maps/.
  const int listed = files_.listingsRead() - before;
  EXPECT_EQ(listed, static_cast<int>(platform::joinPath("", root_).components.size()) + 2);
}

// A folder listed ahead of its look-ups is the listing they use, and the
// answers are those of a file system that listed nothing ahead.
TEST_F(FileSystemTest, ListingAheadChangesNoAnswer) {
  dir_.write("Maps/t1.mip", "x");
  dir_.write("maps/T1.MIP", "x");
  dir_.write("Maps/t2.mip", "x");
  dir_.makeDirectory("Empty");
  const char* const names[] = {"maps/t1.mip",        "MAPS/T2.MIP", "maps/t3.mip", "Empty/a.mip",
                               "nowhere/deep/x.mip", "maps/",       "../x.mip",    "t1.mip"};
  FileSystem plain;
  platform::LookupOptions options;
  options.wantSpelling = true;
  for (const char* name : names) files_.listAhead(root_, name);
  const int listed = files_.listingsRead();
  for (const char* name : names) files_.listAhead(root_, name);
  EXPECT_EQ(files_.listingsRead(), listed) << "listed twice";
  for (const char* name : names) {
    const Found ahead = files_.testFile(root_, name, options);
    const Found own = plain.testFile(root_, name, options);
    EXPECT_EQ(ahead.exists, own.exists) << name;
    EXPECT_EQ(ahead.absence, own.absence) << name;
    EXPECT_EQ(ahead.spelling, own.spelling) << name;
    EXPECT_EQ(ahead.clashes, own.clashes) << name;
    EXPECT_EQ(ahead.resolved, own.resolved) << name;
  }
  EXPECT_EQ(files_.listingsRead(), listed) << "the look-ups listed again";
}

// Look-ups one after another in folders written alike (the same text from
// another base, a leaf that steps up, the same folder written otherwise),
// and in two or three folders in turn (as a chain of models names them),
// answer as each would alone.
TEST_F(FileSystemTest, NamesInTheFolderOfTheLastLookUpAnswerAsAlone) {
  dir_.write("a/x.mip", "x");
  dir_.write("a/a/y.mip", "x");
  dir_.write("sub/a/y.mip", "x");
  dir_.write("x.mip", "x");
  dir_.write("a/long_name_of_a.mip", "x");
  dir_.write("a/long_folder_name/long_name_of_b.mip", "x");
  dir_.write("b/z.mip", "x");
  dir_.write("sub/b/x.mip", "x");
  const std::string sub = root_ + "/sub";
  // With long leaves too: a separator may stand in any word of the rest.
  const std::pair<std::string, std::string> lookUps[] = {
      {root_, "a/x.mip"},
      {root_, "a/y.mip"},
      {sub, "a/y.mip"},
      {sub, "a/x.mip"},
      {root_, "a/.."},
      {root_, "a/../x.mip"},
      {root_, "a\\x.mip"},
      {root_, "A/X.MIP"},
      {root_, "a/."},
      {root_, "a/a/y.mip"},
      {root_, "a/"},
      {root_, "a/x.mip"},
      {root_, "a/long_name_of_a.mip"},
      {root_, "a/long_folder_name/long_name_of_b.mip"},
      {root_, "a/long_folder_name\\long_name_of_b.mip"},
      {root_, "a/long_name_of_b.mip"},
      {root_, "a/long_folder_name/"},
      {root_, "a/LONG_NAME_OF_A.MIP"},
      {root_, "x.mip"},
      {sub, "x.mip"},
      {sub, "../x.mip"},
      {sub, "../a/x.mip"},
      {root_, "a/x.mip"},
      {root_, "b/z.mip"},
      {root_, "a/x.mip"},
      {root_, "b/x.mip"},
      {sub, "b/x.mip"},
      {root_, "b/x.mip"},
      {sub, "a/x.mip"},
      {root_, "a/x.mip"},
      {sub, "b/z.mip"},
      {root_, "b/z.mip"},
      {root_, "x.mip"},
      {root_, "a/x.mip"},
      {root_, "b/z.mip"},
      {root_, "x.mip"},
      {sub, "a/y.mip"},
      {root_, "a/y.mip"},
  };
  // One file system after the other: each thread keeps what it learnt of
  // the last one it used.
  // Each readied first (a few times: in the folder of the last look-up or
  // not, listed or not), which changes no answer.
  std::vector<Found> found;
  for (const auto& [base, name] : lookUps) {
    for (const bool entryToo : {false, true, true}) files_.prefetch(base, name, entryToo);
    found.push_back(files_.testFile(base, name, platform::LookupOptions()));
  }
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& [base, name] = lookUps[i];
    FileSystem alone;
    const Found own = alone.testFile(base, name, platform::LookupOptions());
    EXPECT_EQ(found[i].exists, own.exists) << base << " " << name;
    EXPECT_EQ(found[i].absence, own.absence) << base << " " << name;
    EXPECT_EQ(found[i].resolved, own.resolved) << base << " " << name;
  }
}

// A folder big enough to be listed in parts at once (on ext4), or grouped
// as it is listed (on a thread of its own, its entries where room was made
// from its size), answers as a small one: every entry listed once, every
// spelling found, other cases after the exact one, in byte order.
// A tree whose folder is big enough to be sorted in parts, with folders
// among its files whose names decide the order in and past the bytes that
// its sort keys hold: its paths in byte order on any number of threads.
TEST_F(FileSystemTest, TreeOfABigFolderInPathOrder) {
  std::vector<std::string> written;
  for (int i = 0; i < 20000; ++i) written.push_back("n" + std::to_string(i) + ".mip");
  for (const char* path :
       {"sup.mip", "sup-x/e.mip", "sup/f.mip", "sup0.mip", "fifteen_bytes_x.mip",
        "fifteen_bytes_x/a.mip", "fifteen_bytes_x0.mip", "sixteen_bytes_xy.mip",
        "sixteen_bytes_xy/a.mip", "sixteen_bytes_xy-.mip", "sixteen_bytes_xy0.mip",
        "sixteen_bytes_xy/deeper/b.mip", "sixteen_bytes_xy/deeper.mip"}) {
    written.push_back(path);
  }
  for (const std::string& path : written) dir_.write("big/" + path, "");
  std::sort(written.begin(), written.end());
  std::vector<platform::TreeFile> first;
  for (const int threads : {1, 8}) {
    FileSystem files;
    std::vector<platform::TreeFile> tree;
    ASSERT_TRUE(files.listTree(root_ + "/big", tree, threads));
    std::vector<std::string> paths;
    for (const platform::TreeFile& file : tree) paths.push_back(file.relative);
    EXPECT_EQ(paths, written) << threads;
    if (first.empty()) {
      first = tree;
      continue;
    }
    ASSERT_EQ(tree.size(), first.size());
    for (size_t i = 0; i < tree.size(); ++i) EXPECT_EQ(tree[i].resolved, first[i].resolved);
  }
}

TEST_F(FileSystemTest, BigFolderAnswersAsASmallOne) {
  constexpr int kFiles = 14000;
  std::vector<std::string> written;
  for (int i = 0; i < kFiles; ++i) {
    written.push_back("n" + std::to_string(i) + ".mip");
    if (i % 1000 == 7) written.push_back("N" + std::to_string(i) + ".MIP");
  }
  written.push_back("sub");
  dir_.makeDirectory("big/sub");
  for (const std::string& name : written) {
    if (name != "sub") dir_.write("big/" + name, "");
  }
  std::sort(written.begin(), written.end());
  platform::LookupOptions options;
  options.wantSpelling = true;
  // Listed by one thread, then by several.
  for (const int threads : {1, 8}) {
    FileSystem files;
    files.setListingThreads(threads);
    std::vector<platform::FolderEntry> entries;
    ASSERT_TRUE(files.listFolder(root_, "big", entries));
    std::vector<std::string> listed;
    for (const platform::FolderEntry& entry : entries) {
      listed.push_back(entry.name);
      EXPECT_EQ(entry.folder, entry.name == "sub") << entry.name;
    }
    EXPECT_EQ(listed, written) << threads;
    // Unsorted, the same entries.
    std::vector<platform::FolderEntry> unsorted;
    ASSERT_TRUE(files.listFolderUnsorted(root_, "big", unsorted));
    std::sort(unsorted.begin(), unsorted.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    ASSERT_EQ(unsorted.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(unsorted[i].name, entries[i].name);
      EXPECT_EQ(unsorted[i].folder, entries[i].folder) << entries[i].name;
    }
    for (const int i : {0, 7, 4007, 9999, kFiles - 1}) {
      const std::string lower = "n" + std::to_string(i) + ".mip";
      const std::string upper = "N" + std::to_string(i) + ".MIP";
      const Found exact = files.testFile(root_, "big/" + lower, options);
      ASSERT_TRUE(exact.exists) << lower;
      EXPECT_TRUE(exact.spelling.empty()) << lower;
      const Found other = files.testFile(root_, "BIG/" + upper, options);
      ASSERT_TRUE(other.exists) << upper;
      if (i % 1000 == 7) {
        EXPECT_EQ(other.spelling, "big/" + upper);
        EXPECT_EQ(other.clashes, (std::vector<std::string>{"big/" + upper, "big/" + lower}));
      } else {
        EXPECT_EQ(other.spelling, "big/" + lower);
        EXPECT_TRUE(other.clashes.empty());
      }
    }
    EXPECT_FALSE(files.testFile(root_, "big/n" + std::to_string(kFiles) + ".mip", options).exists);
  }
}

// Folders listed on the file system's own thread while look-ups are made
// in them: each is listed once, by whichever gets to it first, and the
// answers are those of a file system that listed nothing ahead. One that
// goes while its thread lists leaves nothing behind.
TEST_F(FileSystemTest, ListingAheadOnItsThreadChangesNoAnswer) {
  std::vector<std::string> names;
  for (int folder = 0; folder < 20; ++folder) {
    for (int file = 0; file < 30; ++file) {
      const std::string name = "F" + std::to_string(folder) + "/t" + std::to_string(file) + ".mip";
      if (file % 7 != 3) dir_.write(name, "x");
      names.push_back(file % 2 == 0 ? name : foldedCopy(name));
    }
  }
  names.push_back("nowhere/x.mip");
  FileSystem plain;
  platform::LookupOptions options;
  options.wantSpelling = true;
  files_.listAheadLater(root_, names);
  for (const std::string& name : names) {
    const Found ahead = files_.testFile(root_, name, options);
    const Found own = plain.testFile(root_, name, options);
    EXPECT_EQ(ahead.exists, own.exists) << name;
    EXPECT_EQ(ahead.absence, own.absence) << name;
    EXPECT_EQ(ahead.spelling, own.spelling) << name;
    EXPECT_EQ(ahead.resolved, own.resolved) << name;
  }
  // Every folder once, as without listing ahead.
  EXPECT_EQ(files_.listingsRead(), plain.listingsRead());
  for (int round = 0; round < 5; ++round) {
    FileSystem going;
    going.listAheadLater(root_, names);
  }
}
#endif

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The bytes of address space the process holds now.
size_t addressSpaceNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// A listing that runs out of memory is no listing being made: the threads
// that waited for it try it themselves (and run out of memory too), and
// none waits for ever. In a child process whose address space is cut to
// what it holds and a little more, four threads look up names in a folder
// whose listing needs more; the child is killed, and the test fails, if it
// has not ended within a minute.
TEST_F(FileSystemTest, ListingThatRanOutOfMemoryIsNotWaitedFor) {
  dir_.write("small/x.mip", "x");
  dir_.makeDirectory("big");
  const std::string filler(200, 'n');
  for (int i = 0; i < 30000; ++i) {
    const std::string name = dir_.file("big/" + filler + std::to_string(i)).string();
    ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
#ifdef __GLIBC__
    // One heap for every thread, which grows the address space as it
    // grows: a thread's own heap is reserved whole when it is made.
    mallopt(M_ARENA_MAX, 1);
#endif
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        const std::string name = "big/" + std::to_string(i) + ".mip";
        files_.testFile(root_, "small/x.mip", platform::LookupOptions());  // all but big/
        ++ready;
        while (!go) std::this_thread::yield();
        try {
          files_.testFile(root_, name, platform::LookupOptions());
        } catch (const std::bad_alloc&) {
          ++failed;
        }
      });
    }
    while (ready < kThreads) std::this_thread::yield();
    const rlim_t bytes = addressSpaceNow() + (2u << 20);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    go = true;
    for (std::thread& thread : threads) thread.join();
    _exit(failed > 0 ? 0 : 4);
  }
  int status = 0;
  pid_t ended = 0;
  for (int wait = 0; wait < 600 && ended == 0; ++wait) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "threads still waiting for the listing after a minute";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: the listing did not run out of memory";
}
#endif

TEST_F(FileSystemTest, CreationReusesAnExistingSpelling) {
  dir_.write("Reports/Ship.WOB", "old");
  std::string resolved;
  ASSERT_TRUE(files_.resolveForCreation(root_ + "/reports/ship.wob", resolved));
#ifndef _WIN32
  EXPECT_EQ(resolved, root_ + "/Reports/Ship.WOB");
  ASSERT_TRUE(files_.resolveForCreation(root_ + "/reports/new.wob", resolved));
  EXPECT_EQ(resolved, root_ + "/Reports/new.wob");
  EXPECT_FALSE(files_.resolveForCreation(root_ + "/nowhere/new.wob", resolved));
#endif
}

#ifndef _WIN32
// A folder's names come in the order of their bytes, unsigned, whatever
// they share: names alike in their first 16 bytes or more, one the start
// of another, bytes above 0x7F at the start and past the 16th.
TEST_F(FileSystemTest, ListsAFolderInByteOrder) {
  const std::vector<std::string> files = {"textures_of_the_ship_a.mip",
                                          "textures_of_the_ship_B.mip",
                                          "textures_of_the_",
                                          "textures_of_the",
                                          "textures_of_the_\xC3\xA9.mip",
                                          "textures_of_the_\x7F",
                                          "\xC3\xA9t\xC3\xA9.mip",
                                          "Z.mip",
                                          "a.mip",
                                          "a",
                                          "ab",
                                          "0123456789abcdef0",
                                          "0123456789abcdef"};
  for (const std::string& name : files) dir_.write("art/" + name, "x");
  dir_.makeDirectory("art/textures_of_the_ship");
  std::vector<std::string> expected = files;
  expected.push_back("textures_of_the_ship");
  std::sort(expected.begin(), expected.end());
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.listFolder(root_, "art", entries));
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  EXPECT_EQ(names, expected);
}
#endif

TEST_F(FileSystemTest, ListsFoldersAndTrees) {
  dir_.write("Art/b.mip", "x");
  dir_.write("Art/A.vxm", "x");
  dir_.write("Art/Sub/c.srb", "x");
  dir_.write("Art/sub2/d.mip", "x");
#ifndef _WIN32
  // Left out of both listings alike: what is neither a file nor a folder.
  ASSERT_EQ(mkfifo(dir_.file("Art/pipe.mip").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere.mip", dir_.file("Art/dangling.mip").c_str()), 0);
#endif
  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(files_.listFolder(root_, "art", entries));
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name + (entry.folder ? "/" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"A.vxm", "Sub/", "b.mip", "sub2/"}));
  EXPECT_FALSE(files_.listFolder(root_, "nowhere", entries));
  for (FileSystem* system : {&files_, static_cast<FileSystem*>(nullptr)}) {
    FileSystem fresh;  // one that has listed nothing yet
    std::vector<platform::FolderEntry> unsorted;
    ASSERT_TRUE((system != nullptr ? *system : fresh).listFolderUnsorted(root_, "ART", unsorted));
    std::vector<std::string> unsortedNames;
    for (const auto& entry : unsorted)
      unsortedNames.push_back(entry.name + (entry.folder ? "/" : ""));
    std::sort(unsortedNames.begin(), unsortedNames.end());
    EXPECT_EQ(unsortedNames, names);
    EXPECT_FALSE(fresh.listFolderUnsorted(root_, "nowhere", unsorted));
  }

  std::vector<platform::TreeFile> tree;
  ASSERT_TRUE(files_.listTree(root_ + "/ART", tree));
  std::vector<std::string> paths;
  for (const auto& file : tree) paths.push_back(file.relative);
  EXPECT_EQ(paths, (std::vector<std::string>{"A.vxm", "Sub/c.srb", "b.mip", "sub2/d.mip"}));
  // Paths in byte order, a folder's files where its path puts them: '.' and
  // '-' sort before '/', '0' after it.
  for (const char* path : {"Art/sup.mip", "Art/sup-x/e.mip", "Art/sup/f.mip", "Art/sup0.mip"}) {
    dir_.write(path, "x");
  }
  platform::FileSystem again;
  ASSERT_TRUE(again.listTree(root_ + "/Art", tree));
  paths.clear();
  for (const auto& file : tree) paths.push_back(file.relative);
  EXPECT_EQ(paths, (std::vector<std::string>{"A.vxm", "Sub/c.srb", "b.mip", "sub2/d.mip",
                                             "sup-x/e.mip", "sup.mip", "sup/f.mip", "sup0.mip"}));
  // The same key as a look-up of the same file.
  EXPECT_EQ(tree[1].resolved, test("art/SUB/C.SRB").resolved);
  // A folder at a time, its folders listed on several threads: the same
  // files, with the same paths, and each folder listed once.
  for (const int threads : {1, 4}) {
    platform::FileSystem fresh;
    std::vector<platform::TreeFile> anyOrder;
    ASSERT_TRUE(fresh.listTreeFolders(
        root_ + "/Art",
        [&](const platform::TreeFolder& folder) {
          for (const std::string_view name : folder.files) {
            std::string resolved = std::string(folder.resolved) + std::string(name);
#ifdef _WIN32
            foldToLowerCase(resolved);  // a resolved path is folded there, its name too
#endif
            anyOrder.push_back(platform::TreeFile{
                std::move(resolved), std::string(folder.relative) + std::string(name)});
          }
        },
        threads));
    std::sort(anyOrder.begin(), anyOrder.end(),
              [](const auto& a, const auto& b) { return a.relative < b.relative; });
    ASSERT_EQ(anyOrder.size(), tree.size()) << threads;
    for (size_t i = 0; i < tree.size(); ++i) {
      EXPECT_EQ(anyOrder[i].relative, tree[i].relative) << threads;
      EXPECT_EQ(anyOrder[i].resolved, tree[i].resolved) << threads;
    }
    const int listings = fresh.listingsRead();
    ASSERT_TRUE(fresh.listTree(root_ + "/Art", tree));
    EXPECT_EQ(fresh.listingsRead(), listings) << "listed again, " << threads << " threads";
  }
}

#ifdef _WIN32
// Beyond MAX_PATH the system takes only absolute paths in the long form; Wine
// does not enforce the limit, so the conversion itself is tested.
TEST(WindowsPathFormTest, LongPathsTakeTheLongForm) {
  EXPECT_EQ(platform::windowsPathForm("C:\\art\\hull.mip"), L"C:\\art\\hull.mip");
  std::string deep;
  for (int i = 0; i < 30; ++i) deep += "folder" + std::to_string(i) + "\\";
  const std::wstring relative = platform::windowsPathForm(deep + "hull.mip");
  EXPECT_EQ(relative.compare(0, 4, L"\\\\?\\"), 0);
  EXPECT_EQ(relative.compare(5, 2, L":\\"), 0) << "absolute, with its drive";
  EXPECT_EQ(relative.substr(relative.size() - 9), L"\\hull.mip");
  const std::wstring network = platform::windowsPathForm("\\\\server\\share\\" + deep + "x.mip");
  const std::wstring networkPrefix = L"\\\\?\\UNC\\server\\share\\";
  EXPECT_EQ(network.compare(0, networkPrefix.size(), networkPrefix), 0);
  const std::wstring dotted = platform::windowsPathForm("C:\\" + deep + "..\\x.mip");
  EXPECT_EQ(dotted.find(L"\\..\\"), std::wstring::npos) << "normalised before the long form";
  if (GetACP() == 1252) {
    EXPECT_EQ(platform::windowsPathForm("caf\xE9.mip"), L"caf\u00E9.mip");
  }
}
#endif

}  // namespace

}  // namespace depcheck
