#include "report/sarif_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "model/model_writer.h"
#include "report/github_report.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace {

TEST(SarifReportTest, UrisOfPaths) {
  EXPECT_EQ(uriOfPath("art/ship.vxm"), "art/ship.vxm");
  EXPECT_EQ(uriOfPath("art/caf\xC3\xA9 50%.vxm"), "art/caf%C3%A9%2050%25.vxm");
#ifdef _WIN32
  EXPECT_EQ(uriOfPath("C:\\x y\\a.mip"), "file:///C:/x%20y/a.mip");
  EXPECT_EQ(uriOfPath("art\\ship.vxm"), "art/ship.vxm");
#else
  // A ':' in a relative path is no scheme.
  EXPECT_EQ(uriOfPath("a:b/#?.mip"), "a%3Ab/%23%3F.mip");
#endif
  EXPECT_EQ(uriOfPath("../shared/x.mip"), "../shared/x.mip");
  EXPECT_EQ(uriOfPath("/tmp/a b.vxm"), "file:///tmp/a%20b.vxm");
  EXPECT_EQ(uriOfPath("//server/share/x.mip"), "file://server/share/x.mip");
}

// A tree whose models name files in several ways: a bare name given its
// extension by a record, a name with 0xFF bytes, a sub-model in a folder.
void writeTree(const TempDir& dir, const std::string& at) {
  ModelWriter ship;
  ship.chunk(kTagHand, std::string(10, 'x')).strings({"Hull", "parts\\wheel.vxm", "sa\xFFil.mip"});
  ship.primitives({textureRecord(ship.offsetOf("Hull"))});
  dir.write(at + "art/ship.vxm", ship.bytes());
  dir.write(at + "art/parts/wheel.vxm", ModelWriter().strings({"rim.mip", "Bolt.MIP"}).bytes());
  dir.write(at + "art/rim.mip", "rim");
  std::string cut = ModelWriter().strings({"a.mip", "b.mip"}).bytes();
  dir.write(at + "art/cut.vxm", cut.substr(0, cut.size() - 5));
}

struct Result {
  std::string rule;
  std::string uri;
  int64_t offset = -1;
  int64_t length = -1;
  std::string fingerprint;
  std::string state;  // baselineState, or ""
  std::string message;
};

std::vector<Result> resultsOf(const std::string& log) {
  const nlohmann::json document = nlohmann::json::parse(log);
  EXPECT_EQ(document["version"], "2.1.0");
  EXPECT_EQ(document["runs"].size(), 1u);
  std::vector<Result> results;
  for (const nlohmann::json& result : document["runs"][0]["results"]) {
    Result read;
    read.rule = result["ruleId"];
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    read.uri = location["artifactLocation"]["uri"];
    read.offset = location["region"]["byteOffset"];
    read.length = location["region"]["byteLength"];
    read.fingerprint = result["partialFingerprints"]["depcheck/v1"];
    read.state = result.value("baselineState", "");
    read.message = result["message"]["text"];
    results.push_back(read);
  }
  return results;
}

// Each missing file's result points at the name's text in the bytes of the
// model that names it (the test reads them there), a damaged model's at its
// first damaged byte; for a check, several models and an audit, on one
// thread and on many.
TEST(SarifReportTest, RegionsAreTheNamesInTheModelsBytes) {
  TempDir dir;
  writeTree(dir, "");
  const std::vector<std::vector<std::string>> runs = {
      {"art/ship.vxm"}, {"art/ship.vxm", "art/cut.vxm"}, {"--audit", "art"}};
  for (const std::vector<std::string>& models : runs) {
    for (const char* jobs : {"1", "8"}) {
      std::vector<std::string> arguments = {"--format", "sarif", "-j", jobs};
      arguments.insert(arguments.end(), models.begin(), models.end());
      const ToolRun run = runDepcheckIn(dir.path(), arguments);
      ASSERT_EQ(run.status, 0) << run.err;
      std::map<std::string, int> missing;
      for (const Result& result : resultsOf(run.out)) {
        const std::string bytes = readFile(dir.path() / result.uri);
        ASSERT_FALSE(bytes.empty()) << result.uri;
        if (result.rule == "damaged-model") {
          EXPECT_EQ(result.uri, "art/cut.vxm");
          EXPECT_EQ(result.offset, static_cast<int64_t>(bytes.size()));  // cut short: its end
          continue;
        }
        ASSERT_EQ(result.rule, "missing-file");
        ASSERT_LE(result.offset + result.length, static_cast<int64_t>(bytes.size()));
        std::string text =
            bytes.substr(static_cast<size_t>(result.offset), static_cast<size_t>(result.length));
        EXPECT_EQ(bytes[static_cast<size_t>(result.offset + result.length)], '\0');
        ++missing[result.uri + " " + foldedCopy(text)];
      }
      std::map<std::string, int> wanted = {{"art/ship.vxm hull", 1},
                                           {"art/ship.vxm sa\xFFil.mip", 1},
                                           {"art/parts/wheel.vxm bolt.mip", 1}};
      // The name read before the cut.
      if (models.back() != "art/ship.vxm") wanted["art/cut.vxm a.mip"] = 1;
      EXPECT_EQ(missing, wanted) << models.back() << " -j " << jobs;
    }
  }
}

// Two checkouts of one tree, at other absolute paths, and the check run
// from other directories: every result keeps its fingerprint.
TEST(SarifReportTest, FingerprintsStayAcrossCheckouts) {
  TempDir one;
  TempDir other;
  writeTree(one, "checkout/");
  writeTree(other, "deeper/place/");
  const auto fingerprints = [](const ToolRun& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> all;
    for (const Result& result : resultsOf(run.out)) all.push_back(result.rule + result.fingerprint);
    return all;
  };
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--audit"}}) {
    const auto model = [&](const std::filesystem::path& root) {
      std::vector<std::string> arguments = {"--format", "sarif"};
      arguments.insert(arguments.end(), form.begin(), form.end());
      arguments.push_back((root / (form.empty() ? "art/ship.vxm" : "art")).string());
      return arguments;
    };
    const std::vector<std::string> first =
        fingerprints(runDepcheckIn(one.path(), model(one.path() / "checkout")));
    // An audit has the cut model too: its name and its damage.
    ASSERT_EQ(first.size(), form.empty() ? 3u : 5u);
    EXPECT_EQ(fingerprints(runDepcheckIn(other.path(), model(other.path() / "deeper/place"))),
              first);
    EXPECT_EQ(fingerprints(runDepcheckIn(one.path() / "checkout", model("."))), first);
  }
}

// Against a baseline: the files it knows are unchanged, the others new, and
// a file it had missing that is there now is absent, with the fingerprint
// the run that missed it gave it; for a check and for an audit.
TEST(SarifReportTest, BaselineStates) {
  for (const bool audit : {false, true}) {
    TempDir dir;
    writeTree(dir, "");
    const std::vector<std::string> what = audit ? std::vector<std::string>{"--audit", "art"}
                                                : std::vector<std::string>{"art/ship.vxm"};
    std::vector<std::string> sarif = {"--format", "sarif"};
    sarif.insert(sarif.end(), what.begin(), what.end());
    const ToolRun before = runDepcheckIn(dir.path(), sarif);
    ASSERT_EQ(before.status, 0) << before.err;
    std::vector<std::string> baseline = what;
    if (audit) {
      baseline.insert(baseline.end(), {"--format", "json", "-o", "base.json"});
    } else {
      baseline.insert(baseline.begin(), {"--write-baseline", "base.json"});
    }
    ASSERT_EQ(runDepcheckIn(dir.path(), baseline).status, 0);
    // bolt.mip is there now; nut.mip is missing, and new.
    dir.write("art/Bolt.mip", "bolt");
    dir.write("art/parts/wheel.vxm",
              ModelWriter().strings({"rim.mip", "Bolt.MIP", "nut.mip"}).bytes());
    sarif.insert(sarif.end(), {"--baseline", "base.json"});
    const ToolRun run = runDepcheckIn(dir.path(), sarif);
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::string> states;  // by fingerprint
    int fresh = 0;
    for (const Result& result : resultsOf(run.out)) {
      if (result.rule != "missing-file") continue;
      states[result.fingerprint] = result.state;
      if (result.state == "new") {
        ++fresh;
        EXPECT_EQ(result.message.rfind("'nut.mip' is missing", 0), 0u) << result.message;
      }
    }
    EXPECT_EQ(fresh, 1) << audit;
    int missingBefore = 0;
    for (const Result& was : resultsOf(before.out)) {
      if (was.rule != "missing-file") continue;
      ++missingBefore;
      const bool bolt = was.message.rfind("'bolt.mip'", 0) == 0;
      EXPECT_EQ(states[was.fingerprint], bolt ? "absent" : "unchanged") << was.message;
    }
    EXPECT_EQ(states.size(), static_cast<size_t>(missingBefore + 1));
  }
}

// A workflow command's properties and message stay one command on one line
// whatever a name holds.
TEST(GithubReportTest, CommandsAreEscaped) {
  std::string out;
  appendGithubCommand(out, GithubLevel::kError, "a:b,c%d\r\n.vxm", "missing file",
                      "50% done\r\nnext: x, y \x01 caf\xE9");
  EXPECT_EQ(out,
            "::error file=a%3Ab%2Cc%25d%0D%0A.vxm,title=missing file::"
            "50%25 done%0D%0Anext: x, y \\x01 caf\\xe9\n");
  out.clear();
  appendGithubCommand(out, GithubLevel::kNotice, "", "t:1,2", "m");
  EXPECT_EQ(out, "::notice title=t%3A1%2C2::m\n");
}

#ifndef _WIN32
// On disk: a model whose own name a workflow command must escape, naming a
// file with a line feed in its name (no Windows disk holds such a name).
TEST(GithubReportTest, HostileNamesOnDisk) {
  TempDir dir;
  dir.write("art/a:b,50%.vxm", ModelWriter().strings({"nl\nx.mip"}).bytes());
  const ToolRun run = runDepcheckIn(dir.path(), {"--format", "github", "art/a:b,50%.vxm"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "::error file=art/a%3Ab%2C50%25.vxm,title=missing file::'nl\\x0ax.mip' is missing "
            "(not found): looked for at 'art/nl\\x0ax.mip'\n"
            "::notice title=depcheck::1 model checked: 2 files, 1 missing, 0 damaged\n");
}
#endif

}  // namespace

}  // namespace depcheck
