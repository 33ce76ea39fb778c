// Packing: the plan's path arithmetic, and end-to-end runs of --pack.
#include "depcheck/pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

#ifdef DEPCHECK_HAVE_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>

#include <map>
#endif

namespace {

namespace fs = std::filesystem;

// One row of either path table: two inputs and the expected result. RelativeFrom reuses it with
// the target folder in `resolved` and the expected relative path in `absolute`.
struct AbsoluteCase {
  const char* current;
  const char* resolved;
  const char* absolute;
};

// A '..' at the top has no effect: /home/u is two folders deep, so the last two steps of
// ../../../../x.mip change nothing and /x.mip is left. A result that is a folder ends in a slash,
// as '..' giving /home/ shows. With drives, a path that starts with a slash takes the drive of the
// current folder, and '..' stops at c:/.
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

// Going up takes one '..' for each folder left: from /home/u/a/b to /home/ these are b, a and u,
// hence ../../.. as the result. A folder that is neither inside the current one nor above it comes
// back absolute, without its last slash. /home/user/ guards against comparing bare text, since it
// begins with /home/u without lying inside it.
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

// The bytes of a model that names the given files. An empty list serves the tests that are about
// options or destinations and need no dependencies.
std::string modelNaming(const std::vector<std::string>& names) {
  ModelWriter model;
  model.strings(names);
  return model.bytes();
}

// Each test gets a fresh temporary folder, and the tool runs inside it, so relative paths in
// arguments, expected messages and manifests all count from dir_.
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
      // The comparison is exact, in case and in slashes, and the first match wins.
      if (entry["name"] == name) return entry;
    }
    return nullptr;
  }
  // The text report of a check of `model`, without its first line (which
  // names the model as given).
  std::string reportOf(const std::string& model) {
    const ToolRun result = run({"-o", "-", model});
    EXPECT_EQ(result.err, "") << model;
    // Without a newline, find gives npos, and npos + 1 wraps to 0, so the whole output is kept.
    return result.out.substr(result.out.find('\n') + 1);
  }
  // art/ships/Ship.vxm names a texture beside it, a shared one two folders
  // up, and a sub-model in a folder of another case, which names a texture
  // with '..' that stays below the model's folder (names are seen from the
  // folder of the model checked).
  void writeProject() {
    dir_.write("art/ships/Ship.vxm",
               modelNaming({"hull.mip", "PARTS\\wheel.vxm", "..\\..\\shared\\Paint.mip"}));
    // The names and the files differ in case both ways: hull.mip must find Hull.mip, and Paint.mip
    // must find paint.mip. The tests can therefore tell whose spelling the pack takes.
    dir_.write("art/ships/Hull.mip", "hull");
    // No folder called sub exists. The '..' cancels it, which leaves parts/rim.mip, found as
    // Parts/Rim.mip.
    dir_.write("art/ships/Parts/Wheel.vxm", modelNaming({"parts\\sub\\..\\rim.mip"}));
    dir_.write("art/ships/Parts/Rim.mip", "rim");
    dir_.write("shared/paint.mip", "paint");
  }

  TempDir dir_;
};

TEST_F(PackTest, PackedModelChecksExactlyAsTheOriginal) {
  writeProject();
  // The root has to be named here: shared/ lies two folders above the model, and by default the
  // root is the model's own folder.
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
  // Two reports that miss the same files would also be equal, so the original must first be shown
  // to miss none.
  EXPECT_EQ(original.find("DOES NOT EXIST"), std::string::npos) << original;
  EXPECT_EQ(reportOf("out/art/ships/Ship.vxm"), original);
  // The copies keep their modification times.
  EXPECT_EQ(fs::last_write_time(dir_.file("out/shared/paint.mip")),
            fs::last_write_time(dir_.file("shared/paint.mip")));
}

TEST_F(PackTest, ManifestParsedBack) {
  writeProject();
  // Replaces the model from writeProject: the shared texture is no longer named, and gone.mip
  // exists nowhere. With nothing above the model's folder in use, the run needs no --root, and
  // manifest paths start at art/ships, hence Hull.mip below.
  dir_.write("art/ships/Ship.vxm", modelNaming({"hull.mip", "PARTS\\wheel.vxm", "gone.mip"}));
  const ToolRun packed = run({"--pack", "out", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  const nlohmann::json hull = entryFor(files, "hull.mip");
  // entryFor gives null for an absent name, and indexing a const null throws, so the object is
  // asserted before its fields are read.
  ASSERT_TRUE(hull.is_object()) << files.dump(2);
  EXPECT_EQ(hull["path"], "Hull.mip");
  EXPECT_EQ(hull["status"], "copied");
  EXPECT_EQ(hull["size"], 4);
  EXPECT_EQ(hull["sha256"], sha256Hex("hull"));
  EXPECT_EQ(hull["namedBy"], "art/ships/Ship.vxm");
  const nlohmann::json rim = entryFor(files, "parts\\sub\\..\\rim.mip");
  ASSERT_TRUE(rim.is_object()) << files.dump(2);
  EXPECT_EQ(rim["path"], "Parts/Rim.mip");
  // Ship.vxm spells this name PARTS\wheel.vxm, but the manifest has it in lower case. An input, by
  // contrast, keeps its spelling from the command line.
  EXPECT_EQ(rim["namedBy"], "parts\\wheel.vxm");
  const nlohmann::json input = entryFor(files, "art/ships/Ship.vxm");
  ASSERT_TRUE(input.is_object()) << files.dump(2);
  EXPECT_EQ(input["path"], "Ship.vxm");
  // No model names an input; it came from the command line.
  EXPECT_TRUE(input["namedBy"].is_null());
  const nlohmann::json gone = entryFor(files, "gone.mip");
  ASSERT_TRUE(gone.is_object()) << files.dump(2);
  EXPECT_EQ(gone["status"], "missing");
  EXPECT_TRUE(gone["sha256"].is_null());
  EXPECT_NE(packed.err.find("1 file is missing"), std::string::npos) << packed.err;
}

TEST_F(PackTest, MissingFileFailsWithTheCopiesMade) {
  dir_.write("Ship.vxm", modelNaming({"hull.mip", "gone.mip"}));
  dir_.write("hull.mip", "hull");
  const ToolRun packed = run({"--pack", "out", "--fail-on-missing", "Ship.vxm"});
  // Status 1 marks a run that did its work but found a file missing. The refusals tested below
  // give 2, and without --fail-on-missing a missing file leaves the status at 0.
  EXPECT_EQ(packed.status, 1) << packed.err;
  EXPECT_EQ(dir_.read("out/hull.mip"), "hull");
  EXPECT_EQ(entryFor(manifest("out"), "gone.mip")["status"], "missing");
}

TEST_F(PackTest, FileOutsideTheRootStaysOut) {
  dir_.write("secret.key", "private");
  dir_.write("project/shared/x.mip", "x");
  // Seen from project/models, the first name leads to project/shared and the second to the folder
  // above project. The third contains '..' too but never leaves the model's folder, so it must be
  // copied.
  dir_.write("project/models/Ship.vxm",
             modelNaming({"..\\shared\\x.mip", "..\\..\\secret.key", "sub\\..\\in.mip"}));
  dir_.write("project/models/in.mip", "in");
  const ToolRun packed = run({"--pack", "out", "project/models/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(dir_.exists("out/in.mip"));
  // A file outside the root is not moved to the top of the pack instead.
  EXPECT_FALSE(dir_.exists("out/x.mip"));
  // Nothing but the model, the file inside and the manifest.
  int count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.file("out"))) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  // The three are Ship.vxm, in.mip and pack.json.
  EXPECT_EQ(count, 3);
  const nlohmann::json files = manifest("out");
  EXPECT_EQ(entryFor(files, "..\\..\\secret.key")["status"], "outside the root");
  // The file exists and could be read, yet it gets no digest, because it is not copied.
  EXPECT_TRUE(entryFor(files, "..\\..\\secret.key")["sha256"].is_null());
  EXPECT_EQ(entryFor(files, "..\\shared\\x.mip")["status"], "outside the root");
  // The run names the root that would take each in.
  EXPECT_NE(packed.err.find("'..\\shared\\x.mip'"), std::string::npos) << packed.err;
  // project is the nearest folder that holds both models/ and shared/. For secret.key, which lies
  // beside project, only the run's own folder will do.
  EXPECT_NE(packed.err.find("--root 'project'"), std::string::npos) << packed.err;
  EXPECT_NE(packed.err.find("--root '.'"), std::string::npos) << packed.err;
}

TEST_F(PackTest, AbsoluteNameIsNotRelocated) {
  dir_.write("elsewhere/abs.mip", "abs");
  const std::string absolute = dir_.file("elsewhere/abs.mip").string();
  // An absolute name inside a copied model would go on pointing at the old place, so the file is
  // listed but not copied, and the run still succeeds.
  dir_.write("Ship.vxm", modelNaming({absolute}));
  const ToolRun packed = run({"--pack", "out", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  // The input comes first and the files it names follow, so index 1 is the absolute name.
  ASSERT_EQ(files["files"].size(), 2u) << files.dump(2);
  EXPECT_EQ(files["files"][1]["status"], "not relocatable");
  EXPECT_TRUE(files["files"][1]["path"].is_null());
  EXPECT_NE(packed.err.find("cannot be relocated"), std::string::npos) << packed.err;
}

// Three spellings reach one file: tex\a.mip, sub\..\TEX\A.MIP, and ./tex/a.mip by way of
// Other.vxm. The manifest must list its path once, not three times.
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

TEST_F(PackTest, SeveralModelsShareOnePack) {
  dir_.write("art/a/Ship.vxm", modelNaming({"..\\common\\paint.mip"}));
  dir_.write("art/b/Boat.vxm", modelNaming({"..\\COMMON\\Paint.mip"}));
  dir_.write("art/Common/Paint.mip", "paint");
  const ToolRun packed =
      run({"--pack", "out", "--root", "art", "art/a/Ship.vxm", "art/b/Boat.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const nlohmann::json files = manifest("out");
  // Ship, Paint and Boat. Boat's ..\COMMON\Paint.mip is the file that Ship already brought in, so
  // it adds no entry, and namedBy stays with the model that named it first.
  ASSERT_EQ(files["files"].size(), 3u) << files.dump(2);
  EXPECT_EQ(files["files"][1]["path"], "Common/Paint.mip");
  EXPECT_EQ(files["files"][1]["namedBy"], "art/a/Ship.vxm");
  EXPECT_EQ(files["files"][2]["path"], "b/Boat.vxm");
  EXPECT_EQ(reportOf("out/b/Boat.vxm"), reportOf("art/b/Boat.vxm"));
}

// Without --root each model's own folder is its root, so both textures would land at the top of
// the pack, as out/Paint.mip and out/paint.mip. Places that differ only in case count as one.
TEST_F(PackTest, ModelsFromTwoFoldersLandingOnOnePathAreAnError) {
  dir_.write("one/Ship.vxm", modelNaming({"paint.mip"}));
  dir_.write("one/Paint.mip", "one");
  dir_.write("two/Boat.vxm", modelNaming({"paint.mip"}));
  dir_.write("two/paint.mip", "two");
  const ToolRun packed = run({"--pack", "out", "one/Ship.vxm", "two/Boat.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_NE(packed.err.find("'one/Paint.mip' and 'two/paint.mip'"), std::string::npos)
      << packed.err;
  // The clash is found before any copying, so not even the first model is written.
  EXPECT_FALSE(dir_.exists("out/Ship.vxm"));
  EXPECT_FALSE(dir_.exists("out/pack.json"));
}

TEST_F(PackTest, FileWhereTheManifestGoesIsAnError) {
  // Pack.JSON finds the pack.json beside the model, whose copy would land on the manifest's own
  // path. Case does not keep them apart.
  dir_.write("Ship.vxm", modelNaming({"Pack.JSON"}));
  dir_.write("pack.json", "{}");
  const ToolRun packed = run({"--pack", "out", "Ship.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_NE(packed.err.find("where the manifest goes"), std::string::npos) << packed.err;
}

TEST_F(PackTest, DestinationMustBeNewOrEmpty) {
  dir_.write("Ship.vxm", modelNaming({}));
  dir_.write("full/old.txt", "old");
  dir_.write("file", "x");
  dir_.makeDirectory("empty");
  struct Row {
    const char* destination;
    int status;
  };
  // A folder with content and a plain file are refused, while an empty folder and a path that does
  // not exist yet are accepted.
  for (const Row& row : {Row{"full", 2}, Row{"file", 2}, Row{"empty", 0}, Row{"new", 0}}) {
    const ToolRun packed = run({"--pack", row.destination, "Ship.vxm"});
    EXPECT_EQ(packed.status, row.status) << row.destination << ": " << packed.err;
  }
  EXPECT_EQ(dir_.read("full/old.txt"), "old");
  EXPECT_FALSE(dir_.exists("full/Ship.vxm"));
  EXPECT_TRUE(dir_.exists("empty/Ship.vxm"));
}

TEST_F(PackTest, DryRunWritesNothing) {
  dir_.write("Ship.vxm", modelNaming({"hull.mip"}));
  dir_.write("hull.mip", "hull");
  const ToolRun packed = run({"--pack", "out", "--dry-run", "Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  // The text is compared whole, so it also fixes the order: the model first, then what it names.
  EXPECT_EQ(packed.out, "copy 'Ship.vxm' to 'out/Ship.vxm'\ncopy 'hull.mip' to 'out/hull.mip'\n");
  EXPECT_FALSE(dir_.exists("out"));
}

TEST_F(PackTest, RootMustBeAFolder) {
  dir_.write("Ship.vxm", modelNaming({}));
  dir_.write("file", "");
  // A path that does not exist and one that is a plain file get the same message.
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

#ifdef DEPCHECK_HAVE_LIBARCHIVE
// Every entry of a zip archive, read back with the archive library.
std::map<std::string, std::string> readZip(const fs::path& path) {
  std::map<std::string, std::string> entries;
  struct archive* archive = archive_read_new();
  archive_read_support_format_zip(archive);
  // EXPECT is used because ASSERT needs a function that returns void. If opening fails, the loop
  // finds no entry and the map stays empty.
  EXPECT_EQ(archive_read_open_filename(archive, path.string().c_str(), 16384), ARCHIVE_OK);
  struct archive_entry* entry = nullptr;
  while (archive_read_next_header(archive, &entry) == ARCHIVE_OK) {
    std::string bytes;
    char buffer[4096];
    la_ssize_t got;
    // Zero ends an entry and a negative count is an error. Both stop the loop, so a damaged entry
    // comes back short and fails the comparison of its content.
    while ((got = archive_read_data(archive, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, static_cast<size_t>(got));
    }
    // The entry belongs to the archive and is reused by the next header, so its name is copied
    // now. A repeated name would replace the earlier entry and lower the map's size.
    entries[archive_entry_pathname(entry)] = bytes;
  }
  archive_read_free(archive);
  return entries;
}

TEST_F(PackTest, ZipHasTheLayoutAndManifest) {
  writeProject();
  const ToolRun packed = run({"--pack", "out.zip", "--root", ".", "art/ships/Ship.vxm"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const std::map<std::string, std::string> entries = readZip(dir_.file("out.zip"));
  // The five files of writeProject and pack.json.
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
#else
TEST_F(PackTest, ZipNeedsTheArchiveLibrary) {
  dir_.write("Ship.vxm", modelNaming({}));
  const ToolRun packed = run({"--pack", "out.zip", "Ship.vxm"});
  EXPECT_EQ(packed.status, 2);
  EXPECT_NE(packed.err.find("packs to folders only"), std::string::npos) << packed.err;
  // The refusal must leave no empty archive behind.
  EXPECT_FALSE(dir_.exists("out.zip"));
}
#endif

}  // namespace
