#include "hints/hint_finder.h"
#include "hints/folder_listing.h"
#include "hints/near_names.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/text_lines.h"
#include "model/model_writer.h"
#include "platform/path_text.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// A check of `modelPath` in which only `missing` (named by the input) was
// examined and found missing.
Check missingFrom(const std::string& modelPath, const std::vector<std::string>& missing) {
  Check check;
  check.input = modelPath;
  check.names.addName(modelPath);
  check.names.at(0)->existence = Existence::kPresent;
  check.findings.emplace_back();
  for (const std::string& name : missing) {
    check.names.addName(name);
    check.names.at(check.names.count() - 1)->existence = Existence::kMissing;
    FileFindings findings;
    findings.namedBy = 0;
    findings.depth = 1;
    check.findings.push_back(findings);
  }
  return check;
}

// The names from `first` on, every `step`-th, up to `end`: what the walk
// hands the look-ahead at once.
std::vector<const std::string*> some(const std::vector<std::string>& names, size_t first = 0,
                                     size_t end = SIZE_MAX, size_t step = 1) {
  std::vector<const std::string*> picked;
  for (size_t i = first; i < std::min(end, names.size()); i += step) picked.push_back(&names[i]);
  return picked;
}

// `names` missing from a check of `model`, with the hints a finder on one
// thread gives them, on a file system of their own.
Check hintedOnOneThread(const std::string& model, const std::vector<std::string>& names) {
  Check check = missingFrom(model, names);
  platform::FileSystem files;
  HintFinder(files, {}).addHints(check);
  return check;
}

// The same with every name looked into ahead, on 8 threads.
Check hintedAhead(const std::string& model, const std::vector<std::string>& names) {
  Check check = missingFrom(model, names);
  platform::FileSystem files;
  HintFinder finder(files, {}, 8);
  finder.lookAhead(model, some(names));
  finder.addHints(check);
  return check;
}

std::vector<std::string> describe(const HintList& hints) {
  std::vector<std::string> lines;
  for (const HintList::Item hint : hints)
    lines.push_back(std::to_string(static_cast<int>(hint.tier)) + " " + hint.path());
  return lines;
}

struct TierCase {
  const char* what;
  std::vector<std::string> files;  // below the model's folder, besides the model
  std::string missing;
  std::vector<std::string> hints;  // "TIER PATH", in order
};

TEST(HintsTest, TiersCheapestFirst) {
  const TierCase cases[] = {
      {"another extension",
       {"hull.png", "hull.mip.bak", "hullx.mip"},
       "hull.mip",
       {"1 hull.png", "1 hull.mip.bak"}},
      {"another extension, the closest first",
       {"hull.tga.old", "hull.srb", "hull.mip.bak", "hull.dds", "hull.m"},
       "hull.mip",
       {"1 hull.m", "1 hull.dds", "1 hull.srb", "1 hull.mip.bak", "1 hull.tga.old"}},
      {"another extension wins over a typo and a move",
       {"sub/hull.mip", "hulk.mip", "hull.tga"},
       "hull.mip",
       {"1 hull.tga"}},
      {"in a folder, spelt as on disk",
       {"Textures/Hull.PNG"},
       "textures\\hull.mip",
       {"1 Textures/Hull.PNG"}},
      {"a typo in a folder, spelt as on disk",
       {"Art/Tex/Hull.mip"},
       "art\\tex\\hul.mip",
       {"3 Art/Tex/Hull.mip"}},
      {"moved", {"Sails/sail.mip"}, "sail.mip", {"2 Sails/sail.mip"}},
      {"moved, the closest folder first",
       {"a/b/c/sail.mip", "x/sail.mip", "a/sail.mip", "a/b/sail.mip"},
       "a\\b\\d\\sail.mip",
       {"2 a/b/sail.mip", "2 a/b/c/sail.mip", "2 a/sail.mip", "2 x/sail.mip"}},
      {"moved, folders as far apart in path order",
       {"q/sail.mip", "b/x/sail.mip", "b/sail.mip", "b-x/sail.mip", "b0/sail.mip", "a/sail.mip"},
       "d\\sail.mip",
       {"2 a/sail.mip", "2 b-x/sail.mip", "2 b/sail.mip", "2 b0/sail.mip", "2 q/sail.mip",
        "2 b/x/sail.mip"}},
      {"a move wins over a typo", {"old/rim.mip", "rin.mip"}, "rim.mip", {"2 old/rim.mip"}},
      {"a typo", {"wheel.mip", "sail.mip"}, "wheeel.mip", {"3 wheel.mip"}},
      {"a swap of neighbours is one edit",
       {"wehel.mip", "whxxx.mip"},
       "wheel.mip",
       {"3 wehel.mip"}},
      {"a tie: both at the smallest distance",
       {"cat1.mip", "cat2.mip", "cut11.mip"},
       "cat.mip",
       {"3 cat1.mip", "3 cat2.mip"}},
      // A numbered series is no typo: a name that differs from the missing
      // one only in its digits is passed over, and a farther one may count.
      {"only the digits differ", {"tex_000016.mip"}, "tex_000006.mip", {}},
      {"only the digits differ, a series", {"wall_02.mip", "wall_03.mip"}, "wall_01.mip", {}},
      {"a digit more or less", {"wall_1.mip", "wall_001.mip"}, "wall_01.mip", {}},
      {"a letter besides", {"wal_01.mip"}, "wall_01.mip", {"3 wal_01.mip"}},
      {"a letter and a digit", {"wal_02.mip"}, "wall_01.mip", {"3 wal_02.mip"}},
      {"a digit where a letter was", {"wall_0l.mip"}, "wall_01.mip", {"3 wall_0l.mip"}},
      {"a digit moved among letters", {"tex1a.mip"}, "texa1.mip", {"3 tex1a.mip"}},
      {"a digit for nothing", {"wall.mip"}, "wall1.mip", {"3 wall.mip"}},
      {"a farther typo behind a series",
       {"wall_02.mip", "wall_03.mip", "wbll_1.mip"},
       "wall_01.mip",
       {"3 wbll_1.mip"}},
      {"only the nearest names",
       {"deck.mip", "deck_old.mip", "dek.mip"},
       "deck2.mip",
       {"3 deck.mip"}},
      // 'abcdef.mip' is ten bytes: three edits at most.
      {"beyond a third of the length", {"awxyzf.mip"}, "abcdef.mip", {}},
      {"a third of the length", {"abcxyz.mip"}, "abcdef.mip", {"3 abcxyz.mip"}},
      {"a name too short for any edit", {"ac"}, "ab", {}},
      {"a folder is no match", {"hull.mip.d/x", "hul.mip/y"}, "hull.mip", {}},
      {"nothing near", {"zzz.srb"}, "hull.mip", {}},
      {"a missing folder", {"x.mip"}, "nowhere\\hull.mip", {}},
      // Capitals sort before small letters, so this folder's folded order is
      // not its listing's: each hint is still spelt as its own file is.
      {"as spelt on disk, another extension",
       {"Zebra.mip", "Hull.png", "apple.tga", "b.mip"},
       "hull.mip",
       {"1 Hull.png"}},
      {"as spelt on disk, a typo",
       {"Zebra.mip", "Hull.png", "apple.tga", "b.mip"},
       "zebr.mip",
       {"3 Zebra.mip"}},
  };
  for (const TierCase& c : cases) {
    TempDir dir;
    for (const std::string& file : c.files) dir.write("art/" + file, "");
    dir.write("art/ship.vxm", "");
    platform::FileSystem files;
    HintFinder finder(files, {});
    const std::string model = (dir.path() / "art" / "ship.vxm").string();
    Check check = missingFrom(model, {c.missing});
    finder.addHints(check);
    EXPECT_EQ(describe(check.findings[1].hints()), c.hints) << c.what;
    EXPECT_TRUE(check.findings[0].hints().empty()) << c.what;
  }
}

// Edits between two names: a byte added, dropped, changed, or two side by
// side swapped, each edit on bytes no other edit touched.
int editsBetween(const std::string& a, const std::string& b) {
  std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Whether two names differ only in their digits: the same once each run of
// digits is one '#'.
bool onlyDigitsDiffer(const std::string& a, const std::string& b) {
  const auto shape = [](const std::string& name) {
    std::string shaped;
    for (const char c : name) {
      const bool digit = c >= '0' && c <= '9';
      if (!digit) {
        shaped += c;
      } else if (shaped.empty() || shaped.back() != '#') {
        shaped += '#';
      }
    }
    return shaped;
  };
  return shape(a) == shape(b);
}

// The names one edit away are every file one edit away but those of the
// name's numbered series, which are never tried: a digit changed, dropped
// from or added to a run of digits, two digits swapped; an edit of a digit
// that changes the name's shape is tried like any other.
TEST(HintsTest, NamesOneEditAwayAreAllButTheNumberedSeries) {
  std::vector<std::string> files;
  for (int i = 0; i < 1000; ++i) {
    std::string digits = std::to_string(10000 + i).substr(1);
    files.push_back("tex_" + digits + ".mip");
  }
  for (const char* near : {"tex_00a7.mip", "tex0007.mip", "tex_0007.mop", "t1ex_0007.mip",
                           "tex_000.7mip", "tex_7_a.mip", "tex__a.mip", "tex_7a.mip", "tex_a.mip",
                           "tex_0007.mip1", "tex_0007.mi", "7tex_0007.mip", "tex_00x07.mip"})
    files.push_back(near);
  std::vector<platform::FolderEntry> listed;
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) listed.push_back(platform::FolderEntry{file, false});
  FolderListing listing;
  sortListing(listed, listing);
  for (const char* leaf : {"tex_0007.mip", "tex_7_a.mip", "tex_a.mip", "tex_00a7.mip", "tex_7a.mip",
                           "tex_0007.mix", "tex0007.mip", "tex_0x07.mip"}) {
    std::vector<uint32_t> found;
    ASSERT_TRUE(oneEditAway(listing, leaf, found)) << leaf;
    std::vector<uint32_t> expected;
    for (uint32_t file = 0; file < listing.count(); ++file) {
      const std::string name(listing.name(file));
      if (editsBetween(leaf, name) == 1 && !onlyDigitsDiffer(leaf, name)) expected.push_back(file);
    }
    EXPECT_EQ(found, expected) << leaf;
    EXPECT_FALSE(expected.empty()) << leaf;
  }
}

// In a big folder of a numbered series and its near relatives, the similar
// names are exactly the files fewest edits away (within a third of the
// name's length) that differ in more than their digits, in byte order:
// against a plain count of the edits.
TEST(HintsTest, SimilarNamesInABigFolderAreTheFewestEditsAway) {
  TempDir dir;
  std::vector<std::string> files;
  uint32_t state = 5;
  const auto next = [&](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int i = 0; i < 900; ++i) {
    std::string name = "t" + std::to_string(1000 + next(3000)) + (next(3) == 0 ? "b" : "") + ".mip";
    if (next(9) == 0) std::swap(name[1], name[2]);
    files.push_back(name);
  }
  for (const std::string& file : files) dir.write("tex/" + file, "");
  std::vector<std::string> missing;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "t" + std::to_string(1000 + next(3000)) + ".mip";
    if (std::find(files.begin(), files.end(), name) == files.end()) missing.push_back(name);
  }
  missing.push_back("t1x2y3.mip");  // two edits from the nearest at best
  missing.push_back("qqqqqq.mip");  // nothing near enough
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::vector<std::string> names;
  for (const std::string& name : missing) names.push_back("tex\\" + name);
  const std::string model = (dir.path() / "m.vxm").string();
  const Check check = hintedOnOneThread(model, names);
  // The same when the walk has them looked into ahead, on several threads.
  Check ahead = missingFrom(model, names);
  platform::FileSystem otherFileSystem;
  HintFinder aheadFinder(otherFileSystem, {}, 8);
  // A few names at a time, as the walk tells them.
  for (size_t first = 0; first < names.size(); first += 3) {
    aheadFinder.lookAhead(model, some(names, first, first + 3));
  }
  aheadFinder.addHints(ahead);
  for (size_t i = 0; i < missing.size(); ++i) {
    EXPECT_EQ(describe(ahead.findings[i + 1].hints()), describe(check.findings[i + 1].hints()))
        << missing[i];
  }
  for (size_t i = 0; i < missing.size(); ++i) {
    int best = typoBound(missing[i].size());
    std::vector<std::string> expected;
    for (const std::string& file : files) {
      if (onlyDigitsDiffer(missing[i], file)) continue;
      const int edits = editsBetween(missing[i], file);
      if (edits > best) continue;
      if (edits < best) expected.clear();
      best = edits;
      expected.push_back("3 tex/" + file);
    }
    EXPECT_EQ(describe(check.findings[i + 1].hints()), expected) << missing[i];
  }
}

// Writes tex/n0.mip to tex/n39.mip into `dir`, and gives the names
// tex\m100.mip up to (not with) tex\m`end`.mip, none of them there and
// many a few edits from a file (not only in their digits).
std::vector<std::string> numberedNames(const TempDir& dir, int end) {
  for (int i = 0; i < 40; ++i) dir.write("tex/n" + std::to_string(i) + ".mip", "");
  std::vector<std::string> names;
  for (int i = 100; i < end; ++i) names.push_back("tex\\m" + std::to_string(i) + ".mip");
  return names;
}

// `missingFrom`, with `present` names that exist before each missing one:
// the missing names spread over a big check.
Check spreadOut(const std::string& modelPath, const std::vector<std::string>& missing,
                int present) {
  Check check = missingFrom(modelPath, {});
  int made = 0;
  for (const std::string& name : missing) {
    for (int i = 0; i < present; ++i) {
      check.names.addName("tex/p" + std::to_string(made++) + ".mip");
      check.names.at(check.names.count() - 1)->existence = Existence::kPresent;
      check.findings.emplace_back();
    }
    check.names.addName(name);
    check.names.at(check.names.count() - 1)->existence = Existence::kMissing;
    check.findings.emplace_back().depth = 1;
  }
  return check;
}

// A check with many missing names among many more takes their hints on
// several threads, whether they were looked into ahead or not: each gets
// what a finder on one thread gives it.
TEST(HintsTest, ManyMissingNamesAreTakenOnSeveralThreads) {
  TempDir dir;
  const std::vector<std::string> names = numberedNames(dir, 2600);
  const std::string model = (dir.path() / "m.vxm").string();
  for (const int present : {0, 15}) {  // 2,501 slots, or 40,001: several shares
    Check one = spreadOut(model, names, present);
    platform::FileSystem files;
    HintFinder(files, {}).addHints(one);
    Check many = spreadOut(model, names, present);
    platform::FileSystem otherFiles;
    HintFinder finder(otherFiles, {}, 8);
    finder.lookAhead(model, some(names, 0, SIZE_MAX, 2));  // every other name
    finder.addHints(many);
    // A second check of the same model finds every name known.
    Check again = spreadOut(model, names, present);
    finder.addHints(again);
    size_t hinted = 0;
    for (int32_t slot = 1; slot < one.names.count(); ++slot) {
      const auto at = static_cast<size_t>(slot);
      const std::string_view name = one.names.at(slot)->name;
      EXPECT_EQ(describe(many.findings[at].hints()), describe(one.findings[at].hints())) << name;
      EXPECT_EQ(describe(again.findings[at].hints()), describe(one.findings[at].hints())) << name;
      if (!one.findings[at].hints().empty()) ++hinted;
    }
    EXPECT_GT(hinted, names.size() / 2) << present;
  }
}

// Names of many folders, a run of names a folder, as a walk finds them: the
// threads that find the listing of a folder being made take names of other
// folders meanwhile, and each name still gets what one thread gives it.
TEST(HintsTest, NamesOfManyFoldersWaitForNoListing) {
  TempDir dir;
  constexpr int kFolders = 12;
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < 300; ++i) {
      dir.write("tex" + std::to_string(f) + "/n" + std::to_string(i) + ".mip", "");
    }
  }
  std::vector<std::string> names;
  for (int f = 0; f < kFolders; ++f) {
    for (int i = 0; i < 120; ++i) {
      // Every third one edit from a file there, the others nowhere near.
      const std::string leaf =
          i % 3 == 0 ? "n" + std::to_string(i) + "x" : "zz" + std::to_string(i);
      names.push_back("tex" + std::to_string(f) + "\\" + leaf + ".mip");
    }
  }
  const std::string model = (dir.path() / "m.vxm").string();
  const Check one = hintedOnOneThread(model, names);
  for (const bool ahead : {true, false}) {
    Check many = missingFrom(model, names);
    platform::FileSystem otherFiles;
    HintFinder finder(otherFiles, {}, 8);
    if (ahead) {
      for (size_t at = 0; at < names.size(); at += 8)
        finder.lookAhead(model, some(names, at, at + 8, 1));
    }
    finder.addHints(many);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(describe(many.findings[i + 1].hints()), describe(one.findings[i + 1].hints()))
          << names[i] << (ahead ? ", looked into ahead" : "");
    }
  }
}

// Threads that look for hints start and end with each finder: ending
// leaves nothing that breaks the next (the 32-bit Windows build crashed
// as such threads ended, at times).
TEST(HintsTest, FindersComeAndGoWithTheirThreads) {
  TempDir dir;
  const std::vector<std::string> names = numberedNames(dir, 700);
  const std::string model = (dir.path() / "m.vxm").string();
  const Check one = hintedOnOneThread(model, names);
  for (int round = 0; round < 20; ++round) {
    Check many = missingFrom(model, names);
    platform::FileSystem files;
    HintFinder finder(files, {}, 8);
    finder.lookAhead(model, some(names, 0, SIZE_MAX, 3));
    finder.addHints(many);
    for (size_t i = 0; i < names.size(); i += 50) {
      EXPECT_EQ(describe(many.findings[i + 1].hints()), describe(one.findings[i + 1].hints()))
          << names[i] << ", round " << round;
    }
  }
}

// Names looked into ahead while the tree is still being listed are found
// in the same tiers: a moved file still wins over a similar name.
TEST(HintsTest, AMoveWinsOverATypoWhileTheTreeIsListed) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 400; ++i) {
    const std::string leaf = "s" + std::to_string(1000 + i) + ".mip";
    dir.write("moved/" + std::to_string(i % 20) + "/" + leaf, "");
    dir.write("s" + std::to_string(1000 + i) + "x.mip", "");  // one edit away
    names.push_back(leaf);
  }
  const Check check = hintedAhead((dir.path() / "m.vxm").string(), names);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(describe(check.findings[i + 1].hints()),
              std::vector<std::string>{"2 moved/" + std::to_string(i % 20) + "/" + names[i]})
        << names[i];
  }
}

// The same while the tree is listed, for names of every kind: moved, one
// edit from a file, and two edits from one, whose search of the whole
// folder waits until tier 2 has found nothing.
TEST(HintsTest, EveryTierAsOneThreadFindsItWhileTheTreeIsListed) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    const std::string number = std::to_string(1000 + i);
    // A folder each, so that the tree takes a while to list.
    dir.write("moved/" + std::to_string(i) + "/a/b/s" + number + ".mip", "");
    names.push_back("s" + number + ".mip");
    dir.write("t" + number + "x.mip", "");
    names.push_back("t" + number + ".mip");
    dir.write("u" + number + "xy.mip", "");
    names.push_back("u" + number + ".mip");
  }
  const std::string model = (dir.path() / "m.vxm").string();
  const Check one = hintedOnOneThread(model, names);
  const Check check = hintedAhead(model, names);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_FALSE(one.findings[i + 1].hints().empty()) << names[i];
    EXPECT_EQ(describe(check.findings[i + 1].hints()), describe(one.findings[i + 1].hints()))
        << names[i];
  }
}

TEST(HintsTest, SearchedFoldersFollowTheModelsOwn) {
  TempDir dir;
  dir.write("art/ship.vxm", "");
  dir.write("art/old/sail.mip", "");
  dir.write("shared/Sails/SAIL.mip", "");
  dir.write("more/sail.mip", "");
  platform::FileSystem files;
  const std::string shared = (dir.path() / "shared").string();
  const std::string more = (dir.path() / "more").string();
  // A folder given twice, or inside another searched one, gives each file once.
  HintFinder finder(files, {shared, more, shared});
  Check check = missingFrom((dir.path() / "art" / "ship.vxm").string(), {"sail.mip", "gone.srb"});
  finder.addHints(check);
  EXPECT_EQ(describe(check.findings[1].hints()),
            (std::vector<std::string>{"2 old/sail.mip", "2 " + shared + "/Sails/SAIL.mip",
                                      "2 " + more + "/sail.mip"}));
  EXPECT_TRUE(check.findings[2].hints().empty());
}

TEST(HintsTest, NothingIsListedWhenNothingIsMissing) {
  TempDir dir;
  dir.write("ship.vxm", "");
  dir.write("a/b.mip", "");
  platform::FileSystem files;
  HintFinder finder(files, {});
  Check check = missingFrom((dir.path() / "ship.vxm").string(), {});
  const int before = files.listingsRead();
  finder.addHints(check);
  EXPECT_EQ(files.listingsRead(), before);
}

// ship.vxm names hull.mip (there as hull.png), sail.mip (moved to
// Sails/) and wheel.vxm, which names rim.mip (there as rin.mip).
class HintsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelWriter ship;
    ship.strings({"hull.mip", "sail.mip", "wheel.vxm"});
    ModelWriter wheel;
    wheel.strings({"rim.mip"});
    dir_.write("ship.vxm", ship.bytes());
    dir_.write("wheel.vxm", wheel.bytes());
    dir_.write("hull.png", "");
    dir_.write("Sails/sail.mip", "");
    dir_.write("rin.mip", "");
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }
  TempDir dir_;
};

TEST_F(HintsRunTest, EveryReportFormShowsThem) {
  const ToolRun tree = run({"--format", "tree", "ship.vxm"});
  EXPECT_EQ(tree.status, 0) << tree.err;
  const std::string sep(1, platform::kSeparator);
  EXPECT_EQ(tree.out,
            "'ship.vxm' exists\n"
            "  'hull.mip' DOES NOT EXIST!\n"
            "    looked for as 'hull.mip' (names resolve from the folder of ship.vxm)\n"
            "    hint (other extension): 'hull.png'\n"
            "  'sail.mip' DOES NOT EXIST!\n"
            "    looked for as 'sail.mip' (names resolve from the folder of ship.vxm)\n"
            "    hint (other folder): 'Sails" +
                sep +
                "sail.mip'\n"
                "  'wheel.vxm' exists\n"
                "    'rim.mip' DOES NOT EXIST!\n"
                "      looked for as 'rim.mip' (names resolve from the folder of ship.vxm)\n"
                "      hint (similar name): 'rin.mip'\n");

  const ToolRun json = run({"--format", "json", "ship.vxm"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json files = nlohmann::json::parse(json.out)["checks"][0]["files"];
  EXPECT_FALSE(files[0].contains("hints"));
  EXPECT_EQ(
      files[1]["hints"],
      nlohmann::json::parse(R"([{"path": "hull.png", "tier": 1, "kind": "other extension"}])"));
  EXPECT_EQ(
      files[2]["hints"],
      nlohmann::json::parse(R"([{"path": "Sails/sail.mip", "tier": 2, "kind": "other folder"}])"));
  EXPECT_EQ(files[4]["hints"][0]["tier"], 3);

  // The text report does not change; -v names the likely files.
  const ToolRun verbose = run({"-v", "-o", "-", "ship.vxm"});
  EXPECT_EQ(verbose.status, 0);
  EXPECT_EQ(verbose.out,
            "File 'ship.vxm' exists\n"
            "File 'hull.mip' DOES NOT EXIST!\n"
            "File 'sail.mip' DOES NOT EXIST!\n"
            "File 'wheel.vxm' exists\n"
            "File 'rim.mip' DOES NOT EXIST!\n");
  EXPECT_EQ(verbose.err,
            "depcheck: hint: 'hull.mip' is missing: looked for as 'hull.mip' (names resolve "
            "from the folder of ship.vxm); found with another extension: 'hull.png'\n"
            "depcheck: hint: 'sail.mip' is missing: looked for as 'sail.mip' (names resolve "
            "from the folder of ship.vxm); found at 'Sails" +
                sep +
                "sail.mip'\n"
                "depcheck: hint: 'rim.mip' is missing: looked for as 'rim.mip' (names resolve "
                "from the folder of ship.vxm); similar name: 'rin.mip'\n"
                "depcheck: ship.vxm: 3 of 5 files missing (report on standard output)\n");

  const ToolRun none = run({"--no-hints", "--format", "tree", "ship.vxm"});
  EXPECT_EQ(none.out.find("hint"), std::string::npos) << none.out;
}

// Names resolve from the folder of the model checked, also those of a
// sub-model in a folder of its own: its hints say where each name was
// looked for, and where the file is, as the disk spells it, with the
// system's separator.
TEST(HintsLookedForTest, ASubModelInASubFolder) {
  TempDir dir;
  dir.write("art/knight.vxm",
            ModelWriter().strings({"props\\chest.vxm", "textures\\hull.mip"}).bytes());
  dir.write("art/Props/chest.vxm", ModelWriter().strings({"textures\\gem_shine.mip"}).bytes());
  dir.write("art/Props/Textures/gem_shine.mip", "");
  dir.write("art/Textures/hull.png", "");
  const auto path = [&](const std::string& text) { return platform::withSystemSeparators(text); };
  const ToolRun verbose = runDepcheckIn(dir.path(), {"-v", "-o", "-", "art/knight.vxm"});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  const std::string hull = "depcheck: hint: 'textures\\hull.mip' is missing: looked for as '" +
                           path("art/textures/hull.mip") + "' (names resolve from the folder of " +
                           path("art/knight.vxm") + "); found with another extension: '" +
                           path("art/Textures/hull.png") + "'\n";
  const std::string gem = "depcheck: hint: 'textures\\gem_shine.mip' is missing: looked for as '" +
                          path("art/textures/gem_shine.mip") +
                          "' (names resolve from the folder of " + path("art/knight.vxm") +
                          "); found at '" + path("art/Props/Textures/gem_shine.mip") + "'\n";
  const std::string caseNote = platform::kCaseCounts
                                   ? "depcheck: note: 1 name found only in another case; -vv "
                                     "lists it\n"
                                   : "";
  EXPECT_EQ(verbose.err, hull + gem + caseNote +
                             "depcheck: art/knight.vxm: 2 of 4 files missing (report on "
                             "standard output)\n");
  const ToolRun tree = runDepcheckIn(dir.path(), {"--format", "tree", "art/knight.vxm"});
  EXPECT_EQ(tree.out,
            "'art/knight.vxm' exists\n"
            "  'props\\chest.vxm' exists\n"
            "    'textures\\gem_shine.mip' DOES NOT EXIST!\n"
            "      looked for as '" +
                path("art/textures/gem_shine.mip") + "' (names resolve from the folder of " +
                path("art/knight.vxm") + ")\n" + "      hint (other folder): '" +
                path("art/Props/Textures/gem_shine.mip") + "'\n" +
                "  'textures\\hull.mip' DOES NOT EXIST!\n"
                "    looked for as '" +
                path("art/textures/hull.mip") + "' (names resolve from the folder of " +
                path("art/knight.vxm") + ")\n" + "    hint (other extension): '" +
                path("art/Textures/hull.png") + "'\n");
  // The JSON report keeps its paths from the model's folder, with '/'.
  const nlohmann::json json = nlohmann::json::parse(
      runDepcheckIn(dir.path(), {"--format", "json", "art/knight.vxm"}).out)["checks"][0];
  EXPECT_EQ(json["files"][2]["hints"][0]["path"], "Textures/hull.png");
  EXPECT_EQ(json["files"][3]["hints"][0]["path"], "Props/Textures/gem_shine.mip");
}

TEST_F(HintsRunTest, SearchedFolders) {
  TempDir elsewhere;
  elsewhere.write("Library/RIM.mip", "");
  const std::string folder = elsewhere.path().string();
  const ToolRun result = run({"--search", folder, "--format", "tree", "ship.vxm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("      hint (other folder): '" +
                            platform::withSystemSeparators(folder + "/Library/RIM.mip") + "'\n"),
            std::string::npos)
      << result.out;
  // The move found wins over the typo.
  EXPECT_EQ(result.out.find("rin.mip"), std::string::npos) << result.out;
  EXPECT_EQ(run({"--search", "", "ship.vxm"}).status, 2);
  // A folder that is not there is a mistake, refused before anything is
  // written, even by a run that looks for no hints.
  struct Row {
    std::vector<std::string> arguments;
    const char* bad;
  };
  const Row rows[] = {
      {{"--search", "nowhere", "--format", "tree", "ship.vxm"}, "nowhere"},
      {{"--search", folder, "--search", "ship.vxm", "ship.vxm"}, "ship.vxm"},
  };
  for (const Row& row : rows) {
    const ToolRun refused = run(row.arguments);
    EXPECT_EQ(refused.status, 2) << row.bad;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              std::string("depcheck: the search folder '") + row.bad + "' is not a folder\n");
    EXPECT_FALSE(dir_.exists("ship.wob"));
  }
}

// The hints of a run are those of a run on each model alone, at any job
// count, and each file is hinted once, by its path from the start
// directory, whichever folder found it.
TEST(HintsPlacesTest, HintsDependOnNothingButTheModelAndItsFolder) {
  TempDir dir;
  const auto model = [&](const std::string& path, std::vector<std::string> names) {
    ModelWriter writer;
    writer.strings(names);
    dir.write(path, writer.bytes());
  };
  model("m.vxm", {"y.mip"});
  model("b/n.vxm", {"x.mip"});
  dir.write("sub/x.mip", "");
  model("a/m.vxm", {"x.mip"});
  dir.write("a/sub/x.mip", "");
#ifndef _WIN32
  // Two folders whose names differ only in case, each with its own files.
  model("Tex/m.vxm", {"a.mip", "q.mip"});
  dir.write("Tex/a.png", "");
  dir.write("Tex/s1/q.mip", "");
  model("tex/n.vxm", {"b.mip", "q.mip"});
  dir.write("tex/b.png", "");
  dir.write("tex/s2/q.mip", "");
#endif
  // A missing input: its other extension, in its own folder, comes first.
  dir.write("c/D.vxm.bak", "");
  dir.write("c/sub/D.vxm", "");
  const std::string here = dir.path().string();
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string hints;  // the hint lines of the tree report, in order
  };
  const Case cases[] = {
      {"searched as the start directory, beside a model there",
       {"-j", "1", "m.vxm", "b/n.vxm", "--search", "."},
       "    hint (other folder): 'a/sub/x.mip'\n"
       "    hint (other folder): 'sub/x.mip'\n"},
      {"one file from a searched folder and from a model's folder",
       {"-j", "8", "b/n.vxm", "a/m.vxm", "--search", "./a"},
       "    hint (other folder): 'a/sub/x.mip'\n"
       "    hint (other folder): 'a/sub/x.mip'\n"},
#ifndef _WIN32  // where case counts, two folders
      {"folders that differ in case",
       {"-j", "8", "Tex/m.vxm", "tex/n.vxm"},
       "    hint (other extension): 'Tex/a.png'\n"
       "    hint (other folder): 'Tex/s1/q.mip'\n"
       "    hint (other extension): 'tex/b.png'\n"
       "    hint (other folder): 'tex/s2/q.mip'\n"},
#endif
      {"a missing input given with its folder",
       {"c/D.vxm"},
       "  hint (other extension): 'c/D.vxm.bak'\n"},
      {"one file under an absolute and a relative name",
       {"a/m.vxm", "--search", here},
       "    hint (other folder): 'a/sub/x.mip'\n"
       "    hint (other folder): '" +
           here + "/sub/x.mip'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--format", "tree", "-o", "-"});
    // Several runs, as threads may take the folders in any order.
    for (int run = 0; run < 3; ++run) {
      const ToolRun result = runDepcheckIn(dir.path(), arguments);
      std::string hints;
      for (const std::string& line : linesOf(result.out)) {
        if (line.find("hint (") != std::string::npos) hints += line + "\n";
      }
      EXPECT_EQ(hints, platform::withSystemSeparators(c.hints))
          << c.name << ", run " << run << ":\n"
          << result.out;
    }
  }
}

}  // namespace

}  // namespace depcheck
