// End-to-end runs of the tool's options.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "platform/path_text.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

// ship.vxm -> hull.mip, wheel.vxm, sail.mip (missing)
// wheel.vxm -> rim.mip, hub.vxm, ship.vxm (a cycle)
// hub.vxm -> bolt.mip (missing, two levels down), Hull.MIP (named before)
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelWriter ship;
    ship.strings({"hull", "wheel", "sail.mip"});
    ship.primitives({textureRecord(ship.offsetOf("hull")), subModelRecord(ship.offsetOf("wheel"))});
    ModelWriter wheel;
    wheel.strings({"rim.mip", "hub.vxm", "ship.vxm"});
    ModelWriter hub;
    hub.strings({"bolt.mip", "Hull.MIP"});
    dir_.write("ship.vxm", ship.bytes());
    dir_.write("wheel.vxm", wheel.bytes());
    dir_.write("hub.vxm", hub.bytes());
    dir_.write("Hull.mip", "");
    dir_.write("rim.mip", "");
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }

  TempDir dir_;
  const std::string report_ =
      "File 'ship.vxm' exists\n"
      "File 'hull.mip' exists\n"
      "File 'wheel.vxm' exists\n"
      "File 'sail.mip' DOES NOT EXIST!\n"
      "File 'rim.mip' exists\n"
      "File 'hub.vxm' exists\n"
      "File 'bolt.mip' DOES NOT EXIST!\n";
};

TEST_F(OptionsTest, Destinations) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;   // expected standard output
    const char* file;  // where the report must be, or null
    bool onlyMissing;
  };
  const std::string missing =
      "File 'sail.mip' DOES NOT EXIST!\n"
      "File 'bolt.mip' DOES NOT EXIST!\n";
  const Case cases[] = {
      {{"ship.vxm"}, "", "ship.wob", false},
      {{"-o", "-", "ship.vxm"}, report_, nullptr, false},
      {{"--output", "out/r.txt", "ship.vxm"}, "", "out/r.txt", false},
      {{"--missing-only", "ship.vxm"}, "", "ship.wob", true},
      {{"--missing-only", "-o-", "ship.vxm"}, missing, nullptr, true},
      {{"--format", "text", "--output=-", "ship.vxm"}, report_, nullptr, false},
      // Options after the model path.
      {{"ship.vxm", "-o", "out.txt"}, "", "out.txt", false},
      {{"ship.vxm", "--output=out/r.txt", "--missing-only"}, "", "out/r.txt", true},
      {{"ship.vxm", "-o", "-", "--format", "text"}, report_, nullptr, false},
      {{"--missing-only", "ship.vxm", "-o-"}, missing, nullptr, true},
      // Repeated: the last destination counts.
      {{"-o", "-", "ship.vxm", "-o", "out.txt"}, "", "out.txt", false},
      {{"--output=out.txt", "--output", "-", "ship.vxm"}, report_, nullptr, false},
      {{"--", "ship.vxm"}, "", "ship.wob", false},
  };
  for (const Case& c : cases) {
    dir_.makeDirectory("out");
    const ToolRun result = run(c.arguments);
    std::string row;
    for (const std::string& argument : c.arguments) row += argument + " ";
    EXPECT_EQ(result.status, 0) << row << ": " << result.err;
    // The summary says where the report went.
    const std::string place = c.file != nullptr ? c.file : "on standard output";
    EXPECT_EQ(result.err, "depcheck: ship.vxm: 2 of 7 files missing (report " + place + ")\n")
        << row;
    EXPECT_EQ(result.out, c.out) << row;
    if (c.file != nullptr) {
      EXPECT_EQ(dir_.read(c.file), c.onlyMissing ? missing : report_) << row;
    }
    if (c.file == nullptr || std::string(c.file) != "ship.wob") {
      EXPECT_FALSE(dir_.exists("ship.wob")) << row;
    }
    for (const char* written : {"ship.wob", "out.txt", "out/r.txt"}) {
      std::filesystem::remove(dir_.file(written));
    }
  }
}

TEST_F(OptionsTest, RefusedOutputs) {
  dir_.makeDirectory("folder");
  const std::vector<std::vector<std::string>> cases = {
      {"-o", "ship.vxm", "ship.vxm"},      {"-o", "SHIP.VXM", "ship.vxm"},
      {"-o", "./ship.vxm", "ship.vxm"},    {"-o", "folder", "ship.vxm"},
      {"-o", "nowhere/r.txt", "ship.vxm"},
  };
  const std::string model = dir_.read("ship.vxm");
  for (const auto& arguments : cases) {
    const ToolRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments[1];
    EXPECT_EQ(result.err.rfind("depcheck: ", 0), 0u) << arguments[1];
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(dir_.read("ship.vxm"), model) << arguments[1];
  }
}

// A model path ending in "wob" is refused only because its default text
// report would overwrite it; a report that goes elsewhere lets it run.
TEST_F(OptionsTest, WobModelRunsWhenTheReportGoesElsewhere) {
  dir_.write("Ship.WOB", "model");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    const char* file;  // where the report must be, or null
  };
  const std::string text = "File 'ship.wob' exists\n";
  const Case cases[] = {
      {{"Ship.WOB"}, 2, "", nullptr},
      {{"--missing-only", "Ship.WOB", "--fail-on-missing"}, 2, "", nullptr},
      {{"Ship.WOB", "-o", "out.txt"}, 0, "", "out.txt"},
      {{"-o", "-", "Ship.WOB"}, 0, text, nullptr},
      {{"Ship.WOB", "--format", "tree"}, 0, "'ship.wob' exists\n", nullptr},
      {{"--format=json", "Ship.WOB", "--output", "ship.wob"}, 2, "", nullptr},
  };
  for (const Case& c : cases) {
    const ToolRun result = run(c.arguments);
    const std::string row = c.arguments.front() + " ... " + c.arguments.back();
    EXPECT_EQ(result.status, c.status) << row << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << row;
    if (c.status == 2) {
      EXPECT_EQ(result.err.rfind("depcheck: the report '", 0), 0u) << row << ": " << result.err;
    }
    if (c.file != nullptr) {
      EXPECT_EQ(dir_.read(c.file), text) << row;
    }
    EXPECT_EQ(dir_.read("Ship.WOB"), "model") << row;
  }
  const ToolRun json = run({"--format", "json", "Ship.WOB"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out)["checks"][0]["files"][0]["exists"], true);
}

TEST_F(OptionsTest, FailOnMissing) {
  EXPECT_EQ(run({"--fail-on-missing", "ship.vxm"}).status, 1);
  EXPECT_EQ(dir_.read("ship.wob"), report_);
  EXPECT_EQ(run({"ship.vxm"}).status, 0);
  dir_.write("sail.mip", "");
  dir_.write("bolt.mip", "");
  EXPECT_EQ(run({"--fail-on-missing", "ship.vxm"}).status, 0);
}

// --no-report checks and writes no report; the rest of the run is as ever.
TEST_F(OptionsTest, NoReportChecksOnly) {
  const std::string summary = "depcheck: ship.vxm: 2 of 7 files missing\n";
  const ToolRun checked = run({"--no-report", "ship.vxm"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, "");
  EXPECT_EQ(checked.err, summary);
  EXPECT_FALSE(dir_.exists("ship.wob"));
  const ToolRun failed = run({"--no-report", "--fail-on-missing", "--no-hints", "ship.vxm"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, summary +
                            "depcheck:   missing 'sail.mip'\n"
                            "depcheck:   missing 'bolt.mip'\n");
  // The baseline and the pack are made; a dry run has standard output to
  // itself.
  EXPECT_EQ(run({"--no-report", "--write-baseline", "base.json", "ship.vxm"}).status, 0);
  EXPECT_NE(dir_.read("base.json").find("\"sail.mip\""), std::string::npos);
  EXPECT_EQ(run({"--no-report", "--baseline", "base.json", "--fail-on-missing", "ship.vxm"}).status,
            0);
  EXPECT_EQ(run({"--no-report", "--pack", "packed", "ship.vxm"}).status, 0);
  EXPECT_TRUE(dir_.exists("packed/pack.json"));
  const ToolRun plan = run({"--no-report", "--pack", "planned", "--dry-run", "ship.vxm"});
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(plan.out.rfind("copy 'ship.vxm' to 'planned/ship.vxm'\n", 0), 0u) << plan.out;
  // A model whose report would overwrite it is checked: there is none.
  dir_.write("copy.wob", dir_.read("ship.vxm"));
  EXPECT_EQ(run({"--no-report", "copy.wob", "hub.vxm"}).status, 0);
  EXPECT_FALSE(dir_.exists("ship.wob"));
  EXPECT_FALSE(dir_.exists("hub.wob"));
  // What shapes a report cannot go with it.
  struct Refused {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Refused refused[] = {
      {{"--no-report", "-o", "r.txt", "ship.vxm"},
       "--no-report cannot be used with -o (no report is written)"},
      {{"-o", "-", "ship.vxm", "--no-report"},
       "--no-report cannot be used with -o (no report is written)"},
      {{"--no-report", "--format", "text", "ship.vxm"},
       "--no-report cannot be used with --format (no report is written)"},
      {{"--format=json", "--no-report", "ship.vxm"},
       "--no-report cannot be used with --format (no report is written)"},
      {{"--no-report", "--missing-only", "ship.vxm"},
       "--no-report cannot be used with --missing-only (no report is written)"},
      {{"--no-report", "--audit", "."},
       "--audit cannot be used with --no-report (its report goes to standard output)"},
  };
  for (const Refused& r : refused) {
    const ToolRun result = run(r.arguments);
    EXPECT_EQ(result.status, 2) << r.error;
    EXPECT_EQ(result.err, "depcheck: " + r.error + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(dir_.exists("r.txt"));
    EXPECT_FALSE(dir_.exists("ship.wob"));
  }
}

// Several models into one document, --missing-only: each check's lines
// follow its input's own line, so that they keep their model; one model's
// report is as it was.
TEST_F(OptionsTest, MissingOnlyDocumentsOfSeveralKeepEachInput) {
  dir_.write("sub/hull.vxm", ModelWriter().strings({"hull.mip"}).bytes());
  dir_.write("sub/hull.mip", "");
  const ToolRun text = run({"--missing-only", "-o", "-", "ship.vxm", "sub/hull.vxm", "hub.vxm"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out,
            "File 'ship.vxm' exists\n"
            "File 'sail.mip' DOES NOT EXIST!\n"
            "File 'bolt.mip' DOES NOT EXIST!\n"
            "File 'sub/hull.vxm' exists\n"
            "File 'hub.vxm' exists\n"
            "File 'bolt.mip' DOES NOT EXIST!\n");
  for (const char* jobs : {"1", "4"}) {
    const ToolRun tree = run(
        {"-j", jobs, "--missing-only", "--format", "tree", "ship.vxm", "sub/hull.vxm", "hub.vxm"});
    EXPECT_EQ(tree.out,
              "'ship.vxm' exists\n"
              "  'wheel.vxm' exists\n"
              "    'hub.vxm' exists\n"
              "      'bolt.mip' DOES NOT EXIST!\n"
              "  'sail.mip' DOES NOT EXIST!\n"
              "'sub/hull.vxm' exists\n"
              "'hub.vxm' exists\n"
              "  'bolt.mip' DOES NOT EXIST!\n")
        << jobs;
  }
  // One model: only the missing files, as before.
  EXPECT_EQ(run({"--missing-only", "-o", "-", "sub/hull.vxm"}).out, "");
  EXPECT_EQ(run({"--missing-only", "-o", "-", "ship.vxm"}).out,
            "File 'sail.mip' DOES NOT EXIST!\n"
            "File 'bolt.mip' DOES NOT EXIST!\n");
}

TEST_F(OptionsTest, TreeShowsWhyEachFileIsNeeded) {
  const ToolRun tree = run({"--format", "tree", "ship.vxm"});
  EXPECT_EQ(tree.status, 0);
  EXPECT_EQ(tree.out,
            "'ship.vxm' exists\n"
            "  'hull.mip' exists\n"
            "  'wheel.vxm' exists\n"
            "    'rim.mip' exists\n"
            "    'hub.vxm' exists\n"
            "      'bolt.mip' DOES NOT EXIST!\n"
            "  'sail.mip' DOES NOT EXIST!\n");
  EXPECT_FALSE(dir_.exists("ship.wob"));
  const ToolRun missing = run({"--format=tree", "--missing-only", "ship.vxm"});
  EXPECT_EQ(missing.out,
            "'ship.vxm' exists\n"
            "  'wheel.vxm' exists\n"
            "    'hub.vxm' exists\n"
            "      'bolt.mip' DOES NOT EXIST!\n"
            "  'sail.mip' DOES NOT EXIST!\n");
  EXPECT_EQ(run({"--format", "tree", "-o", "tree.txt", "ship.vxm"}).out, "");
  EXPECT_EQ(dir_.read("tree.txt"), tree.out);
}

// The JSON document read back agrees line for line with the text report.
TEST_F(OptionsTest, JsonMatchesTheReport) {
  const ToolRun json = run({"--format", "json", "ship.vxm"});
  ASSERT_EQ(json.status, 0);
  const nlohmann::json document = nlohmann::json::parse(json.out)["checks"][0];
  EXPECT_EQ(document["input"], "ship.vxm");
  std::string rebuilt;
  for (const auto& file : document["files"]) {
    rebuilt += "File '" + file["name"].get<std::string>() + "' " +
               (file["exists"].get<bool>() ? "exists\n" : "DOES NOT EXIST!\n");
  }
  EXPECT_EQ(rebuilt, report_);
  EXPECT_EQ(document["missing"], 2);
  const auto& files = document["files"];
  EXPECT_TRUE(files[0]["namedBy"].is_null());
  EXPECT_EQ(files[0]["depth"], 0);
  EXPECT_EQ(files[1]["namedBy"], "ship.vxm");
  EXPECT_EQ(files[1]["foundAs"], "Hull.mip");
  EXPECT_FALSE(files[2].contains("foundAs"));
  EXPECT_EQ(files[6]["namedBy"], "hub.vxm");
  EXPECT_EQ(files[6]["depth"], 3);

  const ToolRun missing = run({"--format", "json", "--missing-only", "ship.vxm"});
  const nlohmann::json filtered = nlohmann::json::parse(missing.out)["checks"][0];
  ASSERT_EQ(filtered["files"].size(), 2u);
  EXPECT_EQ(filtered["files"][1]["name"], "bolt.mip");
}

// The page itself is tested beside its renderer; here, where it goes and
// what the run gives it.
TEST_F(OptionsTest, HtmlGoesToStandardOutputOrAFile) {
  const ToolRun html = run({"--format", "html", "ship.vxm"});
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_EQ(html.out.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_FALSE(dir_.exists("ship.wob"));
  const auto tree = [](const std::string& page) {
    const size_t start = page.find("<h3>Dependency tree</h3>");
    return start == std::string::npos ? "" : page.substr(start, page.find("</section>") - start);
  };
  for (const char* line :
       {"<code>hub.vxm</code> exists", "<code>bolt.mip</code> <em>DOES NOT EXIST!",
        "<code>hull.mip</code> exists, found as <samp>Hull.mip</samp>"}) {
    EXPECT_NE(tree(html.out).find(line), std::string::npos) << line;
  }
  EXPECT_NE(html.out.find("by depcheck "), std::string::npos);

  const ToolRun toFile = run({"ship.vxm", "--format=html", "-o", "page.html", "--fail-on-missing"});
  EXPECT_EQ(toFile.status, 1);
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(tree(dir_.read("page.html")), tree(html.out));

  const ToolRun missing = run({"--format", "html", "--missing-only", "ship.vxm"});
  EXPECT_EQ(tree(missing.out).find("rim.mip"), std::string::npos);
  EXPECT_NE(tree(missing.out).find("bolt.mip"), std::string::npos);
}

TEST_F(OptionsTest, JsonKeepsEveryByteOfAName) {
  dir_.write("odd.vxm",
             ModelWriter().strings({"caf\xE9.mip", "tab\there.mip", "ok\xC3\xA9"}).bytes());
  const ToolRun json = run({"--format", "json", "odd.vxm"});
  const nlohmann::json document = nlohmann::json::parse(json.out)["checks"][0];
  const auto& files = document["files"];
  EXPECT_EQ(files[1]["name"], "caf\xEF\xBF\xBD.mip");
  EXPECT_EQ(files[1]["nameHex"], "636166e92e6d6970");
  EXPECT_EQ(files[2]["name"], "tab\there.mip");
  EXPECT_FALSE(files[2].contains("nameHex"));
  EXPECT_EQ(files[3]["name"], "ok\xC3\xA9");
}

TEST_F(OptionsTest, VerboseNamesDamageAndSpellings) {
  struct Case {
    const char* label;
    std::string model;
    std::string warning;
    std::string summary = "";  // of a model that misses the names it holds
  };
  ModelWriter good;
  good.strings({"hull.mip"});
  const std::string tail = good.bytes();
  const Case cases[] = {
      {"cut short", tail.substr(0, tail.size() - 2), "byte 34: the file is cut short",
       "depcheck: m.vxm: 1 of 2 files missing (report m.wob)\n"},
      {"negative size",
       ModelWriter().strings({"a"}).chunk(kTagHand, "", -8).chunkBytes(100).bytes(),
       "byte 36: negative size -8", "depcheck: m.vxm: 1 of 2 files missing (report m.wob)\n"},
      {"unknown tag", ModelWriter().chunk(0x4A554E4B, "1234").bytes(),
       "byte 12: unknown chunk tag 'JUNK' (0x4A554E4B), skipped"},
      {"unknown type", ModelWriter().primitives({{6, 0, 0}, {999, 1, 2}}).bytes(),
       "byte 40: unknown primitive record type 999, rest of the chunk skipped"},
      {"unknown kind", ModelWriter().primitives({{5, 0, 3, 0}}).bytes(),
       "byte 28: unknown kind 3 of a type-5 primitive record, rest of the chunk skipped"},
      {"records past their chunk",
       ModelWriter().chunk(kTagPrim, wordBytes({0, 8, 1, 2, 3, 4, 5}), 12).bytes(),
       "byte 28: primitive records run past the end of their chunk"},
  };
  for (const Case& c : cases) {
    TempDir tree;
    tree.write("m.vxm", c.model);
    const ToolRun result = runDepcheckIn(tree.path(), {"-v", "m.vxm"});
    EXPECT_EQ(result.status, 0) << c.label;
    EXPECT_EQ(result.err, "depcheck: warning: 'm.vxm': " + c.warning + "\n" + c.summary) << c.label;
    EXPECT_EQ(runDepcheckIn(tree.path(), {"m.vxm"}).err, c.summary) << c.label;
  }
  const ToolRun spelled = run({"-vv", "ship.vxm"});
  EXPECT_EQ(
      spelled.err,
      std::string(platform::kCaseCounts ? "depcheck: note: 'hull.mip' found as 'Hull.mip'\n" : "") +
          "depcheck: ship.vxm: 2 of 7 files missing (report ship.wob)\n");
  EXPECT_EQ(dir_.read("ship.wob"), report_);
}

// -v counts the names found only in another case in one line, -vv (or -v
// twice) lists them, each with its path on disk in the system's spelling;
// the Windows program, whose system finds a file whatever the case of its
// name, notes none. The report is the same.
TEST(VerboseNotesTest, NamesInAnotherCaseCountedOrListed) {
  TempDir dir;
  dir.write("m.vxm", ModelWriter().strings({"Tex\\A.mip", "b.mip", "sub/c.mip", "d.mip"}).bytes());
  dir.write("TEX/a.mip", "");
  dir.write("B.mip", "");
  dir.write("Sub/C.mip", "");
  dir.write("d.mip", "");
  const std::string report =
      "File 'm.vxm' exists\n"
      "File 'tex\\a.mip' exists\n"
      "File 'b.mip' exists\n"
      "File 'sub/c.mip' exists\n"
      "File 'd.mip' exists\n";
  struct Row {
    std::vector<std::string> arguments;
    std::string err;  // where case counts
  };
  const Row rows[] = {
      {{"-v", "m.vxm"}, "depcheck: note: 3 names found only in another case; -vv lists them\n"},
      {{"-vv", "m.vxm"},
       "depcheck: note: 'tex\\a.mip' found as 'TEX/a.mip'\n"
       "depcheck: note: 'b.mip' found as 'B.mip'\n"
       "depcheck: note: 'sub/c.mip' found as 'Sub/C.mip'\n"},
      {{"--verbose", "m.vxm", "--verbose"},
       "depcheck: note: 'tex\\a.mip' found as 'TEX/a.mip'\n"
       "depcheck: note: 'b.mip' found as 'B.mip'\n"
       "depcheck: note: 'sub/c.mip' found as 'Sub/C.mip'\n"},
      {{"m.vxm"}, ""},
  };
  for (const Row& row : rows) {
    const ToolRun result = runDepcheckIn(dir.path(), row.arguments);
    EXPECT_EQ(result.status, 0) << row.arguments[0];
    EXPECT_EQ(result.err, platform::kCaseCounts ? row.err : "") << row.arguments[0];
    EXPECT_EQ(dir.read("m.wob"), report) << row.arguments[0];
  }
  dir.write("m.vxm", ModelWriter().strings({"B.mip"}).bytes());
  EXPECT_EQ(runDepcheckIn(dir.path(), {"-v", "m.vxm"}).err,
            platform::kCaseCounts
                ? "depcheck: note: 1 name found only in another case; -vv lists it\n"
                : "");
}

TEST_F(OptionsTest, HelpVersionAndUsageErrors) {
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: depcheck [OPTION]... MODEL.vxm\n", 0), 0u);
  for (const char* option :
       {"-o, --output FILE", "--format FORMAT", "--missing-only", "--fail-on-missing",
        "-v, --verbose", "-h, --help", "--version", "\n      --  ", "Exit status", "\n  0  ",
        "\n  1  ", "\n  2  ", "unknown option", "bad number of jobs", "'wob'"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(run({"-h"}).out, help.out);
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("depcheck ", 0), 0u);
  const ToolRun unknown = run({"--frobnicate", "ship.vxm"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err.rfind("depcheck: unknown option '--frobnicate'\n", 0), 0u);
  EXPECT_FALSE(dir_.exists("ship.wob"));
}

TEST_F(OptionsTest, ModelPathStartingWithADash) {
  dir_.write("-odd.vxm", dir_.read("ship.vxm"));
  const ToolRun result = run({"--", "-odd.vxm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir_.read("-odd.wob").substr(0, 24), "File '-odd.vxm' exists\nF");
}

std::set<std::string> namesIn(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(directory)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

// Destinations that are not files a report replaces.
TEST_F(OptionsTest, ReportsToDirectoriesAndDevices) {
  dir_.makeDirectory("folder");
  struct Case {
    std::string output;
    int status;
    std::string error;  // the start of standard error
  };
  std::vector<Case> cases = {
      {"folder", 2, "depcheck: cannot create the report 'folder': is a directory\n"},
      {"folder/", 2, "depcheck: cannot create the report 'folder/': is a directory\n"},
      {".", 2, "depcheck: cannot create the report '.': is a directory\n"},
      // A path that ends in a separator names a folder, never a file.
      {"newdir/", 2, "depcheck: cannot create the report 'newdir/': "},
      {"rim.mip/", 2, "depcheck: cannot create the report 'rim.mip/': "},
#ifdef _WIN32
      {"NUL", 0, ""},
#else
      {"/dev/null", 0, ""},
#endif
  };
#ifndef _WIN32
  // A device that refuses the report's bytes: the write fails, not the run.
  if (std::filesystem::exists("/dev/full")) {
    cases.push_back({"/dev/full", 2, "depcheck: cannot write the report '/dev/full': "});
  }
#endif
  const std::set<std::string> before = namesIn(dir_.path());
  for (const Case& c : cases) {
    const ToolRun result = run({"-o", c.output, "ship.vxm"});
    EXPECT_EQ(result.status, c.status) << c.output << ": " << result.err;
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error) << c.output;
    EXPECT_EQ(namesIn(dir_.path()), before) << c.output;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder"))) << c.output;
    EXPECT_EQ(dir_.read("rim.mip"), "") << c.output;
  }
#ifndef _WIN32
  struct stat info;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // A link to a pipe, here the one that captures the run's output.
  if (std::filesystem::exists("/dev/stdout")) {
    EXPECT_EQ(run({"-o", "/dev/stdout", "ship.vxm"}).out, report_);
  }
#endif
}

// A run that fails after its report was begun leaves the old report as it
// was and no file of its own.
TEST_F(OptionsTest, FailedRunLeavesTheOldReport) {
  std::filesystem::create_hard_link(dir_.file("ship.vxm"), dir_.file("alias"));
  dir_.write("old.txt", "the old report\n");
  const std::set<std::string> before = namesIn(dir_.path());
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      // The input under another name.
      {{"-o", "alias", "ship.vxm"},
       "depcheck: the report 'alias' would overwrite the model 'ship.vxm'\n"},
      // A model found during the walk.
      {{"-o", "hub.vxm", "ship.vxm"},
       "depcheck: the report 'hub.vxm' would overwrite the model 'hub.vxm'\n"},
      {{"-o", "HUB.VXM", "ship.vxm"},
       "depcheck: the report 'HUB.VXM' would overwrite the model 'hub.vxm'\n"},
      // The same with several models checked side by side.
      {{"-o", "hub.vxm", "-j", "4", "ship.vxm", "ship.vxm"},
       "depcheck: the report 'hub.vxm' would overwrite the model 'hub.vxm'\n"},
  };
  const std::string ship = dir_.read("ship.vxm");
  const std::string hub = dir_.read("hub.vxm");
  for (const Case& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[1];
    EXPECT_EQ(result.err, c.error) << c.arguments[1];
    EXPECT_EQ(namesIn(dir_.path()), before) << c.arguments[1];
    EXPECT_EQ(dir_.read("ship.vxm"), ship) << c.arguments[1];
    EXPECT_EQ(dir_.read("hub.vxm"), hub) << c.arguments[1];
    EXPECT_EQ(dir_.read("old.txt"), "the old report\n") << c.arguments[1];
  }
  EXPECT_EQ(run({"-o", "old.txt", "ship.vxm"}).status, 0);
  EXPECT_EQ(dir_.read("old.txt"), report_);
  EXPECT_EQ(namesIn(dir_.path()), before);
}

// A baseline is never written over a model the check read, nor over a
// report of the same run, however its path is spelt.
TEST_F(OptionsTest, BaselineNeverReplacesAModelOrTheReport) {
  std::filesystem::create_hard_link(dir_.file("ship.vxm"), dir_.file("alias"));
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--write-baseline", "./ship.vxm", "ship.vxm"},
       "depcheck: the baseline './ship.vxm' would overwrite the model 'ship.vxm'\n"},
      {{"--write-baseline", "alias", "ship.vxm"},
       "depcheck: the baseline 'alias' would overwrite the model 'ship.vxm'\n"},
      {{"--write-baseline", "HUB.vxm", "ship.vxm"},
       "depcheck: the baseline 'HUB.vxm' would overwrite the model 'hub.vxm'\n"},
      {{"--write-baseline", "hub.vxm", "-j", "4", "ship.vxm", "wheel.vxm"},
       "depcheck: the baseline 'hub.vxm' would overwrite the model 'hub.vxm'\n"},
      {{"--write-baseline", "ship.wob", "ship.vxm"},
       "depcheck: the baseline 'ship.wob' would overwrite the report 'ship.wob'\n"},
      {{"--write-baseline", "./ship.wob", "wheel.vxm", "ship.vxm"},
       "depcheck: the baseline './ship.wob' would overwrite the report 'ship.wob'\n"},
      {{"--write-baseline", "r.json", "--format", "json", "-o", "r.json", "ship.vxm"},
       "depcheck: the baseline 'r.json' would overwrite the report 'r.json'\n"},
      {{"--write-baseline", "r.json", "--format", "json", "-o", "./r.json", "ship.vxm"},
       "depcheck: the baseline 'r.json' would overwrite the report './r.json'\n"},
  };
  const std::string ship = dir_.read("ship.vxm");
  const std::string hub = dir_.read("hub.vxm");
  for (const Case& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << c.arguments[1];
    EXPECT_EQ(result.err, c.error) << c.arguments[1];
    EXPECT_EQ(dir_.read("ship.vxm"), ship) << c.arguments[1];
    EXPECT_EQ(dir_.read("hub.vxm"), hub) << c.arguments[1];
    // The report stays the report: a baseline says where its input is from.
    if (dir_.exists("r.json")) {
      EXPECT_EQ(dir_.read("r.json").find("inputFrom"), std::string::npos) << c.arguments[1];
    }
  }
  const ToolRun toOutput = run({"--write-baseline", "-", "ship.vxm"});
  EXPECT_EQ(toOutput.status, 2);
  EXPECT_EQ(toOutput.err, "depcheck: --write-baseline needs a file, not standard output\n");
  EXPECT_FALSE(dir_.exists("-"));
  EXPECT_EQ(run({"--write-baseline", "base.json", "ship.vxm"}).status, 0);
  EXPECT_NE(dir_.read("base.json").find("\"depcheckReport\""), std::string::npos);
}

#ifndef _WIN32
// A link planted at the report's path is replaced by the report; the file it
// points to keeps its bytes.
TEST_F(OptionsTest, LinkAtTheReportPathIsReplaced) {
  dir_.write("precious", "precious bytes");
  std::filesystem::create_symlink("precious", dir_.file("ship.wob"));
  std::filesystem::create_symlink("ship.vxm", dir_.file("model-link"));
  const std::string model = dir_.read("ship.vxm");
  for (const char* output : {"ship.wob", "model-link"}) {
    const ToolRun result = run({"-o", output, "ship.vxm"});
    EXPECT_EQ(result.status, 0) << output << ": " << result.err;
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.file(output))) << output;
    EXPECT_EQ(dir_.read(output), report_) << output;
  }
  EXPECT_EQ(dir_.read("precious"), "precious bytes");
  EXPECT_EQ(dir_.read("ship.vxm"), model);
}
#endif

}  // namespace

namespace {

// Two ships that share a hull texture and a wheel model, in two folders.
class ManyModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelWriter ship;
    ship.strings({"hull", "..\\shared\\wheel", "sail.mip"});
    ship.primitives(
        {textureRecord(ship.offsetOf("hull")), subModelRecord(ship.offsetOf("..\\shared\\wheel"))});
    ModelWriter wheel;
    wheel.strings({"rim.mip", "hull.mip"});
    dir_.write("a/ship.vxm", ship.bytes());
    dir_.write("b/ship.vxm", ship.bytes());
    dir_.write("shared/wheel.vxm", wheel.bytes());
    dir_.write("a/Hull.mip", "");
    dir_.write("b/rim.mip", "");
  }
  ToolRun run(const std::vector<std::string>& arguments) {
    return runDepcheckIn(dir_.path(), arguments);
  }
  // The report a run of its own writes for `model`.
  std::string alone(const std::string& model, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    arguments.push_back(model);
    return run(arguments).out;
  }
  TempDir dir_;
};

// Each model is checked as a run of its own would check it: its names seen
// from its own folder, its text report next to it.
TEST_F(ManyModelsTest, EachReportIsThatOfARunOfItsOwn) {
  const std::string a = alone("a/ship.vxm", {"-o", "-"});
  const std::string b = alone("b/ship.vxm", {"-o", "-"});
  EXPECT_NE(a, b);
  const ToolRun both = run({"a/ship.vxm", "b/ship.vxm", "a/ship.vxm"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(dir_.read("a/ship.wob"), a);
  EXPECT_EQ(dir_.read("b/ship.wob"), b);
  // One document, in the order given, the model listed twice twice.
  EXPECT_EQ(run({"-o", "-", "a/ship.vxm", "b/ship.vxm", "a/ship.vxm"}).out, a + b + a);
  EXPECT_EQ(run({"--format", "tree", "a/ship.vxm", "b/ship.vxm"}).out,
            alone("a/ship.vxm", {"--format", "tree"}) + alone("b/ship.vxm", {"--format", "tree"}));
  for (const char* jobs : {"1", "4"}) {
    EXPECT_EQ(run({"-j", jobs, "-o", "-", "b/ship.vxm", "a/ship.vxm"}).out, b + a) << jobs;
  }
}

// One shape for any number of models: the checks of the one-model
// documents, in the order given, and a summary of them all.
TEST_F(ManyModelsTest, JsonIsOneDocumentOfEveryCheck) {
  const ToolRun json = run({"--format", "json", "a/ship.vxm", "b/ship.vxm"});
  ASSERT_EQ(json.status, 0);
  const nlohmann::json document = nlohmann::json::parse(json.out);
  EXPECT_EQ(document["depcheckReport"], 2);
  const nlohmann::json& list = document["checks"];
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 2u);
  const nlohmann::json a = nlohmann::json::parse(alone("a/ship.vxm", {"--format", "json"}));
  const nlohmann::json b = nlohmann::json::parse(alone("b/ship.vxm", {"--format", "json"}));
  EXPECT_EQ(list[0], a["checks"][0]);
  EXPECT_EQ(list[1], b["checks"][0]);
  EXPECT_EQ(a.size(), 3u);  // the version, the checks and the summary
  ASSERT_EQ(a["checks"].size(), 1u);
  for (const char* count : {"files", "missing", "damaged"}) {
    EXPECT_EQ(document["summary"][count],
              a["summary"][count].get<int>() + b["summary"][count].get<int>())
        << count;
  }
  EXPECT_EQ(document["summary"]["models"], 2);
  EXPECT_EQ(a["summary"]["models"], 1);
}

// The threads that list the trees for the hints of two checks are made and
// joined again at the end of every run: a thread lost track of ended some of
// these runs in an abort, one in eight or so on the Windows build.
TEST_F(ManyModelsTest, EveryRunEndsWithItsThreadsJoined) {
  for (int run = 0; run < 24; ++run) {
    const ToolRun json = this->run({"--format", "json", "a/ship.vxm", "b/ship.vxm"});
    ASSERT_EQ(json.status, 0) << "run " << run << ": " << json.err;
  }
}

TEST_F(ManyModelsTest, ModelsFromAFileAndExitStatuses) {
  // Lines of nothing but blanks are skipped as empty ones are, the last one
  // too, without its line feed.
  dir_.write("list.txt", "a/ship.vxm\r\n\n  \n\t\r\n\r\nb/ship.vxm\n \t \r\n      ");
  const ToolRun listed = run({"--models-from", "list.txt", "-o", "-"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, alone("a/ship.vxm", {"-o", "-"}) + alone("b/ship.vxm", {"-o", "-"}));
  EXPECT_EQ(run({"--models-from", "list.txt", "--fail-on-missing"}).status, 1);
  // Any other line is a path as it stands, its blanks too.
  dir_.write("blanks.txt", " a/ship.vxm\n");
  EXPECT_EQ(run({"--models-from", "blanks.txt", "-o", "-"}).out,
            "File ' a/ship.vxm' DOES NOT EXIST!\n");
  // A bad path among good ones is named; the others are still checked.
  std::filesystem::remove(dir_.file("b/ship.wob"));
  const ToolRun bad = run({"ab", "b/ship.vxm", "x.wob"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "depcheck: 'ab' is too short for a model path\n"
            "depcheck: the report 'x.wob' would overwrite the model\n"
            "depcheck: b/ship.vxm: 3 of 4 files missing (report b/ship.wob)\n");
  EXPECT_TRUE(dir_.exists("b/ship.wob"));
  const ToolRun unreadable = run({"--models-from", "nowhere.txt"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err.rfind("depcheck: cannot read the model list 'nowhere.txt': ", 0), 0u);
}

// A list written by an editor that starts it with a byte order mark names
// its first model as any other; a line with a NUL byte names no file at all
// and is refused, naming the line, before anything is checked.
TEST_F(ManyModelsTest, ModelListsWithAMarkOrANulByte) {
  const std::string both = alone("a/ship.vxm", {"-o", "-"}) + alone("b/ship.vxm", {"-o", "-"});
  const std::string summary =
      "depcheck: a/ship.vxm: 2 of 4 files missing\n"
      "depcheck: b/ship.vxm: 3 of 4 files missing\n"
      "depcheck: 5 of 8 files missing in 2 of 2 models (report on standard output)\n";
  struct Case {
    std::string list;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "a/ship.vxm\r\nb/ship.vxm\r\n",
       0, both, summary},
      {"\xEF\xBB\xBF\n"
       "a/ship.vxm\nb/ship.vxm",
       0, both, summary},
      {std::string("a/ship.vxm\n\nb/ship.vxm\0.wob\n", 28), 2, "",
       "depcheck: the model list 'list.txt' has a NUL byte in line 3\n"},
      {std::string("\0", 1), 2, "",
       "depcheck: the model list 'list.txt' has a NUL byte in line 1\n"},
  };
  for (const Case& c : cases) {
    dir_.write("list.txt", c.list);
    const ToolRun result = run({"--models-from", "list.txt", "-o", "-"});
    EXPECT_EQ(result.status, c.status) << c.list;
    EXPECT_EQ(result.out, c.out) << c.list;
    EXPECT_EQ(result.err, c.err) << c.list;
  }
}

// A model whose report cannot be made is named and skipped: the models
// after it still get their own reports, however many run side by side.
TEST_F(ManyModelsTest, AReportThatCannotBeMadeSkipsItsModelOnly) {
  const std::string a = alone("a/ship.vxm", {"-o", "-"});
  const std::string b = alone("b/ship.vxm", {"-o", "-"});
  dir_.makeDirectory("b/ship.wob");
  for (const char* jobs : {"1", "4"}) {
    std::filesystem::remove(dir_.file("a/ship.wob"));
    const ToolRun result = run({"-j", jobs, "b/ship.vxm", "a/ship.vxm", "b/ship.vxm"});
    EXPECT_EQ(result.status, 2) << jobs;
    EXPECT_EQ(result.err.rfind("depcheck: cannot create the report 'b/ship.wob': ", 0), 0u)
        << jobs << ": " << result.err;
    EXPECT_EQ(dir_.read("a/ship.wob"), a) << jobs;
  }
  std::filesystem::remove(dir_.file("b/ship.wob"));
  EXPECT_EQ(run({"-j", "4", "b/ship.vxm", "a/ship.vxm"}).status, 0);
  EXPECT_EQ(dir_.read("b/ship.wob"), b);
}

TEST(JobsOptionTest, BadValuesAreUsageErrors) {
  TempDir dir;
  for (const char* value : {"0", "-2", "many", ""}) {
    const ToolRun result = runDepcheckIn(dir.path(), {"-j", value, "ship.vxm"});
    EXPECT_EQ(result.status, 2) << value;
    EXPECT_EQ(result.err.rfind("depcheck: ", 0), 0u) << value;
    EXPECT_FALSE(dir.exists("ship.wob")) << value;
  }
}

}  // namespace

#ifndef _WIN32
namespace {

// --verbose says why a file that is there cannot be used, and names the
// files a name matches when folders differ only in case.
TEST(VerboseReasonsTest, ClashesAndFilesThatCannotBeUsed) {
  TempDir dir;
  dir.write("m.vxm", ModelWriter().strings({"tex\\a.mip", "maps.mip", "gone.mip"}).bytes());
  dir.write("Tex/a.mip", "");
  dir.write("tex/a.mip", "");
  dir.makeDirectory("maps.mip");
  const ToolRun result = runDepcheckIn(dir.path(), {"-v", "m.vxm"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "depcheck: note: 'tex\\a.mip' matches 2 files whose names differ only in case: "
            "'tex/a.mip', 'Tex/a.mip'; the first is used\n"
            "depcheck: note: 'maps.mip' is missing: not a regular file\n"
            "depcheck: m.vxm: 2 of 4 files missing (report m.wob)\n");
  const nlohmann::json json = nlohmann::json::parse(
      runDepcheckIn(dir.path(), {"--format", "json", "m.vxm"}).out)["checks"][0];
  EXPECT_EQ(json["files"][1]["clashes"], nlohmann::json({"tex/a.mip", "Tex/a.mip"}));
  EXPECT_EQ(json["files"][2]["reason"], "not a regular file");
  EXPECT_EQ(json["files"][3]["reason"], "not found");
}

}  // namespace
#endif

}  // namespace depcheck
