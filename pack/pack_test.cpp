// Packing: the plan's path arithmetic, and end-to-end runs of --pack.
#include "pack/pack_manifest.h"
#include "pack/pack_paths.h"
#include "pack/pack_plan.h"
#include "pack/run_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/ascii.h"
#include "base/sha256.h"
#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"
#ifndef _WIN32
#include "testing/tool_process.h"
#endif

#ifdef DEPCHECK_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#endif

namespace depcheck {

namespace {

namespace fs = std::filesystem;

struct AbsoluteCase {
  const char* current;
  const char* resolved;
  const char* absolute;
};

TEST(PackPathTest, AbsoluteFrom) {
  const AbsoluteCase cases[] = {
      {"/home/u", "x.mip", "/home/u/x.mip"},
      {"/home/u", "", "/home/u/"},
      {"/home/u", "art/", "/home/u/art/"},
      {"/home/u", "../x.mip", "/home/x.mip"},
      {"/home/u", "../../../../x.mip", "/x.mip"},
      {"/home/u", "..", "/home/"},
      {"/", "a/b", "/a/b"},
      {"/home/u", "/etc/x", "/etc/x"},
      {"c:/work", "x.mip", "c:/work/x.mip"},
      {"c:/work", "../../x.mip", "c:/x.mip"},
      {"c:/work", "/x.mip", "c:/x.mip"},
      {"c:/work", "d:/x.mip", "d:/x.mip"},
  };
  for (const AbsoluteCase& row : cases) {
    EXPECT_EQ(absoluteFrom(row.current, row.resolved), row.absolute)
        << row.current << " + " << row.resolved;
  }
}

TEST(PackPathTest, RelativeFrom) {
  const AbsoluteCase cases[] = {
      {"/home/u", "/home/u/", "."},
      {"/home/u", "/home/u/art/", "art"},
      {"/home/u", "/home/", ".."},
      {"/home/u/a/b", "/home/", "../../.."},
      {"/home/u", "/", "../.."},
      {"/home/u", "/srv/x/", "/srv/x"},
      {"/home/u", "/home/user/", "/home/user"},
  };
  for (const AbsoluteCase& row : cases) {
    EXPECT_EQ(relativeFrom(row.current, row.resolved), row.absolute)
        << row.current << " to " << row.resolved;
  }
}

std::string modelNaming(const std::vector<std::string>& names) {
  ModelWriter model;
  model.strings(names);
  return model.bytes();
}

#ifdef DEPCHECK_HAVE_LIBARCHIVE
// Every entry of a zip archive, read back with the archive library, names
// in UTF-8.
std::map<std::string, std::string> readZip(const fs::path& path) {
  // The library gives names in the locale's character set.
  const std::string locale = setlocale(LC_CTYPE, nullptr);
  EXPECT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::map<std::string, std::string> entries;
  struct archive* archive = archive_read_new();
  archive_read_support_format_zip(archive);
  EXPECT_EQ(archive_read_open_filename(archive, path.string().c_str(), 16384), ARCHIVE_OK);
  struct archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(archive, &entry)) == ARCHIVE_OK) {
    std::string bytes;
    char buffer[4096];
    la_ssize_t got;
    while ((got = archive_read_data(archive, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    }
    entries[archive_entry_pathname(entry)] = bytes;
  }
  EXPECT_EQ(status, ARCHIVE_EOF) << path << ": " << archive_error_string(archive);
  archive_read_free(archive);
  setlocale(LC_CTYPE, locale.c_str());
  return entries;
}
#endif

// An entry of a zip as its central directory holds it.
struct ZipRecord {
  std::string name;
  uint16_t flags = 0;   // general purpose bits
  uint16_t method = 0;  // 8: deflated
};

// The records of a zip's central directory, in order (read here, without a
// library: the Windows build has none).
std::vector<ZipRecord> centralDirectory(const fs::path& path) {
  const std::string bytes = readFile(path);
  const auto word = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  const auto longWord = [&](size_t at) {
    return static_cast<uint32_t>(word(at)) | static_cast<uint32_t>(word(at + 2)) << 16;
  };
  std::vector<ZipRecord> records;
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));  // the end of the directory
  if (end == std::string::npos || end + 22 > bytes.size()) {
    ADD_FAILURE() << path << " has no central directory";
    return records;
  }
  size_t at = longWord(end + 16);
  for (size_t i = 0; i < word(end + 10); ++i) {
    if (at + 46 > bytes.size() || longWord(at) != 0x02014b50) {
      ADD_FAILURE() << path << ": no entry " << i << " in the central directory";
      break;
    }
    const size_t nameSize = word(at + 28);
    records.push_back(ZipRecord{bytes.substr(at + 46, nameSize), word(at + 8), word(at + 10)});
    at += 46 + nameSize + word(at + 30) + word(at + 32);
  }
  return records;
}

#ifdef DEPCHECK_HAVE_LIBARCHIVE
// The general purpose flags of each entry of a zip, by name.
std::map<std::string, uint16_t> zipFlags(const fs::path& path) {
  std::map<std::string, uint16_t> flags;
  for (const ZipRecord& record : centralDirectory(path)) flags[record.name] = record.flags;
  return flags;
}
#endif

class PackTest : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }
  nlohmann::json manifest(const std::string& dest) {
    return nlohmann::json::parse(dir_.read(dest + "/pack.json"));
  }
  // The manifest's entry for `name`, or null.
  static nlohmann::json entryFor(const nlohmann::json& manifest, const std::string& name) {
    for (const nlohmann::json& entry : manifest["files"]) {
      if (entry["name"] == name) return entry;
    }
    return nullptr;
  }
  // The text report of a check of `model`, without its first line (which
  // names the model as given).
  std::string reportOf(const std::string& model) {
    const ToolRun result = run({"-o", "-", model});
    EXPECT_EQ(result.err, "") << model;
    return result.out.substr(result.out.find('\n') + 1);
  }
  // art/ships/Ship.vxm names a texture beside it, a shared one two folders
  // up, and a sub-model in a folder of another case, which names a texture
  // with '..' that stays below the model's folder (names are seen from the
  // folder of the model checked).
  void writeProject() {
    dir_.write("art/ships/Ship.vxm",
               modelNaming({"hull.mip", "PARTS\\wheel.vxm", "..\\..\\shared\\Paint.mip"}));
    dir_.write("art/ships/Hull.mip", "hull");
    dir_.write("art/ships/Parts/Wheel.vxm", modelNaming({"parts\\sub\\..\\rim.mip"}));
    dir_.write("art/ships/Parts/Rim.mip", "rim");
    dir_.write("shared/paint.mip", "paint");
  }

  TempDir dir_;
};

TEST_F(PackTest, PackedModelChecksExactlyAsTheOriginal) {
  writeProject();
  const ToolRun packed = run({"--pack", "out", "--root", ".", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  // Files and folders keep their spelling on disk.
  for (const char* file : {"art/ships/Ship.vxm", "art/ships/Hull.mip", "art/ships/Parts/Wheel.vxm",
                           "art/ships/Parts/Rim.mip", "shared/paint.mip", "pack.json"}) {
    EXPECT_TRUE(dir_.exists(std::string("out/") + file)) << file;
  }
  EXPECT_EQ(dir_.read("out/shared/paint.mip"), "paint");
  const std::string original = reportOf("art/ships/Ship.vxm");
  EXPECT_EQ(original.find("DOES NOT EXIST"), std::string::npos) << original;
  EXPECT_EQ(reportOf("out/art/ships/Ship.vxm"), original);
  // The copies keep their modification times.
  EXPECT_EQ(fs::last_write_time(dir_.file("out/shared/paint.mip")),
            fs::last_write_time(dir_.file("shared/paint.mip")));
}

// The copies are shared out by folder (a big folder halved between two
// threads): whatever the job count, every file lands with its bytes, and
// the manifest is the same.
TEST_F(PackTest, EveryJobCountPacksTheSame) {
  std::vector<std::string> names;
  for (int t = 0; t < 5000; ++t) {
    const std::string name = (t < 4500 ? "big\\t" : "small" + std::to_string(t % 7) + "\\t") +
                             std::to_string(t) + ".mip";
    names.push_back(name);
    std::string place = name;
    std::replace(place.begin(), place.end(), '\\', '/');
    if (t % 11 != 0) dir_.write(place, "bytes of " + std::to_string(t));
  }
  dir_.write("Ship.vxm", modelNaming(names));
  std::string expected;
  for (const char* jobs : {"1", "8"}) {
    const std::string out = std::string("out") + jobs;
    const ToolRun packed = run({"--pack", out, "-j", jobs, "Ship.vxm"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    for (int t = 0; t < 5000; t += 7) {
      std::string place = names[static_cast<size_t>(t)];
      std::replace(place.begin(), place.end(), '\\', '/');
      if (t % 11 == 0) {
        EXPECT_FALSE(dir_.exists(out + "/" + place)) << place;
      } else {
        EXPECT_EQ(dir_.read(out + "/" + place), "bytes of " + std::to_string(t)) << place;
      }
    }
    const std::string files = manifest(out)["files"].dump(1);
    if (expected.empty()) expected = files;
    EXPECT_EQ(files, expected) << jobs << " jobs";
  }
}

TEST_F(PackTest, ManifestParsedBack) {
  writeProject();
  dir_.write("art/ships/Ship.vxm", modelNaming({"hull.mip", "PARTS\\wheel.vxm", "gone.mip"}));
  const ToolRun packed = run({"--pack", "out", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  const nlohmann::json hull = entryFor(files, "hull.mip");
  ASSERT_TRUE(hull.is_object()) << files.dump(2);
  EXPECT_EQ(hull["path"], "Hull.mip");
  EXPECT_EQ(hull["status"], "copied");
  EXPECT_EQ(hull["size"], 4);
  EXPECT_EQ(hull["sha256"], sha256Hex("hull"));
  EXPECT_EQ(hull["namedBy"], "art/ships/Ship.vxm");
  const nlohmann::json rim = entryFor(files, "parts\\sub\\..\\rim.mip");
  ASSERT_TRUE(rim.is_object()) << files.dump(2);
  EXPECT_EQ(rim["path"], "Parts/Rim.mip");
  EXPECT_EQ(rim["namedBy"], "parts\\wheel.vxm");
  const nlohmann::json input = entryFor(files, "art/ships/Ship.vxm");
  ASSERT_TRUE(input.is_object()) << files.dump(2);
  EXPECT_EQ(input["path"], "Ship.vxm");
  EXPECT_TRUE(input["namedBy"].is_null());
  const nlohmann::json gone = entryFor(files, "gone.mip");
  ASSERT_TRUE(gone.is_object()) << files.dump(2);
  EXPECT_EQ(gone["status"], "missing");
  EXPECT_TRUE(gone["sha256"].is_null());
  EXPECT_NE(packed.err.find("1 file is missing"), std::string::npos) << packed.err;
}

#ifndef _WIN32  // names that are not UTF-8, as a POSIX disk keeps them
// The manifest keeps every byte of a name, as the JSON report does.
TEST_F(PackTest, ManifestKeepsEveryByteOfAName) {
  dir_.write("Ship.vxm", modelNaming({"caf\xe9.mip", "gone\xe8.mip"}));
  dir_.write("caf\xe9.mip", "cafe");
  const ToolRun packed = run({"--pack", "out", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out")["files"];
  const auto withBytes = [&](const std::string& hex) -> nlohmann::json {
    for (const nlohmann::json& entry : files) {
      if (entry.value("nameHex", "") == hex) return entry;
    }
    return nullptr;
  };
  const nlohmann::json cafe = withBytes("636166e92e6d6970");
  ASSERT_TRUE(cafe.is_object()) << files.dump(2);
  EXPECT_EQ(cafe["status"], "copied");
  EXPECT_EQ(cafe["pathHex"], "636166e92e6d6970");
  EXPECT_FALSE(cafe.contains("namedByHex"));
  const nlohmann::json gone = withBytes("676f6e65e82e6d6970");
  ASSERT_TRUE(gone.is_object()) << files.dump(2);
  EXPECT_EQ(gone["status"], "missing");
  EXPECT_EQ(gone["pathHex"], "676f6e65e82e6d6970");  // where it would be
  EXPECT_FALSE(entryFor(manifest("out"), "Ship.vxm").contains("nameHex"));
}
#endif

TEST_F(PackTest, MissingFileFailsWithTheCopiesMade) {
  dir_.write("Ship.vxm", modelNaming({"hull.mip", "gone.mip"}));
  dir_.write("hull.mip", "hull");
  const ToolRun packed = run({"--pack", "out", "--fail-on-missing", "Ship.vxm"});
  EXPECT_EQ(packed.status, 1) << packed.err;
  EXPECT_EQ(dir_.read("out/hull.mip"), "hull");
  EXPECT_EQ(entryFor(manifest("out"), "gone.mip")["status"], "missing");
}

TEST_F(PackTest, FileOutsideTheRootStaysOut) {
  dir_.write("secret.key", "private");
  dir_.write("project/shared/x.mip", "x");
  dir_.write("project/models/Ship.vxm",
             modelNaming({"..\\shared\\x.mip", "..\\..\\secret.key", "sub\\..\\in.mip"}));
  dir_.write("project/models/in.mip", "in");
  const ToolRun packed = run({"--pack", "out", "project/models/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(dir_.exists("out/in.mip"));
  EXPECT_FALSE(dir_.exists("out/x.mip"));
  // Nothing but the model, the file inside and the manifest.
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.file("out"))) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(count, 3);
  const nlohmann::json files = manifest("out");
  EXPECT_EQ(entryFor(files, "..\\..\\secret.key")["status"], "outside the root");
  EXPECT_TRUE(entryFor(files, "..\\..\\secret.key")["sha256"].is_null());
  EXPECT_EQ(entryFor(files, "..\\shared\\x.mip")["status"], "outside the root");
  // The run names the root that would take each in.
  EXPECT_NE(packed.err.find("'..\\shared\\x.mip'"), std::string::npos) << packed.err;
  EXPECT_NE(packed.err.find("--root 'project'"), std::string::npos) << packed.err;
  EXPECT_NE(packed.err.find("--root '.'"), std::string::npos) << packed.err;
}

// A pack that leaves out a file the check found misses it: under
// --fail-on-missing that fails the run, with the line that names the root
// that would take the file in; a dry run says the same.
TEST_F(PackTest, FileLeftOutFailsUnderFailOnMissing) {
  dir_.write("project/shared/x.mip", "x");
  dir_.write("project/models/Ship.vxm", modelNaming({"..\\shared\\x.mip"}));
  dir_.write("elsewhere/abs.mip", "abs");
  dir_.write("Abs.vxm", modelNaming({dir_.file("elsewhere/abs.mip").string()}));
  const std::string outside =
      "depcheck: pack: '..\\shared\\x.mip' (named by 'project/models/Ship.vxm') is outside the "
      "root 'project/models' and is not packed; --root 'project' would take it in\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{"--pack", "a", "project/models/Ship.vxm"}, 0},
      {{"--pack", "b", "--fail-on-missing", "project/models/Ship.vxm"}, 1},
      {{"--pack", "c", "--dry-run", "--fail-on-missing", "project/models/Ship.vxm"}, 1},
      // Taken in by a wider root, it fails nothing.
      {{"--pack", "d", "--root", "project", "--fail-on-missing", "project/models/Ship.vxm"}, 0},
      {{"--pack", "e", "--fail-on-missing", "Abs.vxm"}, 1},
  };
  for (const Case& c : cases) {
    const ToolRun packed = run(c.arguments);
    EXPECT_EQ(packed.status, c.status) << c.arguments[1] << ": " << packed.err;
    if (c.arguments.back() == "Abs.vxm") {
      EXPECT_NE(packed.err.find("cannot be relocated"), std::string::npos) << packed.err;
    } else if (c.status == 1) {
      EXPECT_EQ(packed.err.rfind(outside, 0), 0u) << packed.err;
    }
  }
  EXPECT_TRUE(dir_.exists("b/pack.json"));
}

#ifndef _WIN32
// Inside the root is where a file really is: a link inside that leads out
// takes nothing out with it, into a folder or an archive.
TEST_F(PackTest, LinkLeadingOutOfTheRootStaysOut) {
  dir_.write("outside/id_rsa", "private");
  dir_.write("outside/id_rsa.mip", "private");
  dir_.write("project/m/real/in.mip", "in");
  fs::create_symlink("../../outside/id_rsa", dir_.file("project/m/key.mip"));
  fs::create_directory_symlink("../../outside", dir_.file("project/m/dir"));
  fs::create_symlink("real/in.mip", dir_.file("project/m/alias.mip"));
  fs::create_directory_symlink("real", dir_.file("project/m/inner"));
  dir_.write("project/m/Ship.vxm",
             modelNaming({"key.mip", "dir\\id_rsa.mip", "alias.mip", "inner\\in.mip"}));
  struct Row {
    const char* name;
    const char* named;  // as the model holds it
    const char* status;
    const char* path;  // in the pack, when copied
  };
  const Row rows[] = {
      {"link to a file outside", "key.mip", "outside the root", nullptr},
      {"link to a folder outside", "dir\\id_rsa.mip", "outside the root", nullptr},
      {"link to a file inside", "alias.mip", "copied", "alias.mip"},
      {"link to a folder inside", "inner\\in.mip", "copied", "inner/in.mip"},
  };
  std::vector<std::string> destinations = {"out"};
#ifdef DEPCHECK_HAVE_LIBARCHIVE
  destinations.push_back("out.zip");
#endif
  for (const std::string& destination : destinations) {
    const ToolRun packed = run({"--pack", destination, "project/m/Ship.vxm"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_NE(packed.err.find("'key.mip' (named by 'project/m/Ship.vxm') is outside the root"),
              std::string::npos)
        << packed.err;
    // The root that would take the files in is where they really are.
    EXPECT_NE(packed.err.find("--root '.'"), std::string::npos) << packed.err;
    std::map<std::string, std::string> entries;
    if (destination == "out") {
      for (const auto& entry : fs::recursive_directory_iterator(dir_.file("out"))) {
        if (!entry.is_regular_file()) continue;
        entries[fs::relative(entry.path(), dir_.file("out")).generic_string()] =
            readFile(entry.path());
      }
    } else {
#ifdef DEPCHECK_HAVE_LIBARCHIVE
      entries = readZip(dir_.file(destination));
#endif
    }
    for (const auto& [path, bytes] : entries) {
      EXPECT_NE(bytes, "private") << destination << ": " << path;
    }
    const nlohmann::json files = nlohmann::json::parse(entries["pack.json"]);
    for (const Row& row : rows) {
      const nlohmann::json entry = entryFor(files, row.named);
      ASSERT_TRUE(entry.is_object()) << row.name << ": " << files.dump(2);
      EXPECT_EQ(entry["status"], row.status) << destination << ": " << row.name;
      if (row.path != nullptr) {
        EXPECT_EQ(entry["path"], row.path) << destination << ": " << row.name;
        EXPECT_EQ(entries[row.path], "in") << destination << ": " << row.name;
      } else {
        EXPECT_TRUE(entry["path"].is_null()) << destination << ": " << row.name;
      }
    }
  }
  // A root that holds where they really are takes them in.
  const ToolRun wider = run({"--pack", "wide", "--root", ".", "project/m/Ship.vxm"});
  ASSERT_EQ(wider.status, 0) << wider.err;
  EXPECT_EQ(dir_.read("wide/project/m/key.mip"), "private");
}

// A path longer than the system takes whole, which the check finds, is
// packed too.
TEST_F(PackTest, FileBeyondThePathLimitIsPacked) {
  std::vector<std::string> folders;
  std::string name;
  for (int i = 0; i < 25; ++i) {
    folders.push_back(std::to_string(i) + std::string(200, 'x'));
    name += folders.back() + "\\";
  }
  ASSERT_TRUE(writeDeepFile(dir_.path(), folders, "deep.mip", "deep"));
  name += "deep.mip";
  dir_.write("Ship.vxm", modelNaming({name}));
  std::vector<std::string> destinations = {"out"};
#ifdef DEPCHECK_HAVE_LIBARCHIVE
  destinations.push_back("out.zip");
#endif
  for (const std::string& destination : destinations) {
    const ToolRun packed = run({"--pack", destination, "Ship.vxm"});
    ASSERT_EQ(packed.status, 0) << destination << ": " << packed.err;
    nlohmann::json files;
    if (destination == "out") {
      files = manifest("out");
    } else {
#ifdef DEPCHECK_HAVE_LIBARCHIVE
      const std::map<std::string, std::string> entries = readZip(dir_.file(destination));
      EXPECT_EQ(entries.size(), 3u) << destination;
      files = nlohmann::json::parse(entries.at("pack.json"));
#endif
    }
    const nlohmann::json entry = entryFor(files, foldedCopy(name));
    ASSERT_TRUE(entry.is_object()) << files.dump(2);
    EXPECT_EQ(entry["status"], "copied") << destination;
    EXPECT_EQ(entry["sha256"], sha256Hex("deep")) << destination;
  }
}
#endif

TEST_F(PackTest, AbsoluteNameIsNotRelocated) {
  dir_.write("elsewhere/abs.mip", "abs");
  const std::string absolute = dir_.file("elsewhere/abs.mip").string();
  dir_.write("Ship.vxm", modelNaming({absolute}));
  const ToolRun packed = run({"--pack", "out", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  ASSERT_EQ(files["files"].size(), 2u) << files.dump(2);
  EXPECT_EQ(files["files"][1]["status"], "not relocatable");
  EXPECT_TRUE(files["files"][1]["path"].is_null());
  EXPECT_NE(packed.err.find("cannot be relocated"), std::string::npos) << packed.err;
}

// A name with a drive letter is not relocatable on any system, though one
// where it names no drive may find a folder of that name; nor is one with
// a drive letter further in, which such a folder would take in and a pack
// would carry to the root of a drive.
TEST_F(PackTest, DriveLetterNameIsNotRelocated) {
#ifndef _WIN32
  dir_.write("c:/x.mip", "x");  // a folder named "c:" here
  dir_.write("C:/Windows/evil.mip", "evil");
#endif
  const std::vector<std::string> names = {"c:\\x.mip", "D:y.mip", ".\\c:\\windows\\evil.mip",
                                          "sub\\..\\C:\\x.mip"};
  dir_.write("Ship.vxm", modelNaming(names));
  std::vector<std::string> destinations = {"out"};
#ifdef DEPCHECK_HAVE_LIBARCHIVE
  destinations.push_back("out.zip");
#endif
  for (const std::string& destination : destinations) {
    const ToolRun packed = run({"--pack", destination, "Ship.vxm"});
    ASSERT_EQ(packed.status, 0) << packed.err;
    nlohmann::json files;
    if (destination == "out") {
      files = manifest("out")["files"];
      EXPECT_FALSE(dir_.exists("out/c:"));
      EXPECT_FALSE(dir_.exists("out/C:"));
    } else {
#ifdef DEPCHECK_HAVE_LIBARCHIVE
      const std::map<std::string, std::string> entries = readZip(dir_.file(destination));
      EXPECT_EQ(entries.size(), 2u) << destination;  // the model and the manifest
      files = nlohmann::json::parse(entries.at("pack.json"))["files"];
#endif
    }
    ASSERT_EQ(files.size(), 5u) << files.dump(2);
    for (size_t i = 1; i < files.size(); ++i) {
      EXPECT_EQ(files[i]["status"], "not relocatable") << files.dump(2);
      EXPECT_TRUE(files[i]["path"].is_null()) << files.dump(2);
    }
    EXPECT_NE(packed.err.find("depcheck: pack: 'c:\\x.mip' (named by 'Ship.vxm') is an absolute "
                              "path, which cannot be relocated, and is not packed\n"),
              std::string::npos)
        << packed.err;
    EXPECT_NE(
        packed.err.find("depcheck: pack: '.\\c:\\windows\\evil.mip' (named by 'Ship.vxm') "
                        "holds a drive letter, which cannot be relocated, and is not packed\n"),
        std::string::npos)
        << packed.err;
  }
}

#ifndef _WIN32
// A place in the pack with a drive letter in it, from a folder of that name
// here, would be a place on a drive once extracted on Windows: refused,
// before anything is written.
TEST_F(PackTest, PlaceWithADriveLetterIsAnError) {
  dir_.write("r/C:/Ship.vxm", modelNaming({"hull.mip"}));
  dir_.write("r/C:/hull.mip", "hull");
  std::vector<std::string> destinations = {"out"};
  destinations.push_back("out.zip");
  for (const std::string& destination : destinations) {
    const ToolRun packed = run({"--pack", destination, "--root", "r", "-o", "-", "r/C:/Ship.vxm"});
    EXPECT_EQ(packed.status, 2) << destination;
    EXPECT_EQ(packed.err,
              "depcheck: pack: 'r/C:/Ship.vxm' would be packed as 'C:/Ship.vxm', a path with a "
              "drive letter ('C:') in it\n"
              "depcheck: pack: 'r/C:/hull.mip' would be packed as 'C:/hull.mip', a path with a "
              "drive letter ('C:') in it\n"
              "depcheck: pack: nothing was copied\n")
        << destination;
    EXPECT_FALSE(dir_.exists(destination)) << destination;
  }
  // From the model's own folder, the places hold no such folder.
  const ToolRun own = run({"--pack", "own", "-o", "-", "r/C:/Ship.vxm"});
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(dir_.read("own/hull.mip"), "hull");
}
#endif

TEST_F(PackTest, TwoNamesOfOneFileCopyItOnce) {
  dir_.write("Ship.vxm", modelNaming({"tex\\a.mip", "sub\\..\\TEX\\A.MIP", "Other.vxm"}));
  dir_.write("Other.vxm", modelNaming({"./tex/a.mip"}));
  dir_.write("Tex/A.mip", "a");
  const ToolRun packed = run({"--pack", "out", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  int copied = 0;
  for (const nlohmann::json& entry : files["files"]) {
    copied += entry["path"] == "Tex/A.mip" ? 1 : 0;
  }
  EXPECT_EQ(copied, 1) << files.dump(2);
  EXPECT_EQ(dir_.read("out/Tex/A.mip"), "a");
}

// Names that reach one file by other paths than the text of one another.
TEST_F(PackTest, NamesReachingOneFileAnotherWayCopyItOnce) {
  dir_.write("a/b/tex.mip", "tex");
  dir_.write("a/b/Ship.vxm", modelNaming({"tex.mip", "..\\b\\tex.mip", "..\\b\\Ship.vxm"}));
  const std::string absolute = dir_.file("a/b/Ship.vxm").string();
  struct Row {
    const char* name;
    std::vector<std::string> models;
  };
  const Row rows[] = {
      {"a texture and the model named through their folder", {"Ship.vxm"}},
      {"the model given twice, once absolute", {"Ship.vxm", absolute}},
  };
  for (const Row& row : rows) {
    fs::remove_all(dir_.file("a/b/out"));
    std::vector<std::string> arguments = {"--pack", "out"};
    arguments.insert(arguments.end(), row.models.begin(), row.models.end());
    const ToolRun packed = runDepcheckIn(dir_.file("a/b"), arguments);
    ASSERT_EQ(packed.status, 0) << row.name << ": " << packed.err;
    const nlohmann::json files = manifest("a/b/out");
    int copies = 0;
    for (const nlohmann::json& entry : files["files"]) {
      copies += entry["status"] == "copied" ? 1 : 0;
    }
    EXPECT_EQ(copies, 2) << row.name << ": " << files.dump(2);
    EXPECT_EQ(dir_.read("a/b/out/tex.mip"), "tex") << row.name;
  }
}

TEST_F(PackTest, SeveralModelsShareOnePack) {
  dir_.write("art/a/Ship.vxm", modelNaming({"..\\common\\paint.mip"}));
  dir_.write("art/b/Boat.vxm", modelNaming({"..\\COMMON\\Paint.mip"}));
  dir_.write("art/Common/Paint.mip", "paint");
  const ToolRun packed =
      run({"--pack", "out", "--root", "art", "art/a/Ship.vxm", "art/b/Boat.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  ASSERT_EQ(files["files"].size(), 3u) << files.dump(2);
  EXPECT_EQ(files["files"][1]["path"], "Common/Paint.mip");
  EXPECT_EQ(files["files"][1]["namedBy"], "art/a/Ship.vxm");
  EXPECT_EQ(files["files"][2]["path"], "b/Boat.vxm");
  EXPECT_EQ(reportOf("out/b/Boat.vxm"), reportOf("art/b/Boat.vxm"));
}

TEST_F(PackTest, ModelsFromTwoFoldersLandingOnOnePathAreAnError) {
  dir_.write("one/Ship.vxm", modelNaming({"paint.mip"}));
  dir_.write("one/Paint.mip", "one");
  dir_.write("two/Boat.vxm", modelNaming({"paint.mip"}));
  dir_.write("two/paint.mip", "two");
  const ToolRun packed = run({"--pack", "out", "one/Ship.vxm", "two/Boat.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_NE(packed.err.find("'one/Paint.mip' and 'two/paint.mip'"), std::string::npos)
      << packed.err;
  EXPECT_FALSE(dir_.exists("out/Ship.vxm"));
  EXPECT_FALSE(dir_.exists("out/pack.json"));
}

// A file where another needs a folder of its name: no disk holds both, and
// on Windows not even when their cases differ. Found before anything is
// copied, naming both.
TEST_F(PackTest, FileWhereAFolderGoesIsAnError) {
  struct Row {
    const char* name;
    std::vector<std::string> models;
    std::string error;  // empty: packed
  };
  dir_.write("r2/one/Ship.vxm", modelNaming({"x.mip"}));
  dir_.write("r2/one/x.mip", "x");
  dir_.write("r2/two/Boat.vxm", modelNaming({"x.mip\\y.mip"}));
  dir_.write("r2/two/x.mip/y.mip", "y");
  // Names that only begin with the file's, before and after '/' in byte order.
  dir_.write("r3/Ship.vxm",
             modelNaming({"x.mip", "x.mip-\\y.mip", "x.mip.bak\\y.mip", "X.MIPA\\y.mip"}));
  for (const char* file : {"x.mip", "x.mip-/y.mip", "x.mip.bak/y.mip", "X.MIPA/y.mip"}) {
    dir_.write(std::string("r3/") + file, "x");
  }
  std::vector<Row> rows = {
      {"in the same case, from two folders",
       {"r2/one/Ship.vxm", "r2/two/Boat.vxm"},
       "depcheck: pack: 'r2/one/x.mip' and 'r2/two/x.mip/y.mip' would be packed as 'x.mip' and "
       "'x.mip/y.mip', a file where a folder goes\n"
       "depcheck: pack: nothing was copied\n"},
      {"folders that only begin with the file's name", {"r3/Ship.vxm"}, ""},
  };
#ifndef _WIN32  // a disk where case counts holds both
  dir_.write("r1/Ship.vxm", modelNaming({"a\\X.mip", "a\\x.mip\\y.mip"}));
  dir_.write("r1/a/X.mip", "x");
  dir_.write("r1/a/x.mip/y.mip", "y");
  rows.push_back(
      {"in another case",
       {"r1/Ship.vxm"},
       "depcheck: pack: 'r1/a/X.mip' and 'r1/a/x.mip/y.mip' would be packed as 'a/X.mip' "
       "and 'a/x.mip/y.mip', a file where a folder goes (names that differ only in "
       "case)\n"
       "depcheck: pack: nothing was copied\n"});
#endif
  std::vector<std::string> destinations = {"out"};
  destinations.push_back("out.zip");
  for (const Row& row : rows) {
    for (const std::string& destination : destinations) {
      fs::remove_all(dir_.file(destination));
      std::vector<std::string> arguments = {"--pack", destination, "-o", "-"};
      arguments.insert(arguments.end(), row.models.begin(), row.models.end());
      const ToolRun packed = run(arguments);
      EXPECT_EQ(packed.status, row.error.empty() ? 0 : 2) << row.name << ", " << destination;
      EXPECT_EQ(packed.err, row.error) << row.name << ", " << destination;
      EXPECT_EQ(dir_.exists(destination), row.error.empty()) << row.name << ", " << destination;
    }
  }
}

TEST_F(PackTest, FileWhereTheManifestGoesIsAnError) {
  // Each in a folder of its own: on a disk where case does not count, the
  // file and the folders below could not stand side by side.
  struct Row {
    const char* name;
    const char* folder;
    const char* file;   // what is there, below the folder
    const char* named;  // as the model holds it
    int status;
  };
  const Row rows[] = {
      {"the manifest's place", "r1", "pack.json", "Pack.JSON", 2},
      {"below a folder of its name", "r2", "Pack.Json/a.mip", "pack.json\\a.mip", 2},
      {"further below, in another case", "r3", "PACK.JSON/sub/b.mip", "pack.json\\SUB\\b.mip", 2},
      {"a folder of a longer name", "r4", "pack.jsonx/c.mip", "pack.jsonx\\c.mip", 0},
  };
  std::vector<std::string> destinations = {"out"};
  destinations.push_back("out.zip");
  for (const Row& row : rows) {
    const std::string folder = row.folder;
    dir_.write(folder + "/" + row.file, "x");
    dir_.write(folder + "/Ship.vxm", modelNaming({row.named}));
    for (const std::string& destination : destinations) {
      fs::remove_all(dir_.file(destination));
      const ToolRun packed = run({"--pack", destination, folder + "/Ship.vxm"});
      EXPECT_EQ(packed.status, row.status) << row.name << ", " << destination << ": " << packed.err;
      if (row.status == 0) continue;
      EXPECT_NE(packed.err.find("where the manifest goes"), std::string::npos)
          << row.name << ": " << packed.err;
      // Found before anything is copied.
      EXPECT_FALSE(dir_.exists(destination)) << row.name;
    }
  }
}

// The pack never takes the place of the run's own report or baseline:
// refused, before anything is written.
TEST_F(PackTest, PackOverTheReportOrBaselineIsRefused) {
  dir_.write("Ship.vxm", modelNaming({}));
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    const char* written;  // what must not appear
  };
  const Row rows[] = {
      {"the report of -o", {"-o", "r.zip", "--pack", "r.zip"}, "r.zip"},
      {"the report of -o, another spelling", {"-o", "R.ZIP", "--pack", "./R.ZIP"}, "R.ZIP"},
      {"the baseline", {"--write-baseline", "b.zip", "--pack", "b.zip"}, "b.zip"},
      {"the model's own report", {"--pack", "Ship.wob"}, "Ship.wob"},
      {"the report, as a folder", {"-o", "out", "--pack", "out"}, "out"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = row.arguments;
    arguments.push_back("Ship.vxm");
    const ToolRun packed = run(arguments);
    EXPECT_EQ(packed.status, 2) << row.name;
    EXPECT_EQ(std::count(packed.err.begin(), packed.err.end(), '\n'), 1) << packed.err;
    EXPECT_NE(packed.err.find("would overwrite"), std::string::npos)
        << row.name << ": " << packed.err;
    EXPECT_FALSE(dir_.exists(row.written)) << row.name;
  }
}

// Nor is a report of the run written into the empty folder the pack is to
// fill: refused before the checks, the folder left empty.
TEST_F(PackTest, ReportIntoThePacksFolderIsRefused) {
  dir_.write("Ship.vxm", modelNaming({}));
  dir_.makeDirectory("out");
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
  };
  const Row rows[] = {
      {"the report of -o",
       {"-o", "out/r.txt", "--pack", "out"},
       "depcheck: the report 'out/r.txt' would be written into the pack 'out'\n"},
      {"deeper, another spelling",
       {"-o", "./OUT/../out/r.txt", "--pack", "out/"},
       "depcheck: the report './OUT/../out/r.txt' would be written into the pack 'out/'\n"},
      {"the baseline",
       {"--write-baseline", "out/b.json", "--pack", "out"},
       "depcheck: the baseline 'out/b.json' would be written into the pack 'out'\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> arguments = row.arguments;
    arguments.push_back("Ship.vxm");
    const ToolRun packed = run(arguments);
    EXPECT_EQ(packed.status, 2) << row.name;
    EXPECT_EQ(packed.err, row.error) << row.name;
    EXPECT_TRUE(fs::is_empty(dir_.file("out"))) << row.name;
  }
  EXPECT_EQ(run({"-o", "r.txt", "--pack", "out", "Ship.vxm"}).status, 0);
}

#ifndef _WIN32
// A root reached through a link is the folder it leads to: a --root of
// "$PWD" in a linked folder, or a link given from elsewhere, packs what is
// inside it, and names for what is outside a root that takes it in.
TEST_F(PackTest, RootThroughALinkIsTheFolderItLeadsTo) {
  dir_.write("work/project/Ship.vxm", modelNaming({"hull.mip", "..\\shared.mip"}));
  dir_.write("work/project/hull.mip", "hull");
  dir_.write("work/shared.mip", "shared");
  fs::create_directory_symlink("work/project", dir_.file("linked"));
  const std::string linked = dir_.file("linked").string();
  struct Row {
    const char* name;
    fs::path folder;  // where the run starts
    std::string root;
  };
  const Row rows[] = {
      {"--root \"$PWD\" in the linked folder", dir_.file("linked"), linked},
      {"the link, from the folder itself", dir_.file("work/project"), linked},
      {"the folder, from the link", dir_.file("linked"), dir_.file("work/project").string()},
  };
  for (const Row& row : rows) {
    fs::remove_all(dir_.file("out"));
    const ToolRun packed =
        runDepcheckIn(row.folder, {"--pack", dir_.file("out").string(), "--root", row.root,
                                   "Ship.vxm", "-o", dir_.file("r.txt").string()});
    ASSERT_EQ(packed.status, 0) << row.name << ": " << packed.err;
    EXPECT_EQ(dir_.read("out/Ship.vxm"), dir_.read("work/project/Ship.vxm")) << row.name;
    EXPECT_EQ(dir_.read("out/hull.mip"), "hull") << row.name;
    EXPECT_EQ(entryFor(manifest("out"), "..\\shared.mip")["status"], "outside the root")
        << row.name;
    EXPECT_NE(
        packed.err.find("is outside the root '" + row.root + "' and is not packed; --root '..'"),
        std::string::npos)
        << row.name << ": " << packed.err;
  }
}
#endif

TEST_F(PackTest, DestinationMustBeNewOrEmpty) {
  dir_.write("Ship.vxm", modelNaming({}));
  dir_.write("full/old.txt", "old");
  dir_.write("file", "x");
  dir_.makeDirectory("empty");
  dir_.makeDirectory("also-empty");
#ifndef _WIN32
  fs::create_directory_symlink("also-empty", dir_.file("link"));
#endif
  struct Row {
    const char* destination;
    int status;
    const char* why;  // after "cannot pack into 'DEST'", for a refusal
  };
  const Row rows[] = {
      {"full", 2, ": it exists and is not an empty folder"},
      {"file", 2, ": it exists and is not an empty folder"},
      {"file/x", 2, ": a folder on its way is a file"},
      {"file/x.zip", 2, ": a folder on its way is a file"},
#ifndef _WIN32
      {"link", 2, ": it is a symbolic link"},
      {"link/", 2, ": it is a symbolic link"},
#endif
      {"empty", 0, nullptr},
      {"new", 0, nullptr},
  };
  for (const Row& row : rows) {
    const ToolRun packed = run({"--pack", row.destination, "Ship.vxm"});
    EXPECT_EQ(packed.status, row.status) << row.destination << ": " << packed.err;
    if (row.why != nullptr) {
      EXPECT_EQ(packed.err, "depcheck: cannot pack into '" + std::string(row.destination) + "'" +
                                row.why + "\n")
          << row.destination;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir_.file("also-empty")));
  EXPECT_EQ(dir_.read("full/old.txt"), "old");
  EXPECT_FALSE(dir_.exists("full/Ship.vxm"));
  EXPECT_TRUE(dir_.exists("empty/Ship.vxm"));
}

TEST_F(PackTest, DryRunWritesNothing) {
  dir_.write("Ship.vxm", modelNaming({"hull.mip"}));
  dir_.write("hull.mip", "hull");
  const ToolRun packed = run({"--pack", "out", "--dry-run", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::string plan = "copy 'Ship.vxm' to 'out/Ship.vxm'\ncopy 'hull.mip' to 'out/hull.mip'\n";
  EXPECT_EQ(packed.out, plan);
  EXPECT_FALSE(dir_.exists("out"));
  // The plan has standard output to itself: a report bound there needs a
  // file of its own.
  const std::vector<std::string> sharing[] = {
      {"--format", "json"}, {"--format", "tree"}, {"--format", "html"}, {"-o", "-"}};
  for (std::vector<std::string> arguments : sharing) {
    const std::string row = arguments[0] + " " + arguments[1];
    for (const char* argument : {"--pack", "out", "--dry-run", "Ship.vxm"})
      arguments.push_back(argument);
    const ToolRun refused = run(arguments);
    EXPECT_EQ(refused.status, 2) << row;
    EXPECT_EQ(refused.err,
              "depcheck: --dry-run writes its plan to standard output, so the report needs a file "
              "(-o FILE)\n")
        << row;
    EXPECT_EQ(refused.out, "") << row;
  }
  const ToolRun json =
      run({"--format", "json", "-o", "r.json", "--pack", "out", "--dry-run", "Ship.vxm"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, plan);
  EXPECT_EQ(nlohmann::json::parse(dir_.read("r.json"))["checks"][0]["input"], "Ship.vxm");
  EXPECT_FALSE(dir_.exists("out"));
}

TEST_F(PackTest, RootMustBeAFolder) {
  dir_.write("Ship.vxm", modelNaming({}));
  dir_.write("file", "");
  for (const char* root : {"nowhere", "file"}) {
    const ToolRun packed = run({"--pack", "out", "--root", root, "Ship.vxm"});
    EXPECT_EQ(packed.status, 2) << root;
    EXPECT_NE(packed.err.find("is not a folder"), std::string::npos) << packed.err;
    // Refused before the check: no report, no pack.
    EXPECT_FALSE(dir_.exists("Ship.wob")) << root;
    EXPECT_FALSE(dir_.exists("out")) << root;
  }
}

TEST_F(PackTest, PackOptionsNeedPack) {
  dir_.write("Ship.vxm", modelNaming({}));
  for (const char* option : {"--root=.", "--dry-run"}) {
    const ToolRun result = run({option, "Ship.vxm"});
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_NE(result.err.find("only for --pack"), std::string::npos) << result.err;
  }
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The files below `folder` that are copies under way: ".depcheck-PID-N-name".
std::vector<std::string> copiesUnderWay(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto item = fs::recursive_directory_iterator(folder, error);
       !error && item != fs::recursive_directory_iterator(); item.increment(error)) {
    const std::string name = item->path().filename().string();
    if (name.rfind(".depcheck-", 0) == 0) found.push_back(item->path().string());
  }
  return found;
}

// A pack into a folder on a file system that makes no files without a name
// (NFS, SMB, FUSE; here a preloaded library refuses them) copies each file
// under a temporary name, renamed once whole. A run stopped part way takes
// the copies under way with it: what stays is whole files under their names.
TEST_F(PackTest, StoppedPackLeavesNoTemporaryFile) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("big" + std::to_string(i) + ".mip");
    dir_.write(names.back(), "");
    fs::resize_file(dir_.file(names.back()), 32 << 20);  // sparse: no room taken
  }
  dir_.write("ship.vxm", modelNaming(names));
  setenv("LD_PRELOAD", listingShim().c_str(), 1);
  setenv("LISTING_SHIM", "no-tmpfile", 1);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    fs::remove_all(dir_.file("packed"));
    ToolProcess tool(dir_.path(), {"-j", "4", "--pack", "packed", "ship.vxm"});
    // Stopped once copies are under way.
    bool copying = false;
    for (int wait = 0; wait < 20000 && !copying; ++wait) {
      copying = !copiesUnderWay(dir_.file("packed")).empty();
      if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tool.signal(number);
    const int status = tool.wait();
    EXPECT_TRUE(copying) << "signal " << number;
    EXPECT_EQ(status, 128 + number);
    EXPECT_EQ(copiesUnderWay(dir_.file("packed")), std::vector<std::string>()) << number;
    for (const auto& item : fs::recursive_directory_iterator(dir_.file("packed"))) {
      if (item.path().extension() == ".mip") {
        EXPECT_EQ(fs::file_size(item.path()), 32u << 20) << item.path();
      }
    }
  }
  unsetenv("LD_PRELOAD");
  unsetenv("LISTING_SHIM");
}
#endif

#ifdef DEPCHECK_HAVE_LIBARCHIVE
TEST_F(PackTest, ZipHasTheLayoutAndManifest) {
  writeProject();
  const ToolRun packed = run({"--pack", "out.zip", "--root", ".", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::map<std::string, std::string> entries = readZip(dir_.file("out.zip"));
  EXPECT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries.at("shared/paint.mip"), "paint");
  EXPECT_EQ(entries.at("art/ships/Parts/Rim.mip"), "rim");
  const nlohmann::json files = nlohmann::json::parse(entries.at("pack.json"));
  EXPECT_EQ(entryFor(files, "hull.mip")["sha256"], sha256Hex("hull"));
  // Extracted, the packed model checks as the original.
  for (const auto& [path, bytes] : entries) dir_.write("unzipped/" + path, bytes);
  EXPECT_EQ(reportOf("unzipped/art/ships/Ship.vxm"), reportOf("art/ships/Ship.vxm"));
  // An existing archive is never replaced.
  EXPECT_EQ(run({"--pack", "out.zip", "art/ships/Ship.vxm"}).status, 2);
}

// Names in a zip are UTF-8 and say so (general purpose bit 11): without the
// flag an extractor reads them in a code page of its own, and the model it
// extracts no longer finds 'café.mip'.
TEST_F(PackTest, ZipNamesAreUtf8AndSaySo) {
  const std::string cafe = "caf\xc3\xa9.mip";
  const std::string summer = "\xc3\xa9t\xc3\xa9";
  dir_.write("Ship.vxm", modelNaming({cafe, summer + "\\plain.mip", "plain.mip"}));
  dir_.write(cafe, "cafe");
  dir_.write(summer + "/plain.mip", "summer");
  dir_.write("plain.mip", "plain");
  const ToolRun packed = run({"--pack", "out.zip", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::map<std::string, uint16_t> flags = zipFlags(dir_.file("out.zip"));
  EXPECT_EQ(flags.size(), 5u);
  for (const std::string& name : {cafe, summer + "/plain.mip"}) {
    ASSERT_EQ(flags.count(name), 1u) << name;
    EXPECT_NE(flags.at(name) & 0x800, 0) << name;
  }
  const std::map<std::string, std::string> entries = readZip(dir_.file("out.zip"));
  EXPECT_EQ(entries.at(cafe), "cafe");
  EXPECT_EQ(entries.at(summer + "/plain.mip"), "summer");
  for (const auto& [path, bytes] : entries) dir_.write("unzipped/" + path, bytes);
  const std::string report = reportOf("unzipped/Ship.vxm");
  EXPECT_EQ(report.find("DOES NOT EXIST"), std::string::npos) << report;
  EXPECT_EQ(report, reportOf("Ship.vxm"));
}

// A name that is not UTF-8 has no place in a zip: refused, with the name,
// before anything is written. A folder keeps its bytes.
TEST_F(PackTest, ZipRefusesANameThatIsNotUtf8) {
  dir_.write("Ship.vxm", modelNaming({"caf\xe9.mip", "new\nline\xfe.mip", "plain.mip"}));
  dir_.write("caf\xe9.mip", "cafe");
  dir_.write("new\nline\xfe.mip", "new");
  dir_.write("plain.mip", "plain");
  const ToolRun packed = run({"--pack", "out.zip", "-o", "-", "Ship.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_EQ(packed.err,
            "depcheck: pack: 'caf\xe9.mip' would be packed as 'caf\xe9.mip', which is not UTF-8, "
            "as names in a zip must be\n"
            "depcheck: pack: 'new\\x0aline\xfe.mip' would be packed as 'new\\x0aline\xfe.mip', "
            "which is not UTF-8, as names in a zip must be\n"
            "depcheck: pack: nothing was copied\n");
  EXPECT_FALSE(dir_.exists("out.zip"));
  EXPECT_EQ(run({"--pack", "out", "-o", "-", "Ship.vxm"}).status, 0);
  EXPECT_EQ(dir_.read("out/caf\xe9.mip"), "cafe");
}

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A file that cannot be read into the zip is named as messages name files:
// a name's newline forges no line.
TEST_F(PackTest, ZipReadFailureNamesTheFileEscaped) {
  dir_.write("Ship.vxm", modelNaming({"new\nline.mip"}));
  dir_.write("new\nline.mip", "x");
  const ToolRun packed = runWithListings(dir_.path(), "failing-textures",
                                         {"--pack", "out.zip", "-o", "-", "Ship.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_EQ(packed.err,
            "depcheck: cannot pack into 'out.zip': cannot read 'new\\x0aline.mip': Input/output "
            "error\n");
  EXPECT_FALSE(dir_.exists("out.zip"));
  // Nor a temporary file in its place.
  int beside = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) beside += entry.exists() ? 1 : 0;
  EXPECT_EQ(beside, 2);
}
#endif
#endif

// Any build packs to a zip, whole or not at all: its central directory
// lists every file once, in the order of their places, the manifest last,
// each deflated with its name's UTF-8 flag; nothing else is left beside it.
TEST_F(PackTest, ZipListsEveryFileInPlaceOrder) {
  writeProject();
  dir_.write("art/ships/Ship.vxm", modelNaming({"hull.mip", "PARTS\\wheel.vxm",
                                                "..\\..\\shared\\Paint.mip", "empty.mip"}));
  dir_.write("art/ships/empty.mip", "");
  const ToolRun packed =
      run({"--pack", "out.zip", "--root", ".", "-o", "r.txt", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "");
  const std::vector<std::string> order = {
      "art/ships/Hull.mip", "art/ships/Parts/Rim.mip", "art/ships/Parts/Wheel.vxm",
      "art/ships/Ship.vxm", "art/ships/empty.mip",     "shared/paint.mip",
      "pack.json"};
  std::vector<std::string> names;
  for (const ZipRecord& record : centralDirectory(dir_.file("out.zip"))) {
    names.push_back(record.name);
    EXPECT_EQ(record.flags, 0x808) << record.name;  // data descriptor, UTF-8
    EXPECT_EQ(record.method, 8) << record.name;
  }
  EXPECT_EQ(names, order);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    beside.push_back(entry.path().filename().string());
  }
  std::sort(beside.begin(), beside.end());
  EXPECT_EQ(beside, (std::vector<std::string>{"art", "out.zip", "r.txt", "shared"}));
}

}  // namespace

}  // namespace depcheck
