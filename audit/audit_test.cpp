// Audits of small trees: in process for what the audit finds, and the built
// tool for its options, exit statuses and JSON.
#include "audit/audit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "audit/audit_report.h"
#include "hints/hint_finder.h"
#include "model/model_writer.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// A model that names `names` (each with its extension) in one string table.
std::string modelNaming(const std::vector<std::string>& names) {
  return ModelWriter().strings(names).bytes();
}

class AuditTest : public ::testing::Test {
 protected:
  Audit audit(const std::vector<std::string>& keep = {}, int jobs = 1) {
    AuditSettings settings;
    settings.keep = keep;
    settings.check.jobs = jobs;
    Audit result;
    EXPECT_TRUE(runAudit(files_, models_, dir_.path().string(), settings, result));
    return result;
  }

  TempDir dir_;
  platform::FileSystem files_;
  ModelCache models_;
};

TEST_F(AuditTest, RootsAreTheModelsNoOtherModelNames) {
  // ship -> parts/wheel; parts/wheel -> hub.vxm, seen from parts/: a model
  // named only from a sub-folder is no root.
  dir_.write("ship.vxm", modelNaming({"Parts\\Wheel.VXM", "c1.vxm"}));
  dir_.write("parts/wheel.vxm", modelNaming({"hub.vxm"}));
  dir_.write("parts/hub.vxm", modelNaming({}));
  // A cycle with a way in adds no root.
  dir_.write("c1.vxm", modelNaming({"c2.vxm"}));
  dir_.write("c2.vxm", modelNaming({"c1.vxm"}));
  // A cycle with no way in counts once: its first model in path order.
  dir_.write("loop/b.vxm", modelNaming({"a.vxm"}));
  dir_.write("loop/a.vxm", modelNaming({"b.vxm"}));
  dir_.write("loop/c.vxm", modelNaming({"a.vxm"}));  // named by none: a root too
  // A model that names itself is named by no other.
  dir_.write("self.vxm", modelNaming({"self.vxm"}));
  dir_.write("lone.VXM", modelNaming({}));
  dir_.write("notes.txt", "");

  const Audit found = audit();
  EXPECT_EQ(found.models, 10);
  EXPECT_EQ(found.roots,
            (std::vector<std::string>{"lone.VXM", "loop/c.vxm", "self.vxm", "ship.vxm"}));
  // A cycle reached only by the roots' own walks is not a root either.
  dir_.write("loop2/x.vxm", modelNaming({"y.vxm"}));
  dir_.write("loop2/y.vxm", modelNaming({"x.vxm"}));
  dir_.write("loop2/z.vxm", modelNaming({"y.vxm"}));
  platform::FileSystem fresh;
  ModelCache cache;
  Audit again;
  ASSERT_TRUE(runAudit(fresh, cache, dir_.path().string(), AuditSettings(), again));
  EXPECT_EQ(again.roots, (std::vector<std::string>{"lone.VXM", "loop/c.vxm", "loop2/z.vxm",
                                                   "self.vxm", "ship.vxm"}));
}

TEST_F(AuditTest, CycleWithNoWayInStartsAtItsFirstModel) {
  dir_.write("b.vxm", modelNaming({"c.vxm"}));
  dir_.write("c.vxm", modelNaming({"a.vxm"}));
  dir_.write("a.vxm", modelNaming({"b.vxm"}));
  EXPECT_EQ(audit().roots, std::vector<std::string>{"a.vxm"});
}

// Cycles that no root reaches: one root for each cycle that nothing else
// leads into, its first model in path order, and nothing that such a root's
// walk reaches is a root as well, whatever its place in path order.
TEST(AuditRoots, CyclesWithNoWayInCountOneRootEach) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::vector<std::string>>> models;  // path, names
    std::vector<std::string> roots;
  };
  const Case cases[] = {
      {"a model below a cycle comes first in path order",
       {{"a.vxm", {"a.mip", "b.vxm"}}, {"b.vxm", {"a.vxm", "0c.vxm"}}, {"0c.vxm", {"c.mip"}}},
       {"a.vxm"}},
      {"a chain below a cycle",
       {{"z1.vxm", {"z2.vxm"}},
        {"z2.vxm", {"z1.vxm", "m.vxm"}},
        {"m.vxm", {"b.vxm"}},
        {"b.vxm", {"a.vxm"}},
        {"a.vxm", {}}},
       {"z1.vxm"}},
      {"two cycles apart",
       {{"p.vxm", {"q.vxm"}},
        {"q.vxm", {"p.vxm", "0q.vxm"}},
        {"0q.vxm", {}},
        {"b.vxm", {"c.vxm"}},
        {"c.vxm", {"b.vxm"}}},
       {"b.vxm", "p.vxm"}},
      {"a cycle that leads into a cycle earlier in path order",
       {{"a.vxm", {"b.vxm"}},
        {"b.vxm", {"a.vxm"}},
        {"m.vxm", {"n.vxm"}},
        {"n.vxm", {"m.vxm", "b.vxm"}}},
       {"m.vxm"}},
      {"cycles that lead into each other are one",
       {{"d.vxm", {"c.vxm", "a.vxm"}},
        {"c.vxm", {"d.vxm"}},
        {"b.vxm", {"a.vxm", "c.vxm"}},
        {"a.vxm", {"b.vxm"}}},
       {"a.vxm"}},
      {"two cycles into one below both",
       {{"x.vxm", {"y.vxm"}},
        {"y.vxm", {"x.vxm", "a.vxm"}},
        {"p.vxm", {"q.vxm"}},
        {"q.vxm", {"p.vxm", "a.vxm"}},
        {"a.vxm", {"b.vxm"}},
        {"b.vxm", {"a.vxm"}}},
       {"p.vxm", "x.vxm"}},
      {"a cycle below a root is no root",
       {{"r.vxm", {"b.vxm"}}, {"a.vxm", {"b.vxm"}}, {"b.vxm", {"a.vxm"}}},
       {"r.vxm"}},
      {"a cycle in a folder, named from it",
       {{"sub/b.vxm", {"a.vxm"}}, {"sub/a.vxm", {"b.vxm", "0.vxm"}}, {"sub/0.vxm", {}}},
       {"sub/a.vxm"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [path, names] : c.models) dir.write(path, modelNaming(names));
    for (int jobs : {1, 4}) {
      platform::FileSystem files;
      ModelCache cache;
      AuditSettings settings;
      settings.check.jobs = jobs;
      Audit found;
      ASSERT_TRUE(runAudit(files, cache, dir.path().string(), settings, found)) << c.label;
      EXPECT_EQ(found.roots, c.roots) << c.label << ", jobs " << jobs;
      EXPECT_EQ(found.models, static_cast<int32_t>(c.models.size())) << c.label;
      EXPECT_EQ(found.unreferenced, 0) << c.label;
    }
  }
}

TEST_F(AuditTest, EveryModelIsReadOnce) {
  dir_.write("one.vxm", modelNaming({"shared.vxm", "sub/inner.vxm"}));
  dir_.write("two.vxm", modelNaming({"shared.vxm", "sub/inner.vxm"}));
  dir_.write("shared.vxm", modelNaming({"t.mip"}));
  dir_.write("sub/inner.vxm", modelNaming({"t.mip"}));
  dir_.write("t.mip", "");
  for (int jobs : {1, 4}) {
    platform::FileSystem files;
    ModelCache cache;
    AuditSettings settings;
    settings.check.jobs = jobs;
    Audit found;
    ASSERT_TRUE(runAudit(files, cache, dir_.path().string(), settings, found));
    EXPECT_EQ(found.roots, (std::vector<std::string>{"one.vxm", "two.vxm"})) << jobs;
    EXPECT_EQ(cache.reads(), 4) << jobs;
    EXPECT_EQ(found.filesChecked, 5) << jobs;
    EXPECT_EQ(found.missing, 0) << jobs;
    EXPECT_EQ(found.unreferenced, 0) << jobs;
  }
}

TEST_F(AuditTest, RootsCheckedSideBySideGiveTheAuditOfOneThread) {
  dir_.write("pool.vxm", modelNaming({"shared.mip", "gone.mip"}));
  dir_.write("shared.mip", "");
  for (int k = 0; k < 25; ++k) {
    const std::string root = "r" + std::to_string(k);
    dir_.write(root + ".vxm",
               modelNaming({"pool.vxm", root + ".mip", "x" + std::to_string(k % 4) + ".mip"}));
    if (k % 3 != 0) dir_.write(root + ".mip", "");
  }
  dir_.write("spare/a.srb", "");
  std::string one;
  for (int jobs : {1, 3, 16}) {
    platform::FileSystem files;
    ModelCache cache;
    AuditSettings settings;
    settings.check.jobs = jobs;
    Audit found;
    ASSERT_TRUE(runAudit(files, cache, dir_.path().string(), settings, found));
    EXPECT_EQ(cache.reads(), 26) << jobs;
    ReportOutput out;
    renderAuditJson(found, out);
    if (jobs == 1) {
      one = out.text();
      EXPECT_EQ(found.roots.size(), 25u);
      EXPECT_EQ(found.misses.size(), 25u);
      EXPECT_EQ(found.missing, 1 + 9 + 4);  // gone.mip, r0, r3 ... r24, x0 to x3
      EXPECT_EQ(found.unreferenced, 1);
    } else {
      EXPECT_EQ(out.text(), one) << jobs;
    }
  }
}

TEST_F(AuditTest, MissingFilesComeWithTheChainFromTheirRoot) {
  dir_.write("ship.vxm", modelNaming({"wheel.vxm", "sail.mip"}));
  dir_.write("boat.vxm", modelNaming({"wheel.vxm"}));
  dir_.write("wheel.vxm", modelNaming({"hub.vxm", "rim.srb"}));
  dir_.write("hub.vxm", modelNaming({"bolt.mip"}));
  dir_.write("rim.srb", "");
  const Audit found = audit();
  EXPECT_EQ(found.roots, (std::vector<std::string>{"boat.vxm", "ship.vxm"}));
  EXPECT_EQ(found.missing, 2);  // bolt.mip is one file, missed by both roots
  ASSERT_EQ(found.misses.size(), 2u);
  EXPECT_EQ(found.misses[0].root, "boat.vxm");
  ASSERT_EQ(found.misses[0].files.size(), 1u);
  EXPECT_EQ(found.misses[0].files[0].name, "bolt.mip");
  EXPECT_EQ(found.misses[0].files[0].chain,
            (std::vector<std::string>{"boat.vxm", "wheel.vxm", "hub.vxm"}));
  EXPECT_EQ(found.misses[1].root, "ship.vxm");
  ASSERT_EQ(found.misses[1].files.size(), 2u);
  EXPECT_EQ(found.misses[1].files[0].name, "sail.mip");
  EXPECT_EQ(found.misses[1].files[0].chain, std::vector<std::string>{"ship.vxm"});
  EXPECT_EQ(found.misses[1].files[1].chain,
            (std::vector<std::string>{"ship.vxm", "wheel.vxm", "hub.vxm"}));

  ReportOutput out;
  renderAuditText(found, out);
  EXPECT_EQ(out.text(), "Audit of '" + dir_.path().string() +
                            "'\n"
                            "models found: 4\n"
                            "roots: 2\n"
                            "files checked: 7\n"
                            "missing: 2\n"
                            "unreferenced: 0\n"
                            "damaged models: 0\n"
                            "case mismatches: 0\n"
                            "\n"
                            "missing from 'boat.vxm':\n"
                            "  'bolt.mip' via 'boat.vxm' > 'wheel.vxm' > 'hub.vxm'\n"
                            "\n"
                            "missing from 'ship.vxm':\n"
                            "  'sail.mip' via 'ship.vxm'\n"
                            "  'bolt.mip' via 'ship.vxm' > 'wheel.vxm' > 'hub.vxm'\n");
}

// Down a chain of 2,000 models, each missing a file: a chain of more than
// seven models shows the root, the levels left out and the nearest six, so
// the report grows with the chain (the whole chain of every file made some
// 20 MB here, and 650 MB for 10,000 models). Each model is quoted, so that
// a name holding " > " reads as one.
#ifndef _WIN32
const char kOdd[] = "x > m3.vxm";
#else
const char kOdd[] = "x m3.vxm";  // Windows takes no '>' in a file name
#endif

TEST_F(AuditTest, LongChainsShowTheRootAndTheNearestModels) {
  constexpr int kModels = 2000;
  const auto model = [](int i) {
    return i == 3 ? std::string(kOdd) : "m" + std::to_string(i) + ".vxm";
  };
  for (int i = 0; i < kModels; ++i) {
    std::vector<std::string> names{"gone" + std::to_string(i) + ".mip"};
    if (i + 1 < kModels) names.push_back(model(i + 1));
    dir_.write(model(i), modelNaming(names));
  }
  const Audit found = audit();
  ASSERT_EQ(found.misses.size(), 1u);
  const std::vector<MissingFile>& files = found.misses[0].files;
  ASSERT_EQ(files.size(), static_cast<size_t>(kModels));
  struct Case {
    int depth;  // of the missing file: its chain has as many models
    std::vector<std::string> chain;
    int32_t leftOut;
    std::string line;
  };
  const Case cases[] = {
      {1, {"m0.vxm"}, 0, "  'gone0.mip' via 'm0.vxm'\n"},
      {4,
       {"m0.vxm", "m1.vxm", "m2.vxm", kOdd},
       0,
       std::string("  'gone3.mip' via 'm0.vxm' > 'm1.vxm' > 'm2.vxm' > '") + kOdd + "'\n"},
      {7,
       {"m0.vxm", "m1.vxm", "m2.vxm", kOdd, "m4.vxm", "m5.vxm", "m6.vxm"},
       0,
       std::string("  'gone6.mip' via 'm0.vxm' > 'm1.vxm' > 'm2.vxm' > '") + kOdd +
           "' > 'm4.vxm' > 'm5.vxm' > "
           "'m6.vxm'\n"},
      {8,
       {"m0.vxm", "m2.vxm", kOdd, "m4.vxm", "m5.vxm", "m6.vxm", "m7.vxm"},
       1,
       std::string("  'gone7.mip' via 'm0.vxm' > 1 level > 'm2.vxm' > '") + kOdd +
           "' > 'm4.vxm' > 'm5.vxm' > "
           "'m6.vxm' > 'm7.vxm'\n"},
      {kModels,
       {"m0.vxm", "m1994.vxm", "m1995.vxm", "m1996.vxm", "m1997.vxm", "m1998.vxm", "m1999.vxm"},
       kModels - 7,
       "  'gone1999.mip' via 'm0.vxm' > 1993 levels > 'm1994.vxm' > 'm1995.vxm' > 'm1996.vxm' > "
       "'m1997.vxm' > 'm1998.vxm' > 'm1999.vxm'\n"},
  };
  ReportOutput text;
  renderAuditText(found, text);
  ReportOutput json;
  renderAuditJson(found, json);
  const nlohmann::json document = nlohmann::json::parse(json.text());
  for (const Case& c : cases) {
    const MissingFile& file = files[static_cast<size_t>(c.depth - 1)];
    EXPECT_EQ(file.chain, c.chain) << c.depth;
    EXPECT_EQ(file.leftOut, c.leftOut) << c.depth;
    EXPECT_NE(text.text().find(c.line), std::string::npos) << c.line;
    const nlohmann::json& listed = document["missing"][0]["files"][c.depth - 1];
    EXPECT_EQ(listed["chain"], nlohmann::json(c.chain)) << c.depth;
    if (c.leftOut > 0) {
      EXPECT_EQ(listed["chainLeftOut"], c.leftOut) << c.depth;
    } else {
      EXPECT_FALSE(listed.contains("chainLeftOut")) << c.depth;
    }
  }
  // At most seven models a file, whatever the depth.
  EXPECT_LT(text.text().size(), static_cast<size_t>(kModels) * 200);
  EXPECT_LT(json.text().size(), static_cast<size_t>(kModels) * 500);
}

TEST_F(AuditTest, UnreferencedFilesByFolderExceptTheKeptOnes) {
  dir_.write("ship.vxm", modelNaming({"used.mip", "Textures\\Hull.mip", "parts/wheel.vxm"}));
  // Seen from parts/, this names parts/hub.vxm; the check of ship.vxm looks
  // for hub.vxm beside ship.vxm, so parts/hub.vxm is used by no root.
  dir_.write("parts/wheel.vxm", modelNaming({"hub.vxm"}));
  dir_.write("parts/hub.vxm", modelNaming({}));
  dir_.write("used.mip", "");
  dir_.write("textures/hull.mip", "");
  dir_.write("spare.mip", "");
  dir_.write("notes.txt", "");  // not a kind of file that models name
  dir_.write("old/a.MIP", "");
  dir_.write("old/b.srb", "");
  dir_.write("old/deep/c.srb", "");
  dir_.write("ui/icons/x.mip", "");
  dir_.write("ui/y.mip", "");

  const Audit all = audit();
  EXPECT_EQ(all.unreferenced, 7);
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  for (const UnreferencedFolder& folder : all.unreferencedFolders)
    folders.emplace_back(folder.folder, folder.files);
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"", {"spare.mip"}},    {"old", {"a.MIP", "b.srb"}}, {"old/deep", {"c.srb"}},
      {"parts", {"hub.vxm"}}, {"ui", {"y.mip"}},           {"ui/icons", {"x.mip"}},
  };
  EXPECT_EQ(folders, expected);

  struct Case {
    std::vector<std::string> keep;
    int64_t unreferenced;
  };
  const Case cases[] = {
      {{"spare.mip"}, 6},       {{"SPARE.MIP"}, 6}, {{"*.mip"}, 6},  // '*' stays in the top folder
      {{"**/*.mip"}, 3},        {{"old\\*"}, 5},    {{"old/**"}, 4},
      {{"ui/**", "old/**"}, 2}, {{"**"}, 0},        {{"parts/?ub.vxm", "nothing/**"}, 6},
  };
  for (const Case& c : cases) {
    platform::FileSystem files;
    ModelCache cache;
    AuditSettings settings;
    settings.keep = c.keep;
    Audit found;
    ASSERT_TRUE(runAudit(files, cache, dir_.path().string(), settings, found));
    EXPECT_EQ(found.unreferenced, c.unreferenced) << "keep '" << c.keep.front() << "'";
  }
}

TEST_F(AuditTest, DamagedModelsAndCaseMismatches) {
  const std::string whole = modelNaming({"hull.mip", "deck.mip"});
  dir_.write("cut.vxm", whole.substr(0, whole.size() - 3));
  // Names are folded, so each of the three finds the file only under another
  // case: it is listed once, for the first root that reached it.
  dir_.write("boat.vxm", modelNaming({"Textures/HULL.mip"}));
  dir_.write("ship.vxm", modelNaming({"textures\\hull.mip"}));
  dir_.write("zed.vxm", modelNaming({"textures/Hull.mip"}));
  dir_.write("Textures/HULL.mip", "");
  const Audit found = audit();
  ASSERT_EQ(found.damaged.size(), 1u);
  EXPECT_EQ(found.damaged[0].model, "cut.vxm");
  EXPECT_EQ(found.damaged[0].damage.kind, DamageKind::kCutShort);
  EXPECT_GT(found.damaged[0].damage.offset, 0u);
#ifndef _WIN32  // the spelling on disk comes from the POSIX resolver
  ASSERT_EQ(found.caseMismatches.size(), 1u);
  EXPECT_EQ(found.caseMismatches[0].name, "textures/hull.mip");
  EXPECT_EQ(found.caseMismatches[0].foundAs, "Textures/HULL.mip");
  EXPECT_EQ(found.caseMismatches[0].namedBy, "boat.vxm");
#endif
}

TEST_F(AuditTest, NothingToListIsRefused) {
  AuditSettings settings;
  Audit found;
  EXPECT_FALSE(runAudit(files_, models_, (dir_.path() / "absent").string(), settings, found));
  dir_.write("file.vxm", modelNaming({}));
  EXPECT_FALSE(runAudit(files_, models_, (dir_.path() / "file.vxm").string(), settings, found));
}

#ifndef _WIN32
TEST_F(AuditTest, LinksStayInsideTheTreeAndCountOnce) {
  namespace fs = std::filesystem;
  dir_.write("tree/ship.vxm", modelNaming({"wheel.vxm", "hull.mip"}));
  dir_.write("tree/wheel.vxm", modelNaming({}));
  dir_.write("tree/hull.mip", "");
  dir_.write("tree/spare.mip", "");
  // Other paths to files of the tree: one file each.
  fs::create_symlink("wheel.vxm", dir_.file("tree/also-wheel.vxm"));
  fs::create_symlink("hull.mip", dir_.file("tree/also-hull.mip"));
  fs::create_symlink("spare.mip", dir_.file("tree/also-spare.mip"));
  // Links out of the tree, to a folder and to files: no part of it.
  dir_.write("outside/far.vxm", modelNaming({}));
  dir_.write("outside/far.mip", "");
  fs::create_directory_symlink(dir_.path() / "outside", dir_.file("tree/out"));
  fs::create_symlink(dir_.path() / "outside/far.vxm", dir_.file("tree/far.vxm"));
  fs::create_symlink(dir_.path() / "outside/far.mip", dir_.file("tree/far.mip"));
  platform::FileSystem files;
  ModelCache cache;
  Audit found;
  ASSERT_TRUE(runAudit(files, cache, (dir_.path() / "tree").string(), AuditSettings(), found));
  EXPECT_EQ(found.models, 2);
  EXPECT_EQ(found.roots, std::vector<std::string>{"ship.vxm"});
  // The file nothing uses is one, shown under its own path, not the link's.
  EXPECT_EQ(found.unreferenced, 1);
  ASSERT_EQ(found.unreferencedFolders.size(), 1u);
  EXPECT_EQ(found.unreferencedFolders[0].files, std::vector<std::string>{"spare.mip"});
}
#endif

#ifndef _WIN32
// A file reached under any path is the file of the tree: through a link to
// a folder, or as another hard link of it. Only files reached under none
// are unreferenced, and the tool's --fail-on-unreferenced says the same.
TEST(AuditOtherPaths, FilesReachedUnderAnyPathAreUsed) {
  namespace fs = std::filesystem;
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> make;  // the audited folder is 'tree'
    std::vector<std::string> roots;
    std::vector<std::string> unreferenced;  // relative paths
  };
  const Case cases[] = {
      {"a texture through a link to a folder",
       [](const TempDir& dir) {
         dir.write("tree/Textures/t.mip", "");
         dir.write("tree/Textures/spare.mip", "");
         fs::create_directory_symlink("Textures", dir.file("tree/lnk"));
         dir.write("tree/root.vxm", modelNaming({"lnk/t.mip"}));
       },
       {"root.vxm"},
       {"Textures/spare.mip"}},
      {"a model through a link to a folder",
       [](const TempDir& dir) {
         dir.write("tree/real/part.vxm", modelNaming({"real/p.mip"}));
         dir.write("tree/real/p.mip", "");
         fs::create_directory_symlink("real", dir.file("tree/lnk"));
         dir.write("tree/root.vxm", modelNaming({"lnk/part.vxm"}));
       },
       {"root.vxm"},
       {}},
      {"a second hard link of a used texture",
       [](const TempDir& dir) {
         dir.write("tree/a.mip", "");
         dir.makeDirectory("tree/old");
         fs::create_hard_link(dir.file("tree/a.mip"), dir.file("tree/old/b.mip"));
         dir.write("tree/spare.mip", "");
         dir.write("tree/m.vxm", modelNaming({"a.mip"}));
       },
       {"m.vxm"},
       {"spare.mip"}},
      // A file nothing uses is one, however many paths it has: shown under
      // its first own path in path order.
      {"hard links of a file that nothing uses",
       [](const TempDir& dir) {
         dir.write("tree/x.mip", "");
         fs::create_hard_link(dir.file("tree/x.mip"), dir.file("tree/y.mip"));
         dir.write("tree/a.mip", "");
         dir.write("tree/m.vxm", modelNaming({"a.mip"}));
       },
       {"m.vxm"},
       {"x.mip"}},
      {"hard links in two folders of a file that nothing uses",
       [](const TempDir& dir) {
         dir.write("tree/x.mip", "");
         dir.makeDirectory("tree/old");
         fs::create_hard_link(dir.file("tree/x.mip"), dir.file("tree/old/b.mip"));
         fs::create_hard_link(dir.file("tree/x.mip"), dir.file("tree/old/c.mip"));
         dir.write("tree/m.vxm", modelNaming({}));
       },
       {"m.vxm"},
       {"old/b.mip"}},
      {"a link to a file that nothing uses, before it in path order",
       [](const TempDir& dir) {
         dir.write("tree/z.mip", "");
         fs::create_symlink("z.mip", dir.file("tree/a.mip"));
         dir.write("tree/m.vxm", modelNaming({}));
       },
       {"m.vxm"},
       {"z.mip"}},
      {"a hard link of a file reached through a link to a folder",
       [](const TempDir& dir) {
         dir.write("tree/Textures/t.mip", "");
         fs::create_hard_link(dir.file("tree/Textures/t.mip"), dir.file("tree/copy.mip"));
         fs::create_directory_symlink("Textures", dir.file("tree/lnk"));
         dir.write("tree/root.vxm", modelNaming({"lnk/t.mip"}));
       },
       {"root.vxm"},
       {}},
      {"a hard link of a file outside that a model names",
       [](const TempDir& dir) {
         dir.write("outside/o.mip", "");
         dir.write("tree/root.vxm", modelNaming({"../outside/o.mip"}));
         fs::create_hard_link(dir.file("outside/o.mip"), dir.file("tree/h.mip"));
       },
       {"root.vxm"},
       {}},
      {"a second hard link of a used model",
       [](const TempDir& dir) {
         dir.write("tree/sub.vxm", modelNaming({}));
         dir.makeDirectory("tree/z");
         fs::create_hard_link(dir.file("tree/sub.vxm"), dir.file("tree/z/sub2.vxm"));
         dir.write("tree/m.vxm", modelNaming({"sub.vxm"}));
       },
       {"m.vxm"},
       {}},
      {"a link to a folder out of the tree",
       [](const TempDir& dir) {
         dir.write("outside/o.mip", "");
         dir.write("tree/o.mip", "");  // another file of the same name
         fs::create_directory_symlink(dir.path() / "outside", dir.file("tree/out"));
         dir.write("tree/root.vxm", modelNaming({"out/o.mip"}));
       },
       {"root.vxm"},
       {"o.mip"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    for (int jobs : {1, 4}) {
      platform::FileSystem files;
      ModelCache cache;
      AuditSettings settings;
      settings.check.jobs = jobs;
      Audit found;
      ASSERT_TRUE(runAudit(files, cache, (dir.path() / "tree").string(), settings, found))
          << c.label;
      EXPECT_EQ(found.roots, c.roots) << c.label << ", jobs " << jobs;
      EXPECT_EQ(found.missing, 0) << c.label;
      std::vector<std::string> unreferenced;
      for (const UnreferencedFolder& folder : found.unreferencedFolders) {
        for (const std::string& file : folder.files)
          unreferenced.push_back(folder.folder.empty() ? file : folder.folder + "/" + file);
      }
      EXPECT_EQ(unreferenced, c.unreferenced) << c.label << ", jobs " << jobs;
      EXPECT_EQ(found.unreferenced, static_cast<int64_t>(c.unreferenced.size())) << c.label;
    }
    const ToolRun run = runDepcheckIn(dir.path(), {"--audit", "tree", "--fail-on-unreferenced"});
    EXPECT_EQ(run.status, c.unreferenced.empty() ? 0 : 1) << c.label << "\n" << run.out << run.err;
  }
}
#endif

TEST(AuditJson, TextsThatAreNotUtf8KeepTheirBytesInHex) {
  Audit audit;
  audit.folder = "art";
  audit.roots = {"ship.vxm", "caf\xE9.vxm"};
  audit.misses.push_back(RootMisses{
      "caf\xE9.vxm",
      {MissingFile{"b\xFF.mip", {"caf\xE9.vxm", "hub.vxm"}, platform::Absence::kNotFound, {}}}});
  audit.unreferencedFolders.push_back(UnreferencedFolder{"old", {"a.mip"}, {}});
  ReportOutput out;
  renderAuditJson(audit, out);
  const nlohmann::json document = nlohmann::json::parse(out.text());
  EXPECT_EQ(document["roots"], nlohmann::json::parse(R"(["ship.vxm", "caf\ufffd.vxm"])"));
  EXPECT_EQ(document["rootsHex"], nlohmann::json::parse(R"([null, "636166e92e76786d"])"));
  const nlohmann::json& root = document["missing"][0];
  EXPECT_EQ(root["rootHex"], "636166e92e76786d");
  EXPECT_EQ(root["files"][0]["nameHex"], "62ff2e6d6970");
  EXPECT_EQ(root["files"][0]["chainHex"], nlohmann::json::parse(R"(["636166e92e76786d", null])"));
  EXPECT_FALSE(document["unreferenced"][0].contains("filesHex"));
  EXPECT_FALSE(document.contains("folderHex"));
}

TEST(KeepPatterns, OneALine) {
  std::vector<std::string> patterns;
  size_t nulLine = 0;
  EXPECT_TRUE(keepPatternsOf("a.mip\r\n\n# comment\nold/**\n  \nlast", patterns, nulLine));
  EXPECT_EQ(patterns, (std::vector<std::string>{"a.mip", "old/**", "last"}));
  const char nul[] = "\xEF\xBB\xBF# list\n\nx.mip\nbad\0.mip\n";
  EXPECT_FALSE(keepPatternsOf(std::string(nul, sizeof nul - 1), patterns, nulLine));
  EXPECT_EQ(nulLine, 4u);
}

// The built tool.
// Lists long enough to be made in pieces on several threads: the text of
// one thread, hints shared by many files among them.
TEST(AuditTextTest, LongListsMadeInPiecesAreTheTextOfOneThread) {
  Audit audit;
  audit.folder = "art";
  const HintList shared(std::vector<Hint>{Hint{"near.mip", HintTier::kOtherExtension, false}});
  RootMisses root{"r.vxm", {}};
  for (int i = 0; i < 20000; ++i) {
    MissingFile file;
    file.name = "m" + std::to_string(i) + ".mip";
    file.chain = {"r.vxm"};
    if (i % 3 == 0) {
      file.hints = i % 2 == 0 ? shared
                              : HintList(std::vector<Hint>{Hint{"h" + std::to_string(i) + ".mip",
                                                                HintTier::kSimilarName, false}});
    }
    if (i % 5 == 0) file.baseline = BaselineState::kNew;
    root.files.push_back(file);
    audit.caseMismatches.push_back(
        CaseMismatch{"c" + std::to_string(i) + ".mip", "C" + std::to_string(i) + ".MIP", "r.vxm"});
  }
  audit.misses.push_back(root);
  ReportOutput one;
  renderAuditText(audit, one);
  EXPECT_NE(one.text().find("  'm6.mip' via 'r.vxm'\n    hint: 'near.mip'\n"), std::string::npos);
  EXPECT_NE(one.text().find("  'm19995.mip' via 'r.vxm' (new)\n"), std::string::npos);
  for (const int jobs : {2, 8}) {
    ReportOutput many;
    renderAuditText(audit, many, jobs);
    EXPECT_TRUE(many.text() == one.text()) << jobs;  // not shown: megabytes
  }
}

class AuditToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("art/ship.vxm", modelNaming({"wheel.vxm", "hull.mip"}));
    dir_.write("art/wheel.vxm", modelNaming({"bolt.mip"}));
    dir_.write("art/hull.mip", "");
    dir_.write("art/old/spare.mip", "");
    dir_.write("clean/one.vxm", modelNaming({"t.mip"}));
    dir_.write("clean/t.mip", "");
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }
  std::set<std::string> filesInTree() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      names.insert(entry.path().generic_string());
    return names;
  }

  TempDir dir_;
};

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Some file systems list no entry's type. A link to a folder must still be
// told from the folder, or the audit, and the hints that list a tree, go
// round a loop for ever.
TEST_F(AuditToolTest, ListingsWithoutTypesTellLinksApart) {
  std::filesystem::create_directory_symlink(".", dir_.file("art/loop"));
  std::filesystem::create_directory_symlink("..", dir_.file("art/old/up"));
  const std::vector<std::string> runs[] = {{"--audit", "art", "--format", "json"},
                                           {"-v", "--format", "json", "art/ship.vxm"}};
  for (const std::vector<std::string>& arguments : runs) {
    const ToolRun typed = run(arguments);
    const ToolRun untyped = runWithListings(dir_.path(), "untyped", arguments);
    EXPECT_EQ(untyped.status, typed.status) << arguments[0];
    EXPECT_EQ(untyped.out, typed.out) << arguments[0];
    EXPECT_EQ(untyped.err, typed.err) << arguments[0];
  }
}

// A listing that fails half way is no listing: the names are tried as they
// are spelt, as in a folder that cannot be listed, instead of being missing
// from a listing taken as whole. An audit then has no folder to look into.
TEST_F(AuditToolTest, FailedListingsAreNoListings) {
  const ToolRun check = runWithListings(dir_.path(), "failing", {"-o", "-", "art/ship.vxm"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out,
            "File 'art/ship.vxm' exists\n"
            "File 'wheel.vxm' exists\n"
            "File 'hull.mip' exists\n"
            "File 'bolt.mip' DOES NOT EXIST!\n");
  const ToolRun audit = runWithListings(dir_.path(), "failing", {"--audit", "art"});
  EXPECT_EQ(audit.status, 2);
  EXPECT_EQ(audit.err, "depcheck: cannot list the folder 'art'\n");
}

// A model the system fails to read is damaged where reading failed, which
// is no end of the file: not "cut short".
TEST_F(AuditToolTest, ModelsThatCannotBeReadSaySo) {
  const ToolRun check =
      runWithListings(dir_.path(), "failing-models", {"-v", "-o", "-", "art/ship.vxm"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "File 'art/ship.vxm' exists\n");
  EXPECT_EQ(check.err, "depcheck: warning: 'art/ship.vxm': byte 0: reading the file failed\n");
}
#endif

TEST_F(AuditToolTest, ExitStatuses) {
  dir_.write("keep.txt", "# files the game loads by name\nold/*.mip\n");
  dir_.write("marked.txt",
             "\xEF\xBB\xBF"
             "old/*.mip\r\n");
  dir_.write("zero.txt", std::string("old/*.mip\n#\0\n", 13));
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {{"--audit", "art"}, 0, ""},
      {{"--audit", "art", "--fail-on-missing"}, 1, ""},
      {{"--audit", "clean", "--fail-on-missing", "--fail-on-unreferenced"}, 0, ""},
      {{"--audit", "art", "--fail-on-unreferenced"}, 1, ""},
      {{"--audit", "art", "--fail-on-unreferenced", "--keep", "OLD\\spare.mip"}, 0, ""},
      {{"--audit", "art", "--fail-on-unreferenced", "--keep-from", "keep.txt"}, 0, ""},
      {{"--audit", "art", "--fail-on-unreferenced", "--keep-from", "marked.txt"}, 0, ""},
      {{"--audit", "art", "--keep-from", "zero.txt"},
       2,
       "depcheck: the keep list 'zero.txt' has a NUL byte in line 2\n"},
      {{"--audit", "art", "--keep", ""}, 2, "depcheck: option '--keep' needs a pattern\n"},
      {{"--audit", "art", "--keep="}, 2, "depcheck: option '--keep=' needs a pattern\n"},
      {{"--audit", "art", "x.vxm"}, 2, "depcheck: --audit takes no model path\n"},
      {{"--audit", "art", "--models-from", "keep.txt"},
       2,
       "depcheck: --audit cannot be used with --models-from\n"},
      {{"--audit", "art", "--format", "tree"},
       2,
       "depcheck: --audit has no tree format (use text, json, html, sarif, github or junit)\n"},
      {{"--keep", "*.mip", "art/ship.vxm"}, 2, "depcheck: option '--keep' needs --audit\n"},
      {{"--keep-from", "keep.txt", "art/ship.vxm"},
       2,
       "depcheck: option '--keep-from' needs --audit\n"},
      {{"art/ship.vxm", "--fail-on-unreferenced"},
       2,
       "depcheck: option '--fail-on-unreferenced' needs --audit\n"},
      {{"--audit", "nowhere"}, 2, "depcheck: cannot list the folder 'nowhere'\n"},
      {{"--audit", "art", "--search", "nowhere"},
       2,
       "depcheck: the search folder 'nowhere' is not a folder\n"},
      {{"--audit", "art", "--search", "clean", "--search", "keep.txt"},
       2,
       "depcheck: the search folder 'keep.txt' is not a folder\n"},
      {{"--audit", "art", "--search", "clean"}, 0, ""},
      {{"--audit", "art", "-o", "art/ship.vxm"},
       2,
       "depcheck: the report 'art/ship.vxm' would overwrite the model 'ship.vxm'\n"},
      // Every asset file below the folder is found, referenced or not.
      {{"--audit", "art", "-o", "art/hull.mip"},
       2,
       "depcheck: the report 'art/hull.mip' would overwrite the file 'hull.mip'\n"},
      {{"--audit", "art", "-o", "ART/OLD/SPARE.MIP"},
       2,
       "depcheck: the report 'ART/OLD/SPARE.MIP' would overwrite the file 'old/spare.mip'\n"},
      {{"--audit", "art", "--keep-from", "keep.txt", "-o", "keep.txt"},
       2,
       "depcheck: the report 'keep.txt' would overwrite 'keep.txt', which --keep-from reads\n"},
  };
  const std::set<std::string> before = filesInTree();
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& argument : c.arguments) line += argument + " ";
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << line << result.err;
    if (c.status == 2) {
      EXPECT_EQ(result.err, c.error) << line;
      EXPECT_EQ(result.out, "") << line;
    } else {
      EXPECT_EQ(result.err, "") << line;
    }
  }
  // The audit only reads: no report beside any model, nothing removed.
  EXPECT_EQ(filesInTree(), before);
}

// A root of more names than one part of its digest: its missing files and
// case mismatches come in walk order across the parts, at every -j.
TEST_F(AuditToolTest, BigRootDigestedInPartsGivesOneReport) {
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) {
    const std::string name = "t" + std::to_string(100000 + i) + ".mip";
    names.push_back("many\\" + name);
    if (i % 10 == 3) continue;  // missing
    dir_.write("many/" + (i % 7 == 0 ? "T" + name.substr(1) : name), "");
  }
  dir_.write("big.vxm", modelNaming(names));
  const ToolRun one = run({"--audit", ".", "--format", "json", "-j", "1"});
  ASSERT_EQ(one.status, 0) << one.err;
  const nlohmann::json document = nlohmann::json::parse(one.out);
  EXPECT_EQ(document["summary"]["missing"], 1001);  // and bolt.mip
  std::vector<std::string> missing;
  for (const nlohmann::json& root : document["missing"]) {
    if (root["root"] != "big.vxm") continue;
    for (const nlohmann::json& file : root["files"]) missing.push_back(file["name"]);
  }
  ASSERT_EQ(missing.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(missing.begin(), missing.end()));
  std::vector<std::string> mismatched;
  for (const nlohmann::json& mismatch : document["caseMismatches"])
    mismatched.push_back(mismatch["foundAs"]);
  EXPECT_EQ(mismatched.size(), 1287u);
  EXPECT_EQ(mismatched.front(), "many/T100000.mip");
  EXPECT_TRUE(std::is_sorted(mismatched.begin(), mismatched.end()));
  const ToolRun many = run({"--audit", ".", "--format", "json", "-j", "8"});
  EXPECT_EQ(many.out, one.out);
}

#ifndef _WIN32
// A report with other names (hard links) in a tree of many files, looked
// at in parts on several threads: the first of them in path order is
// named, at every -j.
TEST_F(AuditToolTest, ReportWithOtherNamesInABigTreeIsNamedByTheFirst) {
  for (int i = 0; i < 9000; ++i) dir_.write("many/f" + std::to_string(10000 + i) + ".mip", "");
  dir_.write("report.txt", "");
  dir_.makeDirectory("many/f18500");
  for (const char* name : {"many/zz.mip", "many/a.mip", "many/f18500/deep.mip"})
    std::filesystem::create_hard_link(dir_.file("report.txt"), dir_.file(name));
  for (const char* jobs : {"1", "8"}) {
    const ToolRun result = run({"--audit", "many", "-o", "report.txt", "-j", jobs});
    EXPECT_EQ(result.status, 2) << jobs;
    EXPECT_EQ(result.err, "depcheck: the report 'report.txt' would overwrite the file 'a.mip'\n")
        << jobs;
  }
  std::filesystem::remove(dir_.file("many/a.mip"));
  const ToolRun later = run({"--audit", "many", "-o", "report.txt"});
  EXPECT_EQ(later.err,
            "depcheck: the report 'report.txt' would overwrite the file 'f18500/deep.mip'\n");
}
#endif

#ifndef _WIN32
// As an ordinary user: a file that a name reaches but that may not be read
// is missing, and in use all the same, never unreferenced (which would
// invite someone to delete it); so is a model that may not be read, named
// or not. A folder that may only be entered is named as one the audit cannot
// list, and the names that reach into it still find their files.
TEST_F(AuditToolTest, FilesThatMayNotBeReadAreStillInUse) {
  namespace fs = std::filesystem;
  dir_.write("art/ship.vxm",
             modelNaming({"wheel.vxm", "hull.mip", "locked.mip", "locked.vxm", "inner\\in.mip"}));
  for (const char* file : {"art/locked.mip", "art/locked.vxm", "art/orphan.vxm"}) {
    dir_.write(file, modelNaming({}));
    fs::permissions(dir_.file(file), fs::perms::none);
  }
  dir_.write("art/inner/in.mip", "");
  fs::permissions(dir_.file("art/inner"),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const ToolRun result =
      runDepcheckAsOrdinaryUserIn(dir_.path(), {"--audit", "art", "--format", "json", "-j", "1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(
      result.err,
      "depcheck: warning: cannot list the folder 'art/inner': nothing in it is in the audit\n");
  const nlohmann::json document = nlohmann::json::parse(result.out);
  EXPECT_EQ(document["unreferenced"], nlohmann::json::parse(R"([{"folder": "old", "files": [
              {"name": "spare.mip", "path": "art/old/spare.mip", "hintFor": []}]}])"));
  std::set<std::string> missing;
  for (const nlohmann::json& root : document["missing"]) {
    for (const nlohmann::json& file : root["files"]) {
      missing.insert(root["root"].get<std::string>() + ": " + file["name"].get<std::string>() +
                     " (" + file["reason"].get<std::string>() + ")");
    }
  }
  EXPECT_EQ(missing, (std::set<std::string>{"orphan.vxm: orphan.vxm (permission denied)",
                                            "ship.vxm: bolt.mip (not found)",
                                            "ship.vxm: locked.mip (permission denied)",
                                            "ship.vxm: locked.vxm (permission denied)"}));
  // Each missing file counted once: not also as a file reached.
  EXPECT_EQ(document["summary"]["filesChecked"], 8);
  EXPECT_EQ(document["summary"]["missing"], 4);
  const ToolRun threads =
      runDepcheckAsOrdinaryUserIn(dir_.path(), {"--audit", "art", "--format", "json", "-j", "8"});
  EXPECT_EQ(threads.out, result.out);
  EXPECT_EQ(threads.err, result.err);
}
#endif

// A file a root's check finds outside the folder is never the report either.
TEST_F(AuditToolTest, ReportIsNoFileARootFinds) {
  dir_.write("clean/up.vxm", modelNaming({"..\\art\\hull.mip"}));
  const std::set<std::string> before = filesInTree();
  const ToolRun result = run({"--audit", "clean", "-o", "art/hull.mip"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "depcheck: the report 'art/hull.mip' would overwrite the file '..\\art\\hull.mip'\n");
  EXPECT_EQ(dir_.read("art/hull.mip"), "");
  EXPECT_EQ(filesInTree(), before);
  EXPECT_EQ(run({"--audit", "clean", "-o", "art/report.txt"}).status, 0);
}

TEST_F(AuditToolTest, JsonReadsBack) {
  const ToolRun result = run({"--audit", "art", "--format", "json", "-o", "audit.json"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const nlohmann::json document = nlohmann::json::parse(dir_.read("audit.json"));
  EXPECT_EQ(document["folder"], "art");
  const nlohmann::json& summary = document["summary"];
  EXPECT_EQ(summary["models"], 2);
  EXPECT_EQ(summary["roots"], 1);
  EXPECT_EQ(summary["filesChecked"], 4);
  EXPECT_EQ(summary["missing"], 1);
  EXPECT_EQ(summary["unreferenced"], 1);
  EXPECT_EQ(summary["damagedModels"], 0);
  EXPECT_EQ(summary["caseMismatches"], 0);
  EXPECT_EQ(document["roots"], nlohmann::json::array({"ship.vxm"}));
  ASSERT_EQ(document["missing"].size(), 1u);
  const nlohmann::json& root = document["missing"][0];
  EXPECT_EQ(root["root"], "ship.vxm");
  ASSERT_EQ(root["files"].size(), 1u);
  EXPECT_EQ(root["files"][0]["name"], "bolt.mip");
  EXPECT_EQ(root["files"][0]["chain"], nlohmann::json::array({"ship.vxm", "wheel.vxm"}));
  EXPECT_EQ(root["files"][0]["reason"], "not found");
  // The path from here, with the system's separator.
  const nlohmann::json spare = {
      {"name", "spare.mip"},
      {"path", (std::filesystem::path("art") / "old" / "spare.mip").string()},
      {"hintFor", nlohmann::json::array()}};
  EXPECT_EQ(
      document["unreferenced"],
      nlohmann::json::array({{{"folder", "old"}, {"files", nlohmann::json::array({spare})}}}));
  EXPECT_EQ(document["damaged"], nlohmann::json::array());
  EXPECT_EQ(document["caseMismatches"], nlohmann::json::array());

  // The same audit on standard output, and as text.
  const ToolRun toOutput = run({"--audit", "art", "--format", "json"});
  EXPECT_EQ(toOutput.out, dir_.read("audit.json"));
  const ToolRun text = run({"--audit", "art"});
  EXPECT_NE(text.out.find("\nunreferenced in old/:\n  spare.mip\n"), std::string::npos) << text.out;
}

}  // namespace

namespace {

// The audit names what a missing file probably meant, as the check does.
TEST(AuditHintsTest, MissingFilesComeWithTheirHints) {
  TempDir dir;
  dir.write("art/ship.vxm", ModelWriter().strings({"sail.mip"}).bytes());
  dir.write("art/Sails/sail.mip", "");
  const ToolRun text = runDepcheckIn(dir.path(), {"--audit", "art"});
  EXPECT_NE(text.out.find("  'sail.mip' via 'ship.vxm'\n    hint: 'Sails/sail.mip'\n"),
            std::string::npos)
      << text.out;
  const nlohmann::json json =
      nlohmann::json::parse(runDepcheckIn(dir.path(), {"--audit", "art", "--format", "json"}).out);
  const nlohmann::json& hint = json["missing"][0]["files"][0]["hints"][0];
  EXPECT_EQ(hint["path"], "Sails/sail.mip") << json.dump();
  EXPECT_EQ(hint["tier"], 2);
  EXPECT_EQ(runDepcheckIn(dir.path(), {"--audit", "art", "--no-hints"}).out.find("hint:"),
            std::string::npos);
}

}  // namespace

namespace {

// An audit's own JSON report is a baseline for the next audit: only the
// files it does not know fail the run.
TEST(AuditBaselineTest, OnlyNewMissingFilesFail) {
  TempDir dir;
  dir.write("art/ship.vxm", ModelWriter().strings({"sail.mip", "hull.mip"}).bytes());
  dir.write("art/hull.mip", "");
  ASSERT_EQ(
      runDepcheckIn(dir.path(), {"--audit", "art", "--format", "json", "-o", "base.json"}).status,
      0);
  const ToolRun same =
      runDepcheckIn(dir.path(), {"--audit", "art", "--baseline", "base.json", "--fail-on-missing"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("'sail.mip' via 'ship.vxm' (known)"), std::string::npos) << same.out;
  std::filesystem::remove(dir.file("art/hull.mip"));
  const ToolRun fresh =
      runDepcheckIn(dir.path(), {"--audit", "art", "--baseline", "base.json", "--fail-on-missing"});
  EXPECT_EQ(fresh.status, 1);
  EXPECT_NE(fresh.out.find("'hull.mip' via 'ship.vxm' (new)"), std::string::npos) << fresh.out;
  dir.write("bad.json", "{\"folder\": \"art\", \"missing\": []}");
  EXPECT_EQ(runDepcheckIn(dir.path(), {"--audit", "art", "--baseline", "bad.json"}).status, 2);
}

// An audit's report is the baseline of the same folder audited from any
// directory: its roots are known by their paths below the folder (before,
// every known missing file was new from another directory).
TEST(AuditBaselineTest, KnownFromAnyDirectory) {
  TempDir dir;
  dir.write("repo/art/ship.vxm", ModelWriter().strings({"sail.mip", "parts/deck.vxm"}).bytes());
  dir.write("repo/art/parts/deck.vxm", ModelWriter().strings({"plank.mip"}).bytes());
  dir.makeDirectory("repo/ci");
  const std::filesystem::path repo = dir.path() / "repo";
  ASSERT_EQ(
      runDepcheckIn(repo, {"--audit", "art", "--format", "json", "-o", "ci/audit.json"}).status, 0);
  struct Case {
    const char* what;
    std::filesystem::path where;
    std::string folder;
    std::string baseline;
  };
  const Case cases[] = {
      {"the same directory", repo, "art", "ci/audit.json"},
      {"inside the folder", repo / "art", ".", "../ci/audit.json"},
      {"the baseline's folder", repo / "ci", "../art/", "audit.json"},
      {"above the tree", dir.path(), "repo/art", "repo/ci/audit.json"},
  };
  for (const Case& c : cases) {
    const ToolRun result = runDepcheckIn(
        c.where, {"--audit", c.folder, "--baseline", c.baseline, "--fail-on-missing"});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.err << result.out;
    EXPECT_NE(result.out.find("'sail.mip' via 'ship.vxm' (known)"), std::string::npos)
        << c.what << ": " << result.out;
    EXPECT_NE(result.out.find("'plank.mip' via 'ship.vxm' > 'parts/deck.vxm' (known)"),
              std::string::npos)
        << c.what << ": " << result.out;
  }
}

}  // namespace

namespace {

// The files of an audit's unreferenced list as paths below the folder.
std::vector<std::string> unreferencedPaths(const Audit& audit) {
  std::vector<std::string> paths;
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    for (const std::string& file : folder.files)
      paths.push_back(folder.folder.empty() ? file : folder.folder + "/" + file);
  }
  return paths;
}

Audit auditWith(const TempDir& dir, AuditSettings settings, int jobs = 1) {
  platform::FileSystem files;
  ModelCache cache;
  settings.check.jobs = jobs;
  Audit result;
  EXPECT_TRUE(runAudit(files, cache, dir.path().string(), settings, result));
  return result;
}

// A level, the character it loads, and a stale copy of the character that
// nothing loads any more, with a texture of its own.
void writeStaleProject(const TempDir& dir) {
  dir.write("level.vxm", modelNaming({"knight.vxm", "stone.mip"}));
  dir.write("knight.vxm", modelNaming({"plate.mip"}));
  dir.write("Old/knight_v1.vxm", modelNaming({"..\\plate.mip", "..\\old_plate.mip"}));
  dir.write("menu.vxm", modelNaming({"stone.mip"}));
  for (const char* texture : {"stone.mip", "plate.mip", "old_plate.mip"}) dir.write(texture, "");
}

// Entries are the roots: what no entry reaches is unreferenced, a stale
// model and the texture only it uses among them.
TEST(AuditEntries, WhatNoEntryReachesIsUnreferenced) {
  TempDir dir;
  writeStaleProject(dir);
  struct Case {
    std::vector<std::string> entries;
    std::vector<std::string> roots;
    std::vector<std::string> unreferenced;
  };
  const Case cases[] = {
      {{}, {"Old/knight_v1.vxm", "level.vxm", "menu.vxm"}, {}},
      {{"LEVEL.VXM"}, {"level.vxm"}, {"menu.vxm", "old_plate.mip", "Old/knight_v1.vxm"}},
      // Two patterns that match one model give one root; '*' stays in its
      // folder.
      {{"*.vxm", "level.vxm"},
       {"knight.vxm", "level.vxm", "menu.vxm"},
       {"old_plate.mip", "Old/knight_v1.vxm"}},
      {{"**/*.vxm"}, {"Old/knight_v1.vxm", "knight.vxm", "level.vxm", "menu.vxm"}, {}},
      {{"old\\*"}, {"Old/knight_v1.vxm"}, {"knight.vxm", "level.vxm", "menu.vxm", "stone.mip"}},
  };
  for (const Case& c : cases) {
    for (int jobs : {1, 4}) {
      AuditSettings settings;
      settings.entries = c.entries;
      const Audit found = auditWith(dir, settings, jobs);
      const std::string label = c.entries.empty() ? "no entries" : c.entries.front();
      EXPECT_EQ(found.roots, c.roots) << label << ", jobs " << jobs;
      EXPECT_EQ(unreferencedPaths(found), c.unreferenced) << label << ", jobs " << jobs;
      EXPECT_EQ(found.unreferenced, static_cast<int64_t>(c.unreferenced.size())) << label;
      EXPECT_EQ(found.models, 4) << label;
      EXPECT_TRUE(found.unmatchedEntries.empty()) << label;
    }
  }
}

// A pattern that matches no model (a texture is none) is named, and
// nothing is checked.
TEST(AuditEntries, PatternsThatMatchNoModelAreNamed) {
  TempDir dir;
  writeStaleProject(dir);
  AuditSettings settings;
  settings.entries = {"level.vxm", "levels/*.vxm", "plate.mip", "*.VXM"};
  const Audit found = auditWith(dir, settings);
  EXPECT_EQ(found.unmatchedEntries, (std::vector<std::string>{"levels/*.vxm", "plate.mip"}));
  EXPECT_TRUE(found.roots.empty());
  EXPECT_EQ(found.filesChecked, 0);
}

TEST(AuditEntries, FromAFileAndRefusedByTheTool) {
  TempDir dir;
  writeStaleProject(dir);
  dir.write("levels.txt",
            "\xEF\xBB\xBF"
            "# the levels the game loads\r\nlevel.vxm\r\n\r\n# menu.vxm is loaded by name\n");
  dir.write("zero.txt", std::string("level.vxm\n#\0\n", 13));
  const ToolRun fromFile = runDepcheckIn(
      dir.path(),
      {"--audit", ".", "--entries-from", "levels.txt", "--format", "json", "--entry", "menu.vxm"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  const nlohmann::json document = nlohmann::json::parse(fromFile.out);
  EXPECT_EQ(document["roots"], nlohmann::json::parse(R"(["level.vxm", "menu.vxm"])"));
  EXPECT_EQ(document["summary"]["unreferenced"], 2);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case refused[] = {
      {{"--entry", "levels/*.vxm", "--entry", "nope.vxm"},
       "the entry 'levels/*.vxm' matches no model under '.'"},
      {{"--entries-from", "zero.txt"}, "the entries list 'zero.txt' has a NUL byte in line 2"},
      {{"--entries-from", "none.txt"}, "cannot read the entries list 'none.txt': "},
      {{"--entry", ""}, "option '--entry' needs a pattern"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> arguments = {"--audit", ".", "-o", "report.txt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun result = runDepcheckIn(dir.path(), arguments);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err.compare(0, 10 + c.error.size(), "depcheck: " + c.error), 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir.exists("report.txt")) << c.error;
  }
}

// A path below `folder` as the tool shows it from the current directory,
// with '/' between the names below the folder (the system's separator
// there, '\\' on Windows).
std::string below(const std::string& path, const std::string& folder) {
  std::string rest = path.substr(folder.size() + 1);
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return rest;
}

// Root by root, the way to each file given, from the root down to the
// model that names it, every model by its path.
std::vector<std::string> waysTo(const AffectedFile& file, const std::string& folder) {
  std::vector<std::string> ways;
  for (const AffectedRoot& root : file.roots) {
    std::string way = below(root.root, folder) + ":";
    for (const std::string& model : root.chain) way += " " + below(model, folder);
    if (root.leftOut > 0) way += " (" + std::to_string(root.leftOut) + " left out)";
    ways.push_back(way);
  }
  return ways;
}

// Who uses a file: the roots whose walks reach it, by the file, or by its
// name when it is gone; only those roots are reported.
TEST(AuditAffected, TheRootsThatReachEachFile) {
  TempDir dir;
  dir.write("a.vxm", modelNaming({"parts\\sub.vxm", "shared.mip"}));
  dir.write("b.vxm", modelNaming({"parts\\sub.vxm"}));
  // Names inside a sub-model are seen from the root's folder.
  dir.write("parts/sub.vxm", modelNaming({"shared.mip", "gone.mip"}));
  dir.write("c.vxm", modelNaming({"own.mip", "lost.mip", "cut_c.vxm"}));
  for (const char* texture : {"shared.mip", "own.mip", "unused.mip"}) dir.write(texture, "");
  // Damaged models: one that a root reaching a file given reaches, one that
  // only c reaches.
  const std::string whole = modelNaming({});
  dir.write("parts/cut_b.vxm", whole.substr(0, whole.size() - 3));
  dir.write("cut_c.vxm", whole.substr(0, whole.size() - 3));
  dir.write("b.vxm", modelNaming({"parts\\sub.vxm", "parts\\cut_b.vxm"}));
  const std::string folder = dir.path().string();
  const auto at = [&](const std::string& relative) { return folder + "/" + relative; };
  AuditSettings settings;
  settings.affectedBy = {at("shared.mip"), at("PARTS/Sub.vxm"), at("gone.mip"), at("unused.mip"),
                         at("a.vxm")};
  for (int jobs : {1, 4}) {
    const Audit found = auditWith(dir, settings, jobs);
    EXPECT_EQ(found.roots, (std::vector<std::string>{"a.vxm", "b.vxm", "c.vxm"}));
    EXPECT_TRUE(found.affectedOnly);
    EXPECT_EQ(found.affectedRoots, 2);
    ASSERT_EQ(found.affected.size(), 5u);
    EXPECT_EQ(found.affected[1].file, at("PARTS/Sub.vxm"));  // as given
    EXPECT_EQ(waysTo(found.affected[0], folder),
              (std::vector<std::string>{"a.vxm: a.vxm", "b.vxm: b.vxm parts/sub.vxm"}));
    EXPECT_EQ(waysTo(found.affected[1], folder),
              (std::vector<std::string>{"a.vxm: a.vxm", "b.vxm: b.vxm"}));
    EXPECT_EQ(
        waysTo(found.affected[2], folder),
        (std::vector<std::string>{"a.vxm: a.vxm parts/sub.vxm", "b.vxm: b.vxm parts/sub.vxm"}));
    EXPECT_TRUE(found.affected[3].roots.empty());
    EXPECT_EQ(waysTo(found.affected[4], folder), std::vector<std::string>{"a.vxm:"});
    // What c misses is no part of it; nothing is unreferenced.
    ASSERT_EQ(found.misses.size(), 2u);
    EXPECT_EQ(found.misses[0].root, "a.vxm");
    EXPECT_EQ(found.misses[1].root, "b.vxm");
    EXPECT_EQ(found.missing, 1);
    // Every root's walk is made, and counted: c and its files too.
    EXPECT_EQ(found.filesChecked, 10);
    ASSERT_EQ(found.damaged.size(), 1u);
    EXPECT_EQ(found.damaged[0].model, "parts/cut_b.vxm");
    EXPECT_EQ(found.unreferenced, 0);
    EXPECT_TRUE(found.unreferencedFolders.empty());
  }
}

TEST(AuditAffected, LongChainsAreShortened) {
  TempDir dir;
  for (int i = 0; i < 10; ++i) {
    const std::string next = i < 9 ? "m" + std::to_string(i + 1) + ".vxm" : "deep.mip";
    dir.write("m" + std::to_string(i) + ".vxm", modelNaming({next}));
  }
  dir.write("deep.mip", "");
  AuditSettings settings;
  settings.affectedBy = {dir.path().string() + "/deep.mip"};
  const Audit found = auditWith(dir, settings);
  ASSERT_EQ(found.affected.size(), 1u);
  EXPECT_EQ(waysTo(found.affected[0], dir.path().string()),
            std::vector<std::string>{
                "m0.vxm: m0.vxm m4.vxm m5.vxm m6.vxm m7.vxm m8.vxm m9.vxm (3 left out)"});
}

// Paths from the current directory, as a change lists them: relative,
// in another case, through '.', whatever the folder audited looks like.
TEST(AuditAffected, PathsFromTheCurrentDirectory) {
  TempDir dir;
  dir.write("art/ship.vxm", modelNaming({"hull.mip", "Textures\\gone.mip"}));
  dir.write("art/boat.vxm", modelNaming({"deck.mip"}));
  dir.write("art/hull.mip", "");
  dir.write("art/deck.mip", "");
  const std::string absolute = dir.file("art").string();
  struct Case {
    std::string folder;
    std::string file;
    std::string root;  // as the report shows it
  };
  const std::string separator = (std::filesystem::path("a") / "b").string().substr(1, 1);
  const Case cases[] = {
      {"art", "art/hull.mip", "art" + separator + "ship.vxm"},
      {"art", "./ART/Textures/GONE.mip", "art" + separator + "ship.vxm"},
      {"./art/", "art/textures/../textures/gone.mip", "./art/ship.vxm"},
      {absolute, "art/hull.mip", absolute + separator + "ship.vxm"},
  };
  for (const Case& c : cases) {
    const ToolRun result = runDepcheckIn(
        dir.path(), {"--audit", c.folder, "--affected-by", c.file, "--format", "json"});
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::json document = nlohmann::json::parse(result.out);
    nlohmann::json root = {{"root", c.root}, {"chain", {c.root}}};
    EXPECT_EQ(document["affected"],
              nlohmann::json::array({{{"file", c.file}, {"roots", nlohmann::json::array({root})}}}))
        << c.folder << " " << c.file;
    EXPECT_EQ(document["summary"]["affectedRoots"], 1);
    EXPECT_FALSE(document.contains("unreferenced"));
    EXPECT_FALSE(document["summary"].contains("unreferenced"));
  }
  // Only the roots that reach a file given fail the run.
  const std::vector<std::string> base = {"--audit", "art", "--fail-on-missing"};
  const auto status = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return runDepcheckIn(dir.path(), more).status;
  };
  EXPECT_EQ(status({}), 1);
  EXPECT_EQ(status({"--affected-by", "art/deck.mip"}), 0);
  EXPECT_EQ(status({"--affected-by", "art/deck.mip", "--affected-by", "art/hull.mip"}), 1);
  EXPECT_EQ(status({"--affected-by", "art/nothing.mip"}), 0);
  dir.write("changed.txt", "art/deck.mip\n\nart/boat.vxm\n");
  EXPECT_EQ(status({"--affected-from", "changed.txt"}), 0);
  dir.write("changed.txt", "art/deck.mip\nart/ship.vxm\n");
  EXPECT_EQ(status({"--affected-from", "changed.txt"}), 1);
  const ToolRun refused = runDepcheckIn(
      dir.path(), {"--audit", "art", "--affected-by", "art/deck.mip", "--fail-on-unreferenced"});
  EXPECT_EQ(refused.status, 2);
  const ToolRun noAudit = runDepcheckIn(dir.path(), {"--affected-by", "x.mip", "art/ship.vxm"});
  EXPECT_EQ(noAudit.err, "depcheck: option '--affected-by' needs --audit\n");
}

// What a hint offers among the unreferenced files is marked with the
// missing name and the model that names it, once for each.
TEST(AuditHintTargets, UnreferencedFilesThatHintsOfferAreMarked) {
  TempDir dir;
  dir.write("knight.vxm", modelNaming({"plate_rust.mip", "textures\\helmet.mip", "bolt.mip",
                                       "parts\\cape.vxm", "hul.mip"}));
  dir.write("squire.vxm", modelNaming({"plate_rust.mip", "parts\\cape.vxm", "hull.mip"}));
  dir.write("parts/cape.vxm", modelNaming({"cape.mip"}));
  dir.write("plate_rsut.mip", "");  // a typo: a similar name
  dir.write("old/helmet.mip", "");  // moved: another folder
  dir.write("bolt.png", "");        // not converted: no file of a model's kinds
  dir.write("cap.mip", "");         // offered for one name of one model, to two roots
  dir.write("hull.mip", "");        // offered, but in use
  dir.write("spare.mip", "");
  platform::FileSystem files;
  ModelCache cache;
  HintFinder hints(files, {});
  AuditSettings settings;
  settings.annotate = [&hints](Check& check, const std::string&) { hints.addHints(check); };
  Audit found;
  ASSERT_TRUE(runAudit(files, cache, dir.path().string(), settings, found));
  std::vector<std::string> marked;
  for (const UnreferencedFolder& folder : found.unreferencedFolders) {
    for (const auto& [file, marks] : folder.hintTargets) {
      for (const HintFor& mark : marks) {
        marked.push_back(folder.folder + ":" + folder.files[file] + " for " + mark.name + " in " +
                         mark.namedBy + " (" + below(mark.namedByPath, dir.path().string()) + ")");
      }
    }
  }
  EXPECT_EQ(marked, (std::vector<std::string>{
                        ":cap.mip for cape.mip in parts/cape.vxm (parts/cape.vxm)",
                        ":plate_rsut.mip for plate_rust.mip in knight.vxm (knight.vxm)",
                        ":plate_rsut.mip for plate_rust.mip in squire.vxm (squire.vxm)",
                        "old:helmet.mip for textures\\helmet.mip in knight.vxm (knight.vxm)",
                    }));
  EXPECT_EQ(unreferencedPaths(found),
            (std::vector<std::string>{"cap.mip", "plate_rsut.mip", "spare.mip", "old/helmet.mip"}));
  ReportOutput text;
  renderAuditText(found, text);
  EXPECT_NE(text.text().find("\nunreferenced in ./:\n"
                             "  cap.mip (hint for 'cape.mip' in parts/cape.vxm)\n"
                             "  plate_rsut.mip (hint for 'plate_rust.mip' in knight.vxm)"
                             " (hint for 'plate_rust.mip' in squire.vxm)\n"
                             "  spare.mip\n"),
            std::string::npos)
      << text.text();
  ReportOutput json;
  renderAuditJson(found, json);
  const nlohmann::json document = nlohmann::json::parse(json.text());
  const nlohmann::json& helmet = document["unreferenced"][1]["files"][0];
  EXPECT_EQ(helmet["name"], "helmet.mip");
  EXPECT_EQ(helmet["hintFor"],
            nlohmann::json::array({{{"name", "textures\\helmet.mip"},
                                    {"namedByPath", (dir.path() / "knight.vxm").string()}}}));
  EXPECT_EQ(document["unreferenced"][0]["files"][2]["hintFor"], nlohmann::json::array());
}

#ifndef _WIN32
// The lists of paths are what xargs takes: the unreferenced files to
// delete, the missing files to make.
TEST(AuditPaths, AListForXargs) {
  TempDir dir;
  dir.write("art/ship.vxm",
            modelNaming({"hull.mip", "Textures\\Deck.MIP", "sub\\..\\bolt.mip", "gone.mip"}));
  dir.write("art/hull.mip", "");
  dir.write("art/textures/keep.txt", "");
  const std::vector<std::string> unused = {"art/old/spare.mip", "art/old/a b.srb",
                                           "art/ui/line\nbreak.mip", "art/unused.vxm"};
  for (const std::string& file : unused) dir.write(file, "");
  const auto shell = [&](const std::string& command) {
    return std::system(("cd '" + dir.path().string() + "' && " + command).c_str());
  };
  // One a line: every path, nothing else (the one with a line feed in its
  // name reads as two lines). The stale model is unreferenced.
  const ToolRun lines =
      runDepcheckIn(dir.path(), {"--audit", "art", "--entry", "ship.vxm", "--format", "paths"});
  ASSERT_EQ(lines.status, 0) << lines.err;
  EXPECT_EQ(lines.out,
            "art/unused.vxm\nart/old/a b.srb\nart/old/spare.mip\nart/ui/line\nbreak.mip\n");
  EXPECT_EQ(lines.err, "");
  ASSERT_EQ(runDepcheckIn(dir.path(), {"--audit", "art", "--entry", "ship.vxm", "--format", "paths",
                                       "-0", "-o", "unused.list"})
                .status,
            0);
  const char list[] = "art/unused.vxm\0art/old/a b.srb\0art/old/spare.mip\0art/ui/line\nbreak.mip";
  EXPECT_EQ(dir.read("unused.list"), std::string(list, sizeof list));  // the last NUL too
  EXPECT_EQ(shell("xargs -0 ls -d -- <unused.list >listed.txt"), 0);
  EXPECT_EQ(shell("xargs -0 rm -- <unused.list"), 0);
  for (const std::string& file : unused) EXPECT_FALSE(dir.exists(file)) << file;
  const ToolRun after = runDepcheckIn(dir.path(), {"--audit", "art", "--entry", "ship.vxm",
                                                   "--fail-on-unreferenced", "--format", "paths"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, "");

  // The check's list: where each missing file was looked for.
  const ToolRun missing =
      runDepcheckIn(dir.path(), {"--format", "paths", "art/ship.vxm", "art/ship.vxm"});
  EXPECT_EQ(missing.out, "art/textures/deck.mip\nart/bolt.mip\nart/gone.mip\n");
  ASSERT_EQ(runDepcheckIn(dir.path(),
                          {"--format", "paths", "--null", "-o", "missing.list", "art/ship.vxm"})
                .status,
            0);
  EXPECT_EQ(shell("xargs -0 touch -- <missing.list"), 0);
  EXPECT_EQ(runDepcheckIn(dir.path(), {"--fail-on-missing", "-o", "-", "art/ship.vxm"}).status, 0);
  const ToolRun bare = runDepcheckIn(dir.path(), {"--null", "art/ship.vxm"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, "depcheck: --null is only for --format paths\n");
}
#endif

}  // namespace

}  // namespace depcheck
