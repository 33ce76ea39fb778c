#include "platform/report_file.h"

#include "platform/file_system.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "testing/temp_dir.h"

namespace depcheck {

namespace fs = std::filesystem;

namespace {

// The names in `dir`, to see that no temporary file stays behind.
std::set<std::string> namesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(dir.path())) {
    names.insert(item.path().filename().string());
  }
  return names;
}

bool put(platform::ReportFile& report, const std::string& text) {
  std::string error;
  return report.write(text.data(), text.size(), error);
}

// The old report is whole until the commit, and stays so when the new one is
// given up; no other file is left in the directory either way.
TEST(ReportFileTest, OldReportIsWholeUntilTheCommit) {
  enum class End { kCommit, kAbandon, kDestructor };
  struct Case {
    const char* label;
    bool oldReport;
    End end;
    bool big;  // megabytes: written out to the disk while it grows
  };
  const Case cases[] = {
      {"commit over an old report", true, End::kCommit, false},
      {"commit, no old report", false, End::kCommit, false},
      {"abandon over an old report", true, End::kAbandon, false},
      {"abandon, no old report", false, End::kAbandon, false},
      {"destroyed uncommitted", true, End::kDestructor, false},
      {"big, commit over an old report", true, End::kCommit, true},
      {"big, abandon over an old report", true, End::kAbandon, true},
      {"big, destroyed uncommitted", true, End::kDestructor, true},
  };
  std::string bulk;  // the big reports' middle: 3 MiB of lines
  while (bulk.size() < (size_t{3} << 20))
    bulk += "File 'textures\\t" + std::to_string(bulk.size()) + ".mip' exists\n";
  for (const Case& c : cases) {
    TempDir dir;
    if (c.oldReport) dir.write("r.wob", "old report\n");
    const std::set<std::string> before = namesIn(dir);
    {
      platform::ReportFile report;
      std::string error;
      ASSERT_TRUE(report.open(dir.file("r.wob").string(), error)) << c.label << ": " << error;
      ASSERT_TRUE(put(report, "new "));
      if (c.big) {
        for (size_t at = 0; at < bulk.size(); at += 256 * 1024) {
          ASSERT_TRUE(put(report, bulk.substr(at, 256 * 1024))) << c.label;
        }
      }
      ASSERT_TRUE(put(report, "report\n"));
      EXPECT_EQ(dir.exists("r.wob"), c.oldReport) << c.label;
      if (c.oldReport) {
        EXPECT_EQ(dir.read("r.wob"), "old report\n") << c.label;
      }
      if (c.end == End::kCommit) {
        EXPECT_TRUE(report.commit(error)) << c.label << ": " << error;
      }
      if (c.end == End::kAbandon) report.abandon();
    }
    const bool committed = c.end == End::kCommit;
    EXPECT_EQ(namesIn(dir), committed ? std::set<std::string>{"r.wob"} : before) << c.label;
    if (committed) {
      EXPECT_EQ(dir.read("r.wob"), "new " + (c.big ? bulk : "") + "report\n") << c.label;
    }
    if (!committed && c.oldReport) {
      EXPECT_EQ(dir.read("r.wob"), "old report\n") << c.label;
    }
  }
}

// Two reports under way for one destination, as two runs would: each is
// written whole, the last commit wins, and nothing else is left.
TEST(ReportFileTest, TwoReportsForOneDestination) {
  TempDir dir;
  const std::string path = dir.file("r.wob").string();
  platform::ReportFile first;
  platform::ReportFile second;
  std::string error;
  ASSERT_TRUE(first.open(path, error)) << error;
  ASSERT_TRUE(second.open(path, error)) << error;
  ASSERT_TRUE(put(first, "first\n"));
  ASSERT_TRUE(put(second, "second\n"));
  ASSERT_TRUE(second.commit(error)) << error;
  EXPECT_EQ(dir.read("r.wob"), "second\n");
  ASSERT_TRUE(first.commit(error)) << error;
  EXPECT_EQ(dir.read("r.wob"), "first\n");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"r.wob"});
}

TEST(ReportFileTest, DirectoriesAndMissingDirectoriesAreRefused) {
  TempDir dir;
  dir.makeDirectory("folder");
  struct Case {
    std::string path;
    const char* error;  // null: any reason will do
  };
  const Case cases[] = {
      {dir.file("folder").string(), "is a directory"},
      {dir.file("folder").string() + "/", "is a directory"},
      {dir.path().string(), "is a directory"},
      {dir.file("nowhere/r.wob").string(), nullptr},
  };
  for (const Case& c : cases) {
    platform::ReportFile report;
    std::string error;
    EXPECT_FALSE(report.open(c.path, error)) << c.path;
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error) << c.path;
    }
    EXPECT_FALSE(error.empty()) << c.path;
  }
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"folder"});
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

TEST(ReportFileTest, DestinationIdentityIsWhatIsThereNow) {
  TempDir dir;
  dir.write("other", "");
  platform::ReportFile report;
  std::string error;
  ASSERT_TRUE(report.open(dir.file("r.wob").string(), error)) << error;
  platform::FileIdentity there;
  EXPECT_FALSE(report.destinationIdentity(there)) << "nothing is there yet";
  dir.write("r.wob", "arrived meanwhile");
  // Files are identified once they are all there: the lookups cache listings.
  platform::FileIdentity file;
  platform::FileIdentity other;
  ASSERT_TRUE(platform::identifyFile(dir.file("r.wob").string(), file));
  ASSERT_TRUE(platform::identifyFile(dir.file("other").string(), other));
  ASSERT_TRUE(report.destinationIdentity(there));
  EXPECT_EQ(there, file);
  EXPECT_NE(there, other);
}

#ifndef _WIN32
// A link planted at the report's path is replaced; the file it points to is
// never written, and the link's own identity is not its target's.
TEST(ReportFileTest, SymbolicLinkIsReplacedNotFollowed) {
  struct Case {
    const char* label;
    bool targetExists;
  };
  for (const Case& c : {Case{"link to a file", true}, Case{"dangling link", false}}) {
    TempDir dir;
    if (c.targetExists) dir.write("precious", "precious bytes");
    fs::create_symlink("precious", dir.file("r.wob"));
    platform::ReportFile report;
    std::string error;
    ASSERT_TRUE(report.open(dir.file("r.wob").string(), error)) << c.label << ": " << error;
    platform::FileIdentity link;
    ASSERT_TRUE(report.destinationIdentity(link)) << c.label;
    platform::FileIdentity target;
    if (c.targetExists) {
      ASSERT_TRUE(platform::identifyFile(dir.file("r.wob").string(), target));
      EXPECT_NE(link, target) << c.label;
    }
    ASSERT_TRUE(put(report, "report\n"));
    ASSERT_TRUE(report.commit(error)) << c.label << ": " << error;
    EXPECT_FALSE(fs::is_symlink(dir.file("r.wob"))) << c.label;
    EXPECT_EQ(dir.read("r.wob"), "report\n") << c.label;
    EXPECT_EQ(dir.exists("precious"), c.targetExists) << c.label;
    if (c.targetExists) {
      EXPECT_EQ(dir.read("precious"), "precious bytes") << c.label;
    }
    EXPECT_EQ(namesIn(dir).size(), c.targetExists ? 2u : 1u) << c.label;
  }
}

// Replacing a device would replace the device itself (run as root, a rename
// over /dev/null does just that): devices are written where they are, also
// through a link such as /dev/stdout.
TEST(ReportFileTest, DevicesAreWrittenDirectly) {
  TempDir dir;
  fs::create_symlink("/dev/null", dir.file("null-link"));
  for (const std::string& path : {std::string("/dev/null"), dir.file("null-link").string()}) {
    platform::ReportFile report;
    std::string error;
    ASSERT_TRUE(report.open(path, error)) << path << ": " << error;
    ASSERT_TRUE(put(report, "report\n")) << path;
    ASSERT_TRUE(report.commit(error)) << path << ": " << error;
    struct stat info;
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << path;
    EXPECT_TRUE(fs::is_symlink(dir.file("null-link"))) << path;
  }
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"null-link"});
}

// /dev/stdout while the output goes to a file: the link leads to the run's
// own output, which is written as it was opened, not replaced.
TEST(ReportFileTest, LinkToTheRunsOwnOutputIsThatOutput) {
  TempDir dir;
  dir.write("out.txt", "");
  fs::create_symlink(dir.file("out.txt"), dir.file("stdout-link"));
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int out = ::open(dir.file("out.txt").c_str(), O_WRONLY);
  ASSERT_GE(out, 0);
  dup2(out, STDOUT_FILENO);
  ::close(out);
  platform::ReportFile report;
  std::string error;
  const bool written = report.open(dir.file("stdout-link").string(), error) &&
                       put(report, "report\n") && report.commit(error);
  dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_TRUE(written) << error;
  EXPECT_TRUE(fs::is_symlink(dir.file("stdout-link")));
  EXPECT_EQ(dir.read("out.txt"), "report\n");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"out.txt", "stdout-link"}));
}

// A pipe with no reader fails at once instead of blocking the run.
TEST(ReportFileTest, PipeIsWrittenDirectlyAndNeverBlocks) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0644), 0);
  platform::ReportFile report;
  std::string error;
  EXPECT_FALSE(report.open(dir.file("pipe").string(), error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"pipe"});
}

TEST(ReportFileTest, NewReportHasTheUsualPermissions) {
  TempDir dir;
  const mode_t previous = umask(027);
  platform::ReportFile report;
  std::string error;
  const bool opened = report.open(dir.file("r.wob").string(), error);
  const bool committed = opened && report.commit(error);
  umask(previous);
  ASSERT_TRUE(committed) << error;
  struct stat info;
  ASSERT_EQ(stat(dir.file("r.wob").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The mode bits (permissions, setuid and the like) in octal, as chmod takes
// them, or "none" when nothing is at `path`.
std::string octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
std::string permissionsOf(const fs::path& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return "none";
  return octal(info.st_mode);
}

// A report that replaces a file keeps its permissions, whatever the umask,
// and its temporary file has them from the start: a private report is never
// readable by others, not even while it is written. Only the permission bits
// are kept. A new report, or one that replaces a link, gets the usual ones.
TEST(ReportFileTest, ReplacedReportKeepsItsPermissions) {
  enum class Old { kNone, kFile, kLinkToFile };
  struct Case {
    const char* label;
    Old old;
    mode_t oldMode;  // of the file, or of the link's target
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {"private", Old::kFile, 0600, 022, 0600},
      {"group-readable", Old::kFile, 0640, 022, 0640},
      {"group-writable, beyond the umask", Old::kFile, 0664, 022, 0664},
      {"readable by all, beyond a strict umask", Old::kFile, 0644, 077, 0644},
      {"read-only", Old::kFile, 0444, 022, 0444},
      {"executable", Old::kFile, 0750, 022, 0750},
      {"setuid is not kept", Old::kFile, 04755, 022, 0755},
      {"new report", Old::kNone, 0, 022, 0644},
      {"new report, strict umask", Old::kNone, 0, 077, 0600},
      {"link to a private file", Old::kLinkToFile, 0600, 022, 0644},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path old = c.old == Old::kLinkToFile ? dir.file("target") : dir.file("r.wob");
    if (c.old != Old::kNone) {
      dir.write(old.filename().string(), "old report\n");
      ASSERT_EQ(chmod(old.c_str(), c.oldMode), 0) << c.label;
      ASSERT_EQ(permissionsOf(old), octal(c.oldMode)) << c.label;
    }
    if (c.old == Old::kLinkToFile) fs::create_symlink("target", dir.file("r.wob"));
    const std::set<std::string> before = namesIn(dir);
    const mode_t previous = umask(c.umask);
    platform::ReportFile report;
    std::string error;
    const bool opened = report.open(dir.file("r.wob").string(), error);
    umask(previous);
    ASSERT_TRUE(opened) << c.label << ": " << error;
    // Nothing written yet: the temporary file already has its permissions.
    std::set<std::string> temporaries;
    for (const std::string& name : namesIn(dir)) {
      if (before.count(name) == 0) temporaries.insert(name);
    }
    ASSERT_EQ(temporaries.size(), 1u) << c.label;
    EXPECT_EQ(permissionsOf(dir.file(*temporaries.begin())), octal(c.expected)) << c.label;
    ASSERT_TRUE(put(report, "new report\n")) << c.label;
    ASSERT_TRUE(report.commit(error)) << c.label << ": " << error;
    EXPECT_FALSE(fs::is_symlink(dir.file("r.wob"))) << c.label;
    EXPECT_EQ(dir.read("r.wob"), "new report\n") << c.label;
    EXPECT_EQ(permissionsOf(dir.file("r.wob")), octal(c.expected)) << c.label;
    if (c.old == Old::kLinkToFile) {
      EXPECT_EQ(dir.read("target"), "old report\n") << c.label;
      EXPECT_EQ(permissionsOf(old), octal(c.oldMode)) << c.label;
    }
  }
}
#else
TEST(ReportFileTest, NulIsWrittenDirectly) {
  TempDir dir;
  for (const std::string& path : {std::string("NUL"), dir.file("NUL").string()}) {
    platform::ReportFile report;
    std::string error;
    ASSERT_TRUE(report.open(path, error)) << path << ": " << error;
    ASSERT_TRUE(put(report, "report\n")) << path;
    ASSERT_TRUE(report.commit(error)) << path << ": " << error;
    const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(nul), static_cast<DWORD>(FILE_TYPE_CHAR)) << path;
    CloseHandle(nul);
  }
  EXPECT_TRUE(namesIn(dir).empty());
}
#endif

}  // namespace

}  // namespace depcheck
