// Whole checks of small trees, in process.
#include "check/walk.h"
#include "base/thread_group.h"
#include "check/check.h"
#include "check/check_settings.h"
#include "check/checks_ahead.h"
#include "check/model_cache.h"
#include "check/model_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/model_writer.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/tree_report.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

std::string textOf(const Check& check) {
  ReportOutput out;
  renderTextReport(check, ReportOptions(), out);
  return out.text();
}

class DependencyCheckTest : public ::testing::Test {
 protected:
  Check check(const std::string& model, bool spellings = false) {
    CheckSettings settings;
    settings.wantSpellings = spellings;
    return runCheck(files_, (dir_.path() / model).string(), settings);
  }

  TempDir dir_;
  platform::FileSystem files_;
};

// Asked for, each name's place in the model that first named it, which the
// model's bytes hold at that place: on one thread and on many (where the
// names of the models read join the list apart from the walk), for names
// that several models hold and for many models.
TEST_F(DependencyCheckTest, KeepsWhereEachNameStandsInItsModel) {
  ModelWriter ship;
  ship.strings({"hull", "parts/wheel.vxm", "Sail.mip"});
  ship.primitives({textureRecord(ship.offsetOf("hull"))});
  std::vector<std::string> parts;
  for (int i = 0; i < 300; ++i) parts.push_back("parts/p" + std::to_string(i) + ".vxm");
  ModelWriter wheel;
  wheel.strings(parts);
  dir_.write("art/ship.vxm", ship.bytes());
  dir_.write("art/parts/wheel.vxm", wheel.bytes());
  for (int i = 0; i < 300; ++i) {
    dir_.write("art/" + parts[static_cast<size_t>(i)],
               ModelWriter().strings({"sail.mip", "t" + std::to_string(i) + ".mip"}).bytes());
  }
  for (const int jobs : {1, 8}) {
    CheckSettings settings;
    settings.jobs = jobs;
    settings.keepNameSpots = true;
    const Check result = runCheck(files_, (dir_.path() / "art/ship.vxm").string(), settings);
    ASSERT_EQ(result.spots.size(), static_cast<size_t>(result.names.count()));
    EXPECT_FALSE(result.spots[0].known);
    ASSERT_GT(result.names.count(), 600);
    for (int32_t slot = 1; slot < result.names.count(); ++slot) {
      const NameSpot& spot = result.spots[static_cast<size_t>(slot)];
      ASSERT_TRUE(spot.known) << slot;
      const int32_t namedBy = result.findings[static_cast<size_t>(slot)].namedBy;
      const std::string model =
          namedBy == 0 ? "art/ship.vxm" : "art/" + std::string(result.names.at(namedBy)->name);
      const std::string text = dir_.read(model).substr(spot.offset, spot.length);
      std::string name(result.names.at(slot)->name);
      if (name == "hull.mip") name = "hull";  // the record gave it its extension
      EXPECT_TRUE(equalFolded(text, name)) << jobs << ": " << text << " in " << model;
    }
    // Without asking, none are kept.
    settings.keepNameSpots = false;
    EXPECT_TRUE(runCheck(files_, (dir_.path() / "art/ship.vxm").string(), settings).spots.empty());
  }
}

TEST_F(DependencyCheckTest, WalksBreadthFirstAndRecordsWhoNamedEachFile) {
  ModelWriter ship;
  ship.strings({"hull", "wheel", "sail.mip"});
  ship.primitives({textureRecord(ship.offsetOf("hull")), subModelRecord(ship.offsetOf("wheel"))});
  ModelWriter wheel;
  wheel.strings({"rim.mip", "ship.vxm"});
  dir_.write("art/ship.vxm", ship.bytes());
  dir_.write("art/wheel.vxm", wheel.bytes());
  dir_.write("art/Hull.mip", "");
  const Check result = check("art/ship.vxm", true);
  const std::string input = (dir_.path() / "art/ship.vxm").string();
  EXPECT_EQ(textOf(result), "File '" + foldedCopy(input) +
                                "' exists\n"
                                "File 'hull.mip' exists\n"
                                "File 'wheel.vxm' exists\n"
                                "File 'sail.mip' DOES NOT EXIST!\n"
                                "File 'rim.mip' DOES NOT EXIST!\n"
                                "File 'ship.vxm' exists\n");
  ASSERT_EQ(result.findings.size(), 6u);
  EXPECT_EQ(result.findings[1].namedBy, 0);
  EXPECT_EQ(result.findings[4].namedBy, 2);
  EXPECT_EQ(result.findings[4].depth, 2);
  EXPECT_EQ(result.findings[1].diskPath(), "Hull.mip");
  EXPECT_EQ(result.findings[3].absence, platform::Absence::kNotFound);
  EXPECT_EQ(result.passes, 3);
  EXPECT_EQ(result.modelsRead, 3);
  EXPECT_TRUE(result.findings[2].identified());
}

// A model is opened without asking first whether it may be read: one that
// the folder's listing shows but that is gone by then is missing, and what
// names it is still checked to the end.
TEST_F(DependencyCheckTest, AModelGoneSinceItsFolderWasListedIsMissing) {
  dir_.write("first.vxm", ModelWriter().strings({"x.mip"}).bytes());
  dir_.write("second.vxm", ModelWriter().strings({"late.vxm", "y.mip"}).bytes());
  dir_.write("late.vxm", ModelWriter().strings({"z.mip"}).bytes());
  EXPECT_EQ(check("first.vxm").names.count(), 2);  // the folder is listed now
  std::filesystem::remove(dir_.file("late.vxm"));
  const Check result = check("second.vxm", true);
  EXPECT_EQ(textOf(result).substr(textOf(result).find('\n') + 1),
            "File 'late.vxm' DOES NOT EXIST!\n"
            "File 'y.mip' DOES NOT EXIST!\n");
  EXPECT_EQ(result.findings[1].absence, platform::Absence::kNotFound);
  EXPECT_FALSE(result.findings[1].readAsModel);
  EXPECT_TRUE(result.resolved.size() < 2 || result.resolved[1].empty());
  EXPECT_EQ(result.modelsRead, 1);
}

// The input's own path, named inside it, means a file below the input's
// folder; without a folder part it is the input itself.
TEST_F(DependencyCheckTest, AModelNamingItsOwnPath) {
  // A path relative to the current directory, below it.
  const std::string folder = "depcheck-self-" + dir_.path().filename().string();
  const std::string relative = folder + "/art/ship.vxm";
  const std::string absolute = (std::filesystem::current_path() / relative).generic_string();
  std::filesystem::create_directories(folder + "/art");
  writeFile(relative, ModelWriter().strings({relative, "ship.vxm", absolute}).bytes());
  CheckSettings settings;
  const Check nested = runCheck(files_, relative, settings);
  const Check same = runCheck(files_, absolute, settings);
  std::filesystem::remove_all(folder);
  ASSERT_EQ(nested.names.count(), 4);
  EXPECT_EQ(nested.names.at(1)->existence, Existence::kMissing) << "art/art/ship.vxm is not there";
  EXPECT_EQ(nested.names.at(2)->existence, Existence::kPresent);
  EXPECT_EQ(nested.names.at(3)->existence, Existence::kPresent);
  // From its absolute path, the same text is the same file: one line.
  EXPECT_EQ(same.names.count(), 3);
}

TEST_F(DependencyCheckTest, DotDotIsText) {
  dir_.write("art/ship.vxm", ModelWriter().strings({"nowhere\\..\\..\\x.mip"}).bytes());
  dir_.write("x.mip", "");
  EXPECT_EQ(check("art/ship.vxm").names.at(1)->existence, Existence::kPresent);
}

// Two checks with different base folders, one after the other in one
// process, share the listings and leave the current directory alone.
TEST_F(DependencyCheckTest, ChecksShareTheCacheAndKeepTheCurrentDirectory) {
  dir_.write("a/m.vxm", ModelWriter().strings({"t.mip", "../shared/s.mip"}).bytes());
  dir_.write("b/m.vxm", ModelWriter().strings({"t.mip", "../shared/s.mip"}).bytes());
  dir_.write("a/t.mip", "");
  dir_.write("shared/S.mip", "");
  const std::filesystem::path before = std::filesystem::current_path();
  const Check first = check("a/m.vxm");
  const int listings = files_.listingsRead();
  const Check second = check("b/m.vxm");
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(first.names.at(1)->existence, Existence::kPresent);
  EXPECT_EQ(second.names.at(1)->existence, Existence::kMissing);
  EXPECT_EQ(second.names.at(2)->existence, Existence::kPresent);
#ifndef _WIN32  // Windows lists nothing itself
  EXPECT_EQ(files_.listingsRead(), listings + 1) << "only b/ is new";
#else
  (void)listings;
#endif
}

// Checks of one run share what they read: a model file is read once,
// whichever check, name or path (a link) reaches it.
TEST_F(DependencyCheckTest, EachModelFileIsReadOnceForAllChecks) {
  dir_.write("a/ship.vxm", ModelWriter().strings({"../shared/wheel.vxm", "t.mip"}).bytes());
  dir_.write("b/ship.vxm", ModelWriter().strings({"..\\SHARED\\wheel.vxm", "t.mip"}).bytes());
  dir_.write("shared/wheel.vxm", ModelWriter().strings({"rim.mip"}).bytes());
  ModelCache models;
  CheckSettings settings;
  for (const char* model : {"a/ship.vxm", "b/ship.vxm", "a/ship.vxm"}) {
    const Check check = runCheck(files_, models, (dir_.path() / model).string(), settings);
    EXPECT_EQ(check.modelsRead, 2) << model;
  }
  EXPECT_EQ(models.reads(), 3);
}

// A tree of models that name each other (cycles too), textures in several
// folders stored in another case, some missing, some models damaged.
void writeMixedTree(const TempDir& dir, uint32_t seed) {
  uint32_t state = seed;
  const auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  const int kModels = 40;
  for (int m = 0; m < kModels; ++m) {
    ModelWriter model;
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> records;
    for (int t = 0; t < 12; ++t) {
      names.push_back("Maps" + std::to_string(next(4)) + "\\tex" + std::to_string(next(200)));
    }
    for (int s = 0; s < 3; ++s) names.push_back("sub" + std::to_string(next(kModels)));
    model.strings(names);
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t offset = model.offsetOf(names[i]);
      records.push_back(i < 12 ? textureRecord(offset) : subModelRecord(offset));
    }
    model.primitives(records);
    std::string bytes = model.bytes();
    if (next(7) == 0) bytes.resize(bytes.size() - 1 - next(20));  // cut short
    dir.write(m == 0 ? "root.vxm" : "SUB" + std::to_string(m) + ".VXM", bytes);
  }
  for (int t = 0; t < 200; ++t) {
    if (next(5) == 0) continue;  // missing
    dir.write("maps" + std::to_string(next(4)) + "/TEX" + std::to_string(t) + ".mip", "");
  }
}

std::string allReports(const Check& check) {
  ReportOutput out;
  renderTextReport(check, ReportOptions(), out);
  renderTreeReport(check, ReportOptions(), out);
  renderJsonReport(check, ReportOptions(), out);
  for (const FileFindings& findings : check.findings) {
    out.text() += std::to_string(static_cast<int>(findings.damage().kind)) + "@" +
                  std::to_string(findings.damage().offset) + " ";
  }
  return out.text() + std::to_string(check.passes) + "/" + std::to_string(check.modelsRead);
}

#ifndef _WIN32
// A single check's cache keeps no model once the check is done with it: a
// model reached again by another path (a link to it, in another case) is
// read again, and the check is the one a cache that keeps its models makes.
TEST_F(DependencyCheckTest, AModelFreedOnceMergedIsReadAgainByAnotherPath) {
  dir_.write("ship.vxm", ModelWriter().strings({"wheel.vxm", "hull.mip", "sub/LINK.VXM"}).bytes());
  dir_.write("wheel.vxm", ModelWriter().strings({"rim.mip", "damaged.vxm"}).bytes());
  dir_.write("damaged.vxm", std::string("\x01\x02"));
  dir_.write("hull.mip", "");
  dir_.makeDirectory("sub");
  std::filesystem::create_symlink("../wheel.vxm", dir_.path() / "sub" / "link.vxm");
  std::string expected;
  for (const bool keep : {true, false}) {
    platform::FileSystem files;
    ModelCache models(keep);
    CheckSettings settings;
    settings.wantSpellings = true;
    const Check check = runCheck(files, models, (dir_.path() / "ship.vxm").string(), settings);
    EXPECT_EQ(check.modelsRead, 4) << keep;
    if (keep) {
      expected = allReports(check);
      EXPECT_EQ(models.reads(), 3);
    } else {
      EXPECT_EQ(allReports(check), expected);
      EXPECT_EQ(models.reads(), 4);  // the wheel once more, through the link
    }
  }
}
#endif

// However many threads examine the names, the check is the one of a single
// thread: the same lines in the same order, the same findings and counts.
TEST(ParallelCheckTest, EveryJobCountGivesTheSameCheck) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    TempDir dir;
    writeMixedTree(dir, seed);
    std::string expected;
    std::vector<CheckProgress> expectedProgress;
    for (const int jobs : {1, 2, 8}) {
      platform::FileSystem files;
      CheckSettings settings;
      settings.wantSpellings = true;
      settings.jobs = jobs;
      std::vector<CheckProgress> progress;
      const Check check =
          runCheck(files, (dir.path() / "root.vxm").string(), settings,
                   [&](const CheckProgress& reached) { progress.push_back(reached); });
      const std::string reports = allReports(check);
      if (jobs == 1) {
        expected = reports;
        expectedProgress = progress;
        EXPECT_GT(check.names.count(), 100) << seed;
        continue;
      }
      EXPECT_EQ(reports, expected) << "seed " << seed << ", " << jobs << " jobs";
      ASSERT_EQ(progress.size(), expectedProgress.size());
      for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].pass, expectedProgress[i].pass) << i;
        EXPECT_EQ(progress[i].examined, expectedProgress[i].examined) << i;
        EXPECT_EQ(progress[i].modelsRead, expectedProgress[i].modelsRead) << i;
      }
    }
  }
}

// Look-ups that count as slow (every one, here) let a pool of the default
// jobs grow past them, up to its jobsWhenSlow, while names wait: the threads
// start from the workers, and the check is still that of one thread. A
// pool without jobsWhenSlow (jobs given) keeps to its jobs.
TEST(ParallelCheckTest, SlowLookupsGrowThePoolAndKeepTheCheck) {
  TempDir dir;
  std::vector<std::string> names;
  for (int t = 0; t < 3000; ++t) {
    names.push_back("Maps\\F" + std::to_string(t / 100) + "\\tex" + std::to_string(t));
    if (t % 7 != 0) dir.write("maps/f" + std::to_string(t / 100) + "/TEX" + std::to_string(t), "");
  }
  dir.write("root.vxm", ModelWriter().strings(names).bytes());
  std::string expected;
  for (const int most : {1, 16, 0}) {
    platform::FileSystem files;
    CheckSettings settings;
    settings.wantSpellings = true;
    settings.jobs = most == 1 ? 1 : 2;
    settings.jobsWhenSlow = most;
    settings.slowLookup = std::chrono::nanoseconds(0);
    ThreadGroup::resetTally();
    const Check check = runCheck(files, (dir.path() / "root.vxm").string(), settings);
    const int64_t threads = ThreadGroup::tally().mostAtOnce;
    ASSERT_EQ(check.names.count(), 3001);
    if (most == 1) {
      expected = allReports(check);
      continue;
    }
    EXPECT_EQ(allReports(check), expected) << "up to " << most;
    // Without growing: two workers, the merge's thread, the one listing a
    // big model's folders, and the walk's.
    if (most == 16) {
      EXPECT_GT(threads, 5);
    } else {
      EXPECT_LE(threads, 5);
    }
  }
}

// A wide pass of small models that share their names, and chains of
// models one below the other: the first are merged into the list while the
// walk goes on, the second by the walk itself as it gets to them. Either
// way the list is the one a single thread makes, down to which model named
// a file first and how deep.
TEST(ParallelCheckTest, ModelsMergedApartFromTheWalkKeepTheirOrder) {
  TempDir dir;
  constexpr int kWide = 300;
  constexpr int kChain = 40;
  std::vector<std::string> wide;
  for (int m = 0; m < kWide; ++m) wide.push_back("wide\\W" + std::to_string(m));
  wide.push_back("chain0");
  const auto writeModel = [&](const std::string& path, const std::vector<std::string>& textures,
                              const std::vector<std::string>& models) {
    ModelWriter model;
    std::vector<std::string> names = textures;
    names.insert(names.end(), models.begin(), models.end());
    model.strings(names);
    std::vector<std::vector<int32_t>> named;
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t offset = model.offsetOf(names[i]);
      named.push_back(i < textures.size() ? textureRecord(offset) : subModelRecord(offset));
    }
    model.primitives(named);
    dir.write(path, model.bytes());
  };
  writeModel("root.vxm", {}, wide);
  for (int m = 0; m < kWide; ++m) {
    // Textures from a pool the models share, in another case at times, and
    // now and then a model of the pass (a cycle) or the chain's first link.
    std::vector<std::string> textures;
    for (int t = 0; t < 6; ++t) {
      const int texture = (m * 7 + t * 13) % 450;
      textures.push_back((t % 2 ? "Maps\\TEX" : "maps\\tex") + std::to_string(texture));
    }
    std::vector<std::string> models;
    if (m % 5 == 0) models.push_back("wide\\w" + std::to_string((m * 3) % kWide));
    if (m % 9 == 0) models.push_back("CHAIN0");
    writeModel("wide/W" + std::to_string(m) + ".vxm", textures, models);
  }
  for (int c = 0; c < kChain; ++c) {
    std::vector<std::string> next;
    if (c + 1 < kChain) next.push_back("chain" + std::to_string(c + 1));
    writeModel("chain" + std::to_string(c) + ".vxm", {"maps\\link" + std::to_string(c)}, next);
  }
  for (int t = 0; t < 450; t += 2) dir.write("maps/tex" + std::to_string(t) + ".mip", "");
  std::string expected;
  for (const int jobs : {1, 2, 8}) {
    platform::FileSystem files;
    CheckSettings settings;
    settings.jobs = jobs;
    std::string progress;
    const Check check = runCheck(
        files, (dir.path() / "root.vxm").string(), settings,
        [&](const CheckProgress& reached) { progress += std::to_string(reached.pass) + " "; });
    std::string got = allReports(check) + "\n" + progress + "\n";
    for (const FileFindings& findings : check.findings) {
      got += std::to_string(findings.namedBy) + ":" + std::to_string(findings.depth) + " ";
    }
    if (jobs == 1) {
      expected = got;
      EXPECT_EQ(check.passes, kChain + 2);
      continue;
    }
    EXPECT_EQ(got, expected) << jobs << " jobs";
  }
}

// More names than the workers may examine ahead of the walk: the workers
// held back list the folders of the names beyond, folders nobody has looked
// in yet, and the check is still that of one thread, with every folder
// listed once.
TEST(ParallelCheckTest, WorkersHeldBackListTheFoldersAhead) {
  TempDir dir;
  constexpr int kModels = 60;
  constexpr int kPerModel = 100;
  constexpr int kPerFolder = 20;
  std::vector<std::string> subModels;
  for (int m = 0; m < kModels; ++m) subModels.push_back("sub" + std::to_string(m));
  ModelWriter root;
  root.strings(subModels);
  std::vector<std::vector<int32_t>> records;
  for (const std::string& name : subModels) records.push_back(subModelRecord(root.offsetOf(name)));
  root.primitives(records);
  dir.write("root.vxm", root.bytes());
  for (int m = 0; m < kModels; ++m) {
    ModelWriter model;
    std::vector<std::string> names;
    for (int j = 0; j < kPerModel; ++j) {
      const int t = m * kPerModel + j;
      names.push_back("Maps\\F" + std::to_string(t / kPerFolder) + "\\tex" + std::to_string(t));
    }
    model.strings(names);
    std::vector<std::vector<int32_t>> textures;
    for (const std::string& name : names) textures.push_back(textureRecord(model.offsetOf(name)));
    model.primitives(textures);
    dir.write(subModels[static_cast<size_t>(m)] + ".vxm", model.bytes());
  }
  for (int t = 0; t < kModels * kPerModel; ++t) {
    if (t % 7 == 0) continue;  // missing
    dir.write("maps/f" + std::to_string(t / kPerFolder) + "/TEX" + std::to_string(t) + ".mip", "");
  }
  std::string expected;
  int expectedListings = 0;
  for (const int jobs : {1, 8}) {
    platform::FileSystem files;
    CheckSettings settings;
    settings.wantSpellings = true;
    settings.jobs = jobs;
    // The walk dawdles now and then, so that the workers get to the end of
    // what they may examine ahead of it and wait there.
    const Check check = runCheck(files, (dir.path() / "root.vxm").string(), settings,
                                 [](const CheckProgress& reached) {
                                   if (reached.examined % 1000 == 100) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                   }
                                 });
    ASSERT_EQ(check.names.count(), 1 + kModels + kModels * kPerModel);
    if (jobs == 1) {
      expected = allReports(check);
      expectedListings = files.listingsRead();
      continue;
    }
    EXPECT_EQ(allReports(check), expected) << jobs << " jobs";
    EXPECT_EQ(files.listingsRead(), expectedListings) << jobs << " jobs";
  }
}

// A model of many names in a few folders, read in two string tables: its
// folders are listed while it is read, its names merged a part at a time
// while the walk takes in the verdicts on those merged before. The check is
// still that of one thread, with every folder listed once: names given
// twice (in another case, too), a sub-model named among the textures, and
// names that get their extension only after the tables.
TEST(ParallelCheckTest, ABigModelIsMergedWhileTheWalkGoesOn) {
  TempDir dir;
  constexpr int kNames = 12000;
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int t = 0; t < kNames; ++t) {
    std::string name = "Maps\\F" + std::to_string(t % 3) + "\\tex" + std::to_string(t);
    (t < kNames / 2 ? first : second).push_back(name);
    if (t % 500 == 0)
      first.push_back(t % 1000 ? name
                               : "maps\\f" + std::to_string(t % 3) + "\\TEX" + std::to_string(t));
  }
  second.push_back("sub");
  ModelWriter root;
  root.strings(first);
  root.strings(second);
  std::vector<std::vector<int32_t>> records;
  for (const std::string& name : first) records.push_back(textureRecord(root.offsetOf(name)));
  for (const std::string& name : second) {
    records.push_back(name == "sub" ? subModelRecord(root.offsetOf(name))
                                    : textureRecord(root.offsetOf(name)));
  }
  root.primitives(records);
  dir.write("root.vxm", root.bytes());
  ModelWriter sub;
  sub.strings({"maps\\f1\\tex7.mip", "maps\\f2\\new.mip"});
  dir.write("sub.vxm", sub.bytes());
  for (int t = 0; t < kNames; ++t) {
    if (t % 9 == 0) continue;  // missing
    dir.write("maps/f" + std::to_string(t % 3) + "/" + (t % 2 ? "TEX" : "tex") + std::to_string(t) +
                  ".mip",
              "");
  }
  const std::string rootBytes = dir.read("root.vxm");
  // With the names' places in their models kept too (SARIF), which the
  // model's bytes must hold.
  for (const bool spots : {false, true}) {
    std::string expected;
    int expectedListings = 0;
    for (const int jobs : {1, 2, 8}) {
      platform::FileSystem files;
      CheckSettings settings;
      settings.wantSpellings = true;
      settings.jobs = jobs;
      settings.keepNameSpots = spots;
      const Check check = runCheck(files, (dir.path() / "root.vxm").string(), settings);
      std::string got = allReports(check);
      for (const FileFindings& findings : check.findings) {
        got += std::to_string(findings.namedBy) + ":" + std::to_string(findings.depth) + " ";
      }
      if (spots) {
        ASSERT_EQ(check.spots.size(), static_cast<size_t>(check.names.count())) << jobs;
        for (int32_t slot = 1; slot < check.names.count(); ++slot) {
          if (check.findings[static_cast<size_t>(slot)].namedBy != 0) continue;
          const NameSpot& spot = check.spots[static_cast<size_t>(slot)];
          ASSERT_TRUE(spot.known) << jobs << " jobs, slot " << slot;
          const std::string text = rootBytes.substr(spot.offset, spot.length);
          const std::string name(check.names.at(slot)->name);
          EXPECT_TRUE(equalFolded(text, name) || equalFolded(text + ".mip", name) ||
                      equalFolded(text + ".vxm", name))
              << jobs << " jobs: " << text << " for " << name;
        }
      }
      if (jobs == 1) {
        expected = got;
        expectedListings = files.listingsRead();
        EXPECT_EQ(check.modelsRead, 2);
        continue;
      }
      EXPECT_EQ(got, expected) << jobs << " jobs" << (spots ? ", spots kept" : "");
      EXPECT_EQ(files.listingsRead(), expectedListings) << jobs << " jobs";
    }
  }
}

}  // namespace

namespace {

// Checks of several models side by side come out in the order given, each
// the check a run of its own makes, whatever the checks before it left in
// the shared caches, and whether or not spellings were asked for before.
TEST(ChecksAheadTest, EachCheckIsThatOfARunOfItsOwn) {
  TempDir dir;
  writeMixedTree(dir, 7);
  std::vector<std::string> models;
  for (const char* model : {"root.vxm", "SUB3.VXM", "nowhere.vxm", "root.vxm", "SUB7.VXM"}) {
    models.push_back((dir.path() / model).string());
  }
  std::vector<std::string> alone;
  for (const std::string& model : models) {
    platform::FileSystem files;
    CheckSettings settings;
    settings.wantSpellings = true;
    alone.push_back(allReports(runCheck(files, model, settings)));
  }
  for (const int jobs : {1, 2, 8}) {
    platform::FileSystem files;
    ModelCache cache;
    CheckSettings settings;
    settings.jobs = jobs;
    // Without spellings first: what that left must not stand for a check
    // that asks for them.
    for (const std::string& model : models) runCheck(files, cache, model, settings);
    const int reads = cache.reads();
    settings.wantSpellings = true;
    std::mutex mutex;
    std::multiset<size_t> finished;
    ChecksAhead ahead(files, cache, models, settings, [&](size_t index, Check&) {
      std::lock_guard<std::mutex> lock(mutex);
      finished.insert(index);
      return size_t{0};
    });
    for (size_t i = 0; i < models.size(); ++i) {
      EXPECT_EQ(allReports(ahead.takeNext()), alone[i]) << models[i] << ", " << jobs << " jobs";
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(finished.count(i), 1u) << i;  // finished before it was taken
    }
    EXPECT_EQ(cache.reads(), reads) << jobs;  // no model file read twice
  }
}

// A model whose read fails on one thread (out of memory, say) is no model
// for the threads that waited for it: the next to ask reads it itself.
TEST(ModelCacheTest, ReadThatFailedIsReadAgainByTheNextToAsk) {
  ModelCache cache;
  std::atomic<bool> waiting{false};
  std::shared_ptr<const ModelRead> second;
  std::thread other([&] {
    while (!waiting) std::this_thread::yield();
    second = cache.get("m.vxm", [] { return std::make_shared<const ModelRead>(); });
  });
  EXPECT_THROW(cache.get("m.vxm",
                         [&]() -> std::shared_ptr<const ModelRead> {
                           waiting = true;
                           // The other thread waits for this read meanwhile.
                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                           throw std::bad_alloc();
                         }),
               std::bad_alloc);
  other.join();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(cache.get("m.vxm", [] { return std::shared_ptr<const ModelRead>(); }), second);
}

// A cache that keeps no model (a check of its own) still reads a file once
// for every thread that asks while it is read, and, read or failed, the
// threads that waited take what the read gave; once it is done the next to
// ask reads it again. A model is known by its identity while it is held,
// however many others come and go meanwhile.
TEST(ModelCacheTest, CacheThatKeepsNoModelSharesReadsUnderWayAndHeldModels) {
  for (const bool fails : {false, true}) {
    ModelCache cache(false);
    std::atomic<int> reads{0};
    std::atomic<bool> reading{false};
    std::atomic<bool> release{false};
    const auto read = [&]() -> std::shared_ptr<const ModelRead> {
      if (reads++ == 0) {
        reading = true;
        while (!release) std::this_thread::yield();
        if (fails) throw std::bad_alloc();
      }
      return std::make_shared<const ModelRead>();
    };
    std::shared_ptr<const ModelRead> first;
    std::thread reader([&] {
      try {
        first = cache.get("m.vxm", read);
      } catch (const std::bad_alloc&) {
      }
    });
    while (!reading) std::this_thread::yield();
    std::vector<std::shared_ptr<const ModelRead>> got(4);
    std::vector<std::thread> waiters;
    for (auto& model : got) waiters.emplace_back([&] { model = cache.get("m.vxm", read); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reads, 1) << fails;  // the others wait for the read under way
    release = true;
    reader.join();
    for (std::thread& waiter : waiters) waiter.join();
    // A failed read is read again by those that waited, each of which
    // reads it or waits for another's read.
    if (fails) {
      EXPECT_GE(reads, 2);
    } else {
      EXPECT_EQ(reads, 1);
    }
    for (const auto& model : got) {
      ASSERT_NE(model, nullptr);
      if (!fails) {
        EXPECT_EQ(model, first);
      }
    }
    EXPECT_NE(cache.get("m.vxm", read), got.front());  // read again, the read done
  }

  ModelCache cache(false);
  const auto model = [](uint64_t file) {
    auto read = std::make_shared<ModelRead>();
    read->identified = true;
    read->identity = {7, file};
    return read;
  };
  const std::shared_ptr<const ModelRead> held = cache.remember(model(1));
  std::vector<std::shared_ptr<const ModelRead>> alsoHeld;
  for (uint64_t file = 2; file < 20000; ++file) {
    std::shared_ptr<const ModelRead> passing = cache.remember(model(file));
    if (file % 1000 == 0) alsoHeld.push_back(passing);
  }
  EXPECT_EQ(cache.known({7, 1}), held);
  for (const auto& kept : alsoHeld) EXPECT_EQ(cache.known(kept->identity), kept);
  EXPECT_EQ(cache.known({7, 2}), nullptr);  // no longer held: forgotten
  EXPECT_EQ(cache.known({8, 1}), nullptr);
  // Read again while it is held: the first read stays the one known.
  const std::shared_ptr<const ModelRead> again = cache.remember(model(1));
  EXPECT_EQ(cache.known({7, 1}), held);
}

// Many more checks than the threads may hold at once: each place they are
// left in is used again and again, and the threads sleep and are woken as
// the caller takes them, sometimes slowly.
TEST(ChecksAheadTest, ManyMoreChecksThanTheWindowComeOutInOrder) {
  TempDir dir;
  writeMixedTree(dir, 11);
  const std::vector<std::string> distinct = {"root.vxm", "SUB3.VXM", "nowhere.vxm", "SUB7.VXM",
                                             "sub2.vxm"};
  std::vector<std::string> alone;
  for (const std::string& model : distinct) {
    platform::FileSystem files;
    alone.push_back(allReports(runCheck(files, (dir.path() / model).string(), CheckSettings())));
  }
  std::vector<std::string> models;
  for (size_t i = 0; i < 97; ++i) {
    models.push_back((dir.path() / distinct[(i * 3) % distinct.size()]).string());
  }
  for (const int jobs : {2, 3, 8}) {
    platform::FileSystem files;
    ModelCache cache;
    CheckSettings settings;
    settings.jobs = jobs;
    ChecksAhead ahead(files, cache, models, settings);
    for (size_t i = 0; i < models.size(); ++i) {
      EXPECT_EQ(allReports(ahead.takeNext()), alone[(i * 3) % distinct.size()])
          << "check " << i << ", " << jobs << " jobs";
      if (i % 17 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// A chain of 40 models of 300 textures each, every one of them given: the
// first check holds 12,040 names, the last 301. What the checks ahead hold
// at once stays within the budget, however many threads run them (besides
// the check the caller takes next, which always goes on, and a few names a
// check beyond the budget): side by side they held up to the threads times
// a check, 1.6 GB at -j 16 and 21 GB at -j 1024 over 1,000 such models.
TEST(ChecksAheadTest, WhatTheChecksHoldStaysWithinTheBudget) {
  TempDir dir;
  constexpr int kModels = 40;
  std::vector<std::string> models;
  for (int m = 0; m < kModels; ++m) {
    std::vector<std::string> names;
    for (int t = 0; t < 300; ++t)
      names.push_back("t" + std::to_string(m) + "_" + std::to_string(t) + ".mip");
    if (m + 1 < kModels) names.push_back("m" + std::to_string(m + 1) + ".vxm");
    dir.write("m" + std::to_string(m) + ".vxm", ModelWriter().strings(names).bytes());
    models.push_back((dir.path() / ("m" + std::to_string(m) + ".vxm")).string());
  }
  std::vector<std::string> alone;
  for (const std::string& model : models) {
    platform::FileSystem files;
    alone.push_back(allReports(runCheck(files, model, CheckSettings())));
  }
  const size_t largest = 12040 * ChecksAhead::kBytesPerName;
  constexpr size_t kBudget = 1 << 20;  // a third of the first check
  for (const int jobs : {2, 8, 40}) {
    platform::FileSystem files;
    ModelCache cache;
    CheckSettings settings;
    settings.jobs = jobs;
    ChecksAhead ahead(files, cache, models, settings, nullptr, kBudget);
    for (size_t i = 0; i < models.size(); ++i) {
      EXPECT_EQ(allReports(ahead.takeNext()), alone[i]) << "check " << i << ", " << jobs << " jobs";
      if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const size_t slack = static_cast<size_t>(jobs) * 128 * ChecksAhead::kBytesPerName;
    EXPECT_LE(ahead.mostHeld(), kBudget + largest + slack) << jobs << " jobs";
  }
}

}  // namespace

namespace {

// A list gives back each hint as it was found, in order, whatever the
// lengths of the paths kept end to end; its copies are the one list.
TEST(HintListTest, KeepsEachPathAndTierInOrder) {
  const std::vector<Hint> found = {
      {"a", HintTier::kSimilarName},
      {"textures/a much longer folder name/tex_000016.mip", HintTier::kOtherFolder},
      {"hull.png", HintTier::kOtherExtension},
      {std::string("with\0a zero byte", 17), HintTier::kSimilarName},
      {"b", HintTier::kOtherFolder},
  };
  const HintList list = found;
  ASSERT_EQ(list.size(), found.size());
  size_t i = 0;
  for (const HintList::Item hint : list) {
    EXPECT_EQ(hint.path(), found[i].path) << i;
    EXPECT_EQ(hint.tier, found[i].tier) << i;
    EXPECT_EQ(list[i].path(), found[i].path) << i;
    ++i;
  }
  EXPECT_EQ(i, found.size());
  const HintList copy = list;
  EXPECT_EQ(copy.identity(), list.identity());
  EXPECT_NE(HintList(found).identity(), list.identity());

  const HintList oneTier =
      std::vector<Hint>{{"x.png", HintTier::kOtherFolder}, {"y.tga", HintTier::kOtherFolder}};
  EXPECT_EQ(oneTier[0].tier, HintTier::kOtherFolder);
  EXPECT_EQ(oneTier[1].tier, HintTier::kOtherFolder);
  EXPECT_EQ(oneTier[1].path(), "y.tga");
  EXPECT_FALSE(oneTier[0].searched);
  // Which were found below a searched folder, each.
  const HintList searched = std::vector<Hint>{{"sub/x.mip", HintTier::kOtherFolder, false},
                                              {"lib/x.mip", HintTier::kOtherFolder, true}};
  EXPECT_FALSE(searched[0].searched);
  EXPECT_TRUE(searched[1].searched);

  const HintList none = std::vector<Hint>();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.begin() == none.end());
}

// The lists of one folder point into its names, which stay as long as any
// list does, whatever became of the rest.
TEST(HintListTest, ListsOfOneFolderShareItsNames) {
  auto names = std::make_shared<PackedStrings>();
  for (const char* name : {"hull.mip", "Hull.png", "sail.mip", "x"}) names->add(name);
  HintList hull(names, "Ships/", {0, 1}, HintTier::kOtherExtension);
  const HintList sail(names, "", {3, 2}, HintTier::kSimilarName);
  EXPECT_TRUE(HintList(names, "Ships/", {}, HintTier::kSimilarName).empty());
  names.reset();
  ASSERT_EQ(hull.size(), 2u);
  EXPECT_EQ(hull[0].path(), "Ships/hull.mip");
  EXPECT_EQ(hull[1].folder, "Ships/");
  EXPECT_EQ(hull[1].name, "Hull.png");
  EXPECT_EQ(hull[1].tier, HintTier::kOtherExtension);
  hull = HintList();
  ASSERT_EQ(sail.size(), 2u);
  EXPECT_EQ(sail[0].path(), "x");
  EXPECT_EQ(sail[1].path(), "sail.mip");
  EXPECT_EQ(sail[1].tier, HintTier::kSimilarName);
}

// A name's rare findings are its own: a copy of a check (or of one name's
// findings) takes them whole, and changing either leaves the other as it
// was; a name that has none reads them as empty.
TEST(FileFindingsTest, CopiesHoldTheirOwnRareFindings) {
  ChunkedVector<FileFindings> findings;
  findings.resize(3);
  findings[0].namedBy = 7;
  findings[0].depth = 2;
  findings[0].absence = platform::Absence::kPermissionDenied;
  findings[0].baseline = BaselineState::kKnown;
  findings[1].rare().diskPath = "Textures/Hull.mip";
  findings[1].rare().clashes = {"A.mip", "a.mip"};
  findings[1].rare().damage.note(DamageKind::kCutShort, 40);
  findings[1].rare().identified = true;
  findings[1].rare().identity = {3, 4};
  findings[1].rare().hints = {Hint{"hull.png", HintTier::kOtherExtension}};
  EXPECT_TRUE(findings[0].diskPath().empty());
  EXPECT_TRUE(findings[0].clashes().empty());
  EXPECT_EQ(findings[0].damage().kind, DamageKind::kNone);
  EXPECT_FALSE(findings[0].identified());
  EXPECT_TRUE(findings[0].hints().empty());

  ChunkedVector<FileFindings> copy = findings;
  FileFindings one = findings[1];
  findings[1].rare().diskPath = "Other.mip";
  findings[1].rare().clashes.clear();
  findings[2].rare().diskPath = "Late.mip";
  for (const FileFindings* kept : {&copy[1], &one}) {
    EXPECT_EQ(kept->diskPath(), "Textures/Hull.mip");
    EXPECT_EQ(kept->clashes(), (std::vector<std::string>{"A.mip", "a.mip"}));
    EXPECT_EQ(kept->damage().offset, 40u);
    EXPECT_TRUE(kept->identified());
    EXPECT_EQ(kept->identity(), (platform::FileIdentity{3, 4}));
    EXPECT_EQ(kept->hints().identity(), findings[1].hints().identity());
  }
  EXPECT_TRUE(copy[2].diskPath().empty());
  EXPECT_EQ(copy[0].namedBy, 7);
  EXPECT_EQ(copy[0].depth, 2);
  EXPECT_EQ(copy[0].absence, platform::Absence::kPermissionDenied);
  EXPECT_EQ(copy[0].baseline, BaselineState::kKnown);
  one = copy[0];
  EXPECT_TRUE(one.diskPath().empty());
  EXPECT_EQ(one.namedBy, 7);
  FileFindings moved = std::move(copy[1]);
  EXPECT_EQ(moved.diskPath(), "Textures/Hull.mip");
}

}  // namespace

}  // namespace depcheck
