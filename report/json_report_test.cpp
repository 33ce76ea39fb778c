#include "report/json_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "platform/path_text.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

TEST(JsonReportTest, MissingFilesSayWhyAndClashesAreListed) {
  Check check;
  check.input = "ship.vxm";
  for (const char* name : {"ship.vxm", "gone.mip", "maps.mip", "tex/a.mip"}) {
    check.names.addName(name);
    check.findings.emplace_back();
  }
  check.names.at(0)->existence = Existence::kPresent;
  check.names.at(1)->existence = Existence::kMissing;
  check.findings[1].absence = platform::Absence::kNotFound;
  check.names.at(2)->existence = Existence::kMissing;
  check.findings[2].absence = platform::Absence::kNotRegularFile;
  check.names.at(3)->existence = Existence::kPresent;
  check.findings[3].rare().clashes = {"Tex/a.mip", "tex/a.mip"};
  check.names.addName("caf\xe9.mip");
  check.findings.emplace_back();
  check.names.at(4)->existence = Existence::kPresent;
  check.findings[4].rare().clashes = {"Caf\xe9.mip", "caf\xe9.MIP", "cafe.mip"};
  ReportOutput out;
  renderJsonReport(check, ReportOptions(), out);
  const nlohmann::json document = nlohmann::json::parse(out.text())["checks"][0];
  const auto& files = document["files"];
  EXPECT_FALSE(files[0].contains("reason"));
  EXPECT_EQ(files[1]["reason"], "not found");
  EXPECT_EQ(files[2]["reason"], "not a regular file");
  EXPECT_EQ(files[3]["clashes"], nlohmann::json({"Tex/a.mip", "tex/a.mip"}));
  EXPECT_FALSE(files[3].contains("clashesHex"));
  // Every byte of a spelling survives: the list's sibling has the ones that
  // are not UTF-8 in hex.
  EXPECT_EQ(files[4]["clashes"], nlohmann::json({"Caf\ufffd.mip", "caf\ufffd.MIP", "cafe.mip"}));
  EXPECT_EQ(files[4]["clashesHex"],
            nlohmann::json::parse(R"(["436166e92e6d6970", "636166e92e4d4950", null])"));
  EXPECT_EQ(document["missing"], 2);
}

// A big check's files are written a piece at a time on several threads: the
// document is the one written on one, wherever the pieces fall, also when
// the first file listed is in a later piece or none is.
TEST(JsonReportTest, ParallelPiecesAreTheOneThreadDocument) {
  Check check;
  check.input = "art/root.vxm";
  const int files = 70001;
  for (int i = 0; i < files; ++i) {
    check.names.addName(i == 0 ? std::string("root.vxm")
                               : "tex\\t" + std::to_string(i) + (i % 997 == 0 ? "\xe9" : ""));
    check.findings.emplace_back();
    FileFindings& findings = check.findings[static_cast<size_t>(i)];
    findings.namedBy = i == 0 ? -1 : 0;
    findings.depth = i == 0 ? 0 : 1;
    // Nothing missing in the first pieces.
    const bool missing = i > 20000 && i % 11 == 0;
    check.names.at(i)->existence = missing ? Existence::kMissing : Existence::kPresent;
    if (missing) findings.absence = platform::Absence::kNotFound;
    if (missing && i % 3 == 0)
      findings.rare().hints = {Hint{"tex/t.png", HintTier::kOtherExtension}};
  }
  for (const bool missingOnly : {false, true}) {
    std::string one;
    for (const int jobs : {1, 2, 3, 8}) {
      ReportOptions options;
      options.missingOnly = missingOnly;
      options.jobs = jobs;
      ReportOutput out;
      renderJsonReport(check, options, out);
      if (jobs == 1) {
        one = out.text();
        const nlohmann::json document = nlohmann::json::parse(one);
        EXPECT_EQ(document["checks"][0]["files"].size(), missingOnly ? 4545u : 70001u);
        EXPECT_EQ(document["summary"]["files"], files);
        EXPECT_EQ(document["summary"]["missing"], 4545);
      } else {
        EXPECT_TRUE(out.text() == one) << jobs << " jobs" << (missingOnly ? ", missing only" : "");
      }
    }
  }
  // Nothing listed: an empty list, as on one thread.
  for (int i = 0; i < files; ++i) check.names.at(i)->existence = Existence::kPresent;
  ReportOptions options;
  options.missingOnly = true;
  options.jobs = 4;
  ReportOutput out;
  renderJsonReport(check, options, out);
  EXPECT_NE(out.text().find("\"files\": [],"), std::string::npos);
}

// Where each file is, from the start directory: the input's folder joined
// with the name (spelt as on disk where only another spelling found it),
// '..' taken as text; the model that named it the same way. The summary
// counts every file, also under --missing-only.
TEST(JsonReportTest, PathsAndSummary) {
  Check check;
  check.input = "art/ships/Ship.vxm";
  for (const char* name :
       {"art/ships/ship.vxm", "textures\\hull.mip", "..\\shared\\gun.vxm", "sail.mip", "nut.mip"}) {
    check.names.addName(name);
    check.findings.emplace_back();
  }
  for (int32_t slot : {0, 1, 2}) check.names.at(slot)->existence = Existence::kPresent;
  check.names.at(3)->existence = Existence::kMissing;
  check.names.at(4)->existence = Existence::kMissing;
  check.findings[1].rare().diskPath = "Textures/Hull.mip";
  for (int32_t slot : {1, 2, 3}) {
    check.findings[static_cast<size_t>(slot)].namedBy = 0;
    check.findings[static_cast<size_t>(slot)].depth = 1;
  }
  check.findings[4].namedBy = 2;
  check.findings[4].depth = 2;
  check.findings[2].rare().damage.note(DamageKind::kCutShort, 40);
  ReportOptions options;
  options.missingOnly = true;
  ReportOutput out;
  renderJsonReport(check, options, out);
  const nlohmann::json document = nlohmann::json::parse(out.text());
  EXPECT_EQ(document["depcheckReport"], 2);
  EXPECT_EQ(document["summary"],
            nlohmann::json::parse(R"({"models": 1, "files": 5, "missing": 2, "damaged": 1})"));
  const nlohmann::json& files = document["checks"][0]["files"];
  ASSERT_EQ(files.size(), 2u);
  const std::string sep(1, platform::kSeparator);
  EXPECT_EQ(files[0]["path"], "art" + sep + "ships" + sep + "sail.mip");
  EXPECT_EQ(files[0]["namedByPath"], "art" + sep + "ships" + sep + "Ship.vxm");
  EXPECT_EQ(files[1]["path"], "art" + sep + "ships" + sep + "nut.mip");
  EXPECT_EQ(files[1]["namedByPath"], "art" + sep + "shared" + sep + "gun.vxm");

  ReportOutput all;
  renderJsonReport(check, ReportOptions(), all);
  const nlohmann::json every = nlohmann::json::parse(all.text())["checks"][0]["files"];
  EXPECT_EQ(every[0]["path"], "art" + sep + "ships" + sep + "Ship.vxm");
  EXPECT_TRUE(every[0]["namedByPath"].is_null());
  EXPECT_EQ(every[1]["path"], "art" + sep + "ships" + sep + "Textures" + sep + "Hull.mip");
  EXPECT_EQ(every[2]["damage"], "the file is cut short");
  EXPECT_EQ(every[2]["damageOffset"], 40);
  EXPECT_FALSE(every[1].contains("damage"));
}

// Written by the tool on a tree on disk: every `path` and `namedByPath`
// opens, from the directory the tool ran in, as the file it names (a model
// in a folder of its own, textures spelt in another case), for one model
// and for several in one document.
TEST(JsonReportTest, PathsOpenTheFilesOnDisk) {
  TempDir dir;
  dir.write("art/Ship.vxm",
            ModelWriter().strings({"textures\\hull.mip", "parts\\wheel.vxm", "sail.mip"}).bytes());
  dir.write("art/Textures/Hull.mip", "hull");
  dir.write("art/parts/wheel.vxm", ModelWriter().strings({"TEXTURES/RIM.MIP"}).bytes());
  dir.write("art/textures/rim.mip", "rim");
  dir.write("other/boat.vxm", ModelWriter().strings({"Deck.mip"}).bytes());
  dir.write("other/deck.mip", "deck");
  const auto opens = [&](const nlohmann::json& path, const std::string& bytes) {
    return path.is_string() && readFile(dir.path() / path.get<std::string>()) == bytes;
  };
  const std::string ship = readFile(dir.path() / "art" / "Ship.vxm");
  const std::string wheel = readFile(dir.path() / "art" / "parts" / "wheel.vxm");
  for (const std::vector<std::string>& models :
       {std::vector<std::string>{"art/Ship.vxm"},
        std::vector<std::string>{"art/Ship.vxm", "other/boat.vxm"}}) {
    std::vector<std::string> arguments = {"--format", "json"};
    arguments.insert(arguments.end(), models.begin(), models.end());
    const ToolRun run = runDepcheckIn(dir.path(), arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json document = nlohmann::json::parse(run.out);
    ASSERT_EQ(document["checks"].size(), models.size());
    EXPECT_EQ(document["summary"]["models"], models.size());
    const nlohmann::json& files = document["checks"][0]["files"];
    ASSERT_EQ(files.size(), 5u);
    EXPECT_TRUE(opens(files[0]["path"], ship));
    EXPECT_TRUE(files[0]["namedByPath"].is_null());
    EXPECT_TRUE(opens(files[1]["path"], "hull"));
    EXPECT_TRUE(opens(files[1]["namedByPath"], ship));
    EXPECT_TRUE(opens(files[2]["path"], wheel));
    EXPECT_TRUE(opens(files[4]["path"], "rim"));
    EXPECT_TRUE(opens(files[4]["namedByPath"], wheel));
    // A missing file: where it was looked for, beside the model.
    EXPECT_EQ(files[3]["exists"], false);
    EXPECT_EQ(dir.path() / files[3]["path"].get<std::string>(), dir.path() / "art" / "sail.mip");
    EXPECT_TRUE(opens(files[3]["namedByPath"], ship));
    if (models.size() == 2) {
      const nlohmann::json& boat = document["checks"][1]["files"];
      EXPECT_TRUE(opens(boat[1]["path"], "deck"));
      EXPECT_TRUE(opens(boat[1]["namedByPath"], readFile(dir.path() / "other" / "boat.vxm")));
      EXPECT_EQ(document["summary"]["files"], 7);
      EXPECT_EQ(document["summary"]["missing"], 1);
    }
  }
}

}  // namespace

}  // namespace depcheck
