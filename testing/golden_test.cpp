// The golden outputs: each case writes its trees into a fresh temporary
// folder, runs the built tool there and compares what the run gave (exit
// status, standard output and error, the files it wrote) with
// testing/golden/<case>.* byte for byte. testing/golden/README.md says how
// to regenerate them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/model_writer.h"
#include "testing/golden.h"
#include "testing/golden_trees.h"
#include "testing/run_tool.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace fs = std::filesystem;

namespace {

// Closes the failure message of both a changed golden and a golden without a case.
const char kRegenerate[] =
    "If the change is deliberate, regenerate every golden with scripts/update-goldens\n"
    "(or DEPCHECK_UPDATE_GOLDENS=1 ctest --test-dir BUILD -R GoldenOutput), look at\n"
    "`git diff testing/golden` and commit it.";

// Something done in the temporary folder before the run that is recorded.
struct Before {
  enum Kind { kRun, kWrite, kRemove, kCopy };
  Kind kind = kRun;
  std::vector<std::string> arguments;  // kRun: the tool's
  std::string path;                    // kWrite, kRemove, kCopy: the file
  std::string bytes;                   // kWrite: its bytes; kCopy: the file copied
};

// These four helpers fill Before by position, so the order of its fields must stay kind,
// arguments, path, bytes.
Before runFirst(std::vector<std::string> arguments) {
  return {Before::kRun, std::move(arguments), "", ""};
}
Before writeFirst(std::string path, std::string bytes) {
  return {Before::kWrite, {}, std::move(path), std::move(bytes)};
}
Before removeFirst(std::string path) { return {Before::kRemove, {}, std::move(path), ""}; }
// The source goes into `bytes` and the target into `path`, the reverse of the parameters' order;
// perform reads them back that way.
Before copyFirst(std::string from, std::string to) {
  return {Before::kCopy, {}, std::move(to), std::move(from)};
}

// The tables in allCases fill this by position, and fields left off the end take their defaults. A
// case that sets a late field must spell out the ones before it, which is why many rows carry `{},
// ".", ""` ahead of their Windows reason. A new field belongs at the end, or those rows would
// shift.
struct GoldenCase {
  std::string name;  // the goldens are testing/golden/<name>.*
  std::vector<std::string> trees;
  std::vector<std::string> arguments;
  std::vector<Before> before = {};
  std::string folder = ".";  // where the tool runs, below the temporary folder
  // Files written below this folder (a pack's copies) are listed with their
  // size; every other file written (the pack's manifest too) is a golden of
  // its own.
  std::string copiesIn = "";
  // Why the Windows build gives other bytes, when it does.
  const char* notOnWindows = nullptr;
};

// For gtest's messages.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

// Reports name a file found under another spelling by its path on disk,
// which the Windows build spells with '\'.
const char kBackslashPaths[] =
    "the Windows build writes the spellings found on disk with '\\' (Textures\\Hull.mip)";
// The forms for people show where a missing file was looked for, and its
// hints, as paths with the system's separator.
const char kLookedForPaths[] =
    "the Windows build writes where files were looked for, and their hints, with '\\' "
    "(ship\\gun.vxm)";

// Paths for use from the current directory (--format paths, the audit's
// "path" of each unreferenced file, the roots of --affected-by) have the
// system's separator.
const char kSystemSeparator[] =
    "paths for use from the current directory have the system's separator, '\\' on Windows";

// The forms of single findings (SARIF, workflow commands, JUnit) name in
// their messages the files and models with the system's separator.
const char kFindingPaths[] =
    "the Windows build names the files in the findings' messages with '\\' "
    "(damaged\\root.vxm)";

// The JSON reports say where each file is with the system's separator.
const char kSystemPaths[] =
    "the Windows build writes the paths of the JSON reports with '\\' (ship\\Ship.vxm)";

// Gives the twelve report forms of one model, named after the tree, as in
// "ship-tree-missing-only". `foundAs` says whether the reports name a file found under another
// spelling; it picks the Windows reason of the html and verbose cases, while the other rows have a
// fixed reason or none.
std::vector<GoldenCase> reportForms(const std::string& tree, const std::string& model,
                                    bool foundAs) {
  // Every tree has a missing file with hints.
  const char* paths = foundAs ? kBackslashPaths : kLookedForPaths;
  return {
      {tree + "-text", {tree}, {model}},
      {tree + "-text-missing-only", {tree}, {"--missing-only", model}},
      {tree + "-tree", {tree}, {"--format", "tree", model}, {}, ".", "", kLookedForPaths},
      {tree + "-tree-missing-only",
       {tree},
       {"--format", "tree", "--missing-only", model},
       {},
       ".",
       "",
       kLookedForPaths},
      {tree + "-json", {tree}, {"--format", "json", model}, {}, ".", "", kSystemPaths},
      {tree + "-json-missing-only",
       {tree},
       {"--format=json", "--missing-only", model},
       {},
       ".",
       "",
       kSystemPaths},
      {tree + "-html", {tree}, {"--format", "html", model}, {}, ".", "", paths},
      {tree + "-html-missing-only",
       {tree},
       {"--format", "html", "--missing-only", "-o", "report.html", model},
       {},
       ".",
       "",
       kLookedForPaths},
      {tree + "-verbose", {tree}, {"-v", "-o", "-", model}, {}, ".", "", paths},
      {tree + "-sarif", {tree}, {"--format", "sarif", model}, {}, ".", "", kFindingPaths},
      {tree + "-github", {tree}, {"--format", "github", model}, {}, ".", "", kFindingPaths},
      {tree + "-junit", {tree}, {"--format", "junit", model}, {}, ".", "", kFindingPaths},
  };
}

// Builds the whole table, group by group. A case's name is also the start of its goldens' file
// names, so renaming a case means regenerating, and a name must hold no '.', since the tests cut
// file names at the first one.
std::vector<GoldenCase> allCases() {
  std::vector<GoldenCase> cases;
  // Each group arrives as a list of its own, so a group can go through a helper such as
  // reportForms or withPaths before it joins the table.
  const auto add = [&cases](std::vector<GoldenCase> more) {
    cases.insert(cases.end(), more.begin(), more.end());
  };
  add(reportForms("ship", "ship/Ship.vxm", true));
  add(reportForms("hostile", "hostile/hostile.vxm", true));
  add(reportForms("damaged", "damaged/root.vxm", false));
  add(reportForms("clash", "clash/clash.vxm", true));

  // Shared by the many cases that run on the ship tree alone. Each case writes its own fresh copy
  // of the tree, so what one run writes or removes is not seen by the next.
  const std::vector<std::string> ship = {"ship"};
  const Before gunElsewhere =
      writeFirst("ship/parts/gun.vxm", ModelWriter().strings({"bolt.mip"}).bytes());
  // Files such as ship/sail.png and the gun model under ship/parts are written just for the rows
  // that list them. The same command without them, as in ship-tree, records the result for the
  // bare tree, so the two goldens show what the extra files change.
  add({
      {"ship-in-its-folder", ship, {"Ship.vxm", "-o", "-"}, {}, "ship"},
      {"ship-fail-on-missing",
       ship,
       {"--fail-on-missing", "--format", "tree", "ship/Ship.vxm"},
       {},
       ".",
       "",
       kLookedForPaths},
      {"ship-hints",
       ship,
       {"-v", "--format", "tree", "ship/Ship.vxm"},
       {writeFirst("ship/sail.png", "image"), gunElsewhere},
       ".",
       "",
       kBackslashPaths},
      {"ship-hints-json",
       ship,
       {"--format", "json", "--missing-only", "ship/Ship.vxm"},
       {writeFirst("ship/sail.png", "image"), gunElsewhere},
       ".",
       "",
       kSystemPaths},
      {"ship-search",
       ship,
       {"--format", "tree", "--search", "moved", "--search", "ship", "ship/Ship.vxm"},
       {writeFirst("moved/Sails/sail.mip", "texture")},
       ".",
       "",
       kLookedForPaths},
      {"ship-no-hints", ship, {"--no-hints", "--format", "tree", "ship/Ship.vxm"}},
      {"ship-very-verbose",
       ship,
       {"-vv", "--format", "tree", "ship/Ship.vxm"},
       {writeFirst("ship/sail.png", "image"), gunElsewhere},
       ".",
       "",
       kBackslashPaths},
      {"missing-model", ship, {"nothere.vxm"}},
      // The summary on standard error: with the first missing files named,
      // with no report, quiet; an input that is a folder.
      {"ship-fail-on-missing-text",
       ship,
       {"--fail-on-missing", "ship/Ship.vxm"},
       {},
       ".",
       "",
       kLookedForPaths},
      {"ship-no-report", ship, {"--no-report", "--fail-on-missing", "--no-hints", "ship/Ship.vxm"}},
      {"ship-quiet", ship, {"-q", "-v", "-q", "--fail-on-missing", "ship/Ship.vxm"}},
      {"folder-input", ship, {"ship"}},
      {"hostile-odd-input",
       {"hostile"},
       {"--format", "json", "-v", "hostile/odd 'name',%s:\x01.vxm"}},
  });

  // Several models in one run: each to its own report, and all to one.
  std::vector<std::string> damagedEach = {"-v", "-o", "damaged.txt"};
  // One argument for each entry of kDamagedModels, in its order. Adding or reordering a model
  // there changes the command line and with it the goldens of damaged-each-verbose.
  for (const std::string& model : kDamagedModels) damagedEach.push_back("damaged/" + model);
  add({
      {"many-own-reports", ship, {"ship/Ship.vxm", "ship/Turret.vxm", "ship/wheel.vxm"}},
      {"many-one-text",
       {"ship", "damaged"},
       {"-o", "all.txt", "ship/Ship.vxm", "damaged/root.vxm", "ship/hub.vxm"}},
      {"many-tree",
       ship,
       {"--format", "tree", "ship/Ship.vxm", "ship/wheel.vxm"},
       {},
       ".",
       "",
       kLookedForPaths},
      {"many-text-missing-only",
       {"ship", "damaged"},
       {"--missing-only", "-o", "all.txt", "ship/Ship.vxm", "damaged/root.vxm", "ship/hub.vxm"}},
      {"many-tree-missing-only",
       ship,
       {"--missing-only", "--format", "tree", "ship/Ship.vxm", "ship/hub.vxm", "ship/Turret.vxm"},
       {},
       ".",
       "",
       kLookedForPaths},
      {"many-json",
       {"ship", "damaged"},
       {"--format", "json", "--missing-only", "ship/Ship.vxm", "damaged/cut-at-576.vxm"},
       {},
       ".",
       "",
       kSystemPaths},
      {"many-html",
       ship,
       {"--format", "html", "ship/Ship.vxm", "ship/Turret.vxm"},
       {},
       ".",
       "",
       kBackslashPaths},
      {"many-models-from",
       ship,
       {"--models-from", "list.txt", "--format", "tree", "ship/hub.vxm"},
       {writeFirst("list.txt", "ship/Ship.vxm\n\nship/Turret.vxm\n")},
       ".",
       "",
       kLookedForPaths},
      {"many-one-unusable", ship, {"ship/Ship.vxm", "xx", "ship/old.wob", "ship/hub.vxm"}},
      {"many-sarif",
       {"ship", "damaged"},
       {"--format", "sarif", "-o", "all.sarif", "ship/Ship.vxm", "damaged/cut-at-576.vxm"},
       {},
       ".",
       "",
       kBackslashPaths},
      {"many-github",
       {"ship", "damaged"},
       {"--format", "github", "--fail-on-missing", "ship/Ship.vxm", "damaged/root.vxm"},
       {},
       ".",
       "",
       kBackslashPaths},
      {"many-junit",
       {"ship", "damaged"},
       {"--format", "junit", "ship/Ship.vxm", "ship/hub.vxm", "damaged/root.vxm"},
       {},
       ".",
       "",
       kBackslashPaths},
      {"damaged-each-verbose", {"damaged"}, damagedEach, {}, ".", "", kLookedForPaths},
  });

  // Audits.
  const std::vector<std::string> art = {"art"};
  // In the two baseline rows the steps must keep their order. The first audit writes base.json
  // while art/sail.mip has not been written and art/bolt.mip is still there; only then is the one
  // added and the other removed. Changing the tree first would put the change into the baseline
  // itself, and the recorded run would have nothing to compare.
  add({
      {"audit-text", art, {"--audit", "art"}},
      {"audit-json", art, {"--audit", "art", "--format", "json"}, {}, ".", "", kSystemSeparator},
      {"audit-html", art, {"--audit", "art", "--format", "html"}},
      {"audit-keep",
       art,
       {"--audit", "art", "--keep", "ui/**", "--keep", "old/*", "--fail-on-unreferenced", "-o",
        "audit.txt"}},
      {"audit-keep-from",
       art,
       {"--audit", "art", "--keep-from", "keep.txt", "--fail-on-missing", "--format", "json"},
       {writeFirst("keep.txt", "# loaded by the game itself\nui/**\n\n**/*.srb\n")},
       ".",
       "",
       kSystemSeparator},
      {"audit-baseline",
       art,
       {"--audit", "art", "--baseline", "base.json", "--fail-on-missing"},
       {runFirst({"--audit", "art", "--format", "json", "-o", "base.json"}),
        writeFirst("art/sail.mip", "texture"), removeFirst("art/bolt.mip")}},
      {"audit-hostile", {"hostile"}, {"--audit", "hostile"}},
      {"audit-hostile-json", {"hostile"}, {"--audit", "hostile", "--format", "json"}},
      {"audit-hostile-html", {"hostile"}, {"--audit", "hostile", "--format", "html"}},
      {"audit-clash", {"clash"}, {"--audit", "clash", "-v"}},
      {"audit-sarif", art, {"--audit", "art", "--format", "sarif"}, {}, ".", "", kBackslashPaths},
      {"audit-github", art, {"--audit", "art", "--format", "github"}, {}, ".", "", kBackslashPaths},
      {"audit-junit", art, {"--audit", "art", "--format", "junit"}, {}, ".", "", kBackslashPaths},
      {"audit-baseline-sarif",
       art,
       {"--audit", "art", "--baseline", "base.json", "--format", "sarif"},
       {runFirst({"--audit", "art", "--format", "json", "-o", "base.json"}),
        writeFirst("art/sail.mip", "texture"), removeFirst("art/bolt.mip")},
       ".",
       "",
       kBackslashPaths},
      {"audit-hostile-sarif", {"hostile"}, {"--audit", "hostile", "--format", "sarif"}},
      {"audit-hostile-github", {"hostile"}, {"--audit", "hostile", "--format", "github"}},
      {"audit-hostile-junit", {"hostile"}, {"--audit", "hostile", "--format", "junit"}},
  });

  // A project's audit: entries, the files a change touched, lists of paths,
  // the files hints offer.
  const std::vector<std::string> project = {"project"};
  // Flags and values in pairs: one run is asked about four files at once. One of them is a model
  // and three are textures.
  const std::vector<std::string> change = {
      "--affected-by", "project/textures/shared.mip", "--affected-by", "project/bat.vxm",
      "--affected-by", "project/textures/gone.mip",   "--affected-by", "project/ui/icon.mip"};
  // Takes its list by value and appends to that copy, so the options of a row stay in front and
  // the four files follow them. `change` is captured by reference, so the lambda must not outlive
  // this function.
  const auto withChange = [&change](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), change.begin(), change.end());
    return arguments;
  };
  // Their paths from the current directory differ on Windows.
  const auto withPaths = [](std::vector<GoldenCase> cases) {
    // Overwrites the reason of every case in the list. Rows wrapped in withPaths can therefore
    // stop after their arguments or steps, and a reason written in such a row would be lost.
    for (GoldenCase& golden : cases) golden.notOnWindows = kSystemSeparator;
    return cases;
  };
  // These rows stay outside withPaths and carry no reason, so their output is expected to be the
  // same on Windows and is compared there too.
  add({
      {"audit-project", project, {"--audit", "project"}},
      {"audit-project-html", project, {"--audit", "project", "--format", "html"}},
      {"audit-entries",
       project,
       {"--audit", "project", "--entry", "castle.vxm", "--entry", "CAVE.VXM"}},
      {"audit-entry-matches-nothing",
       project,
       {"--audit", "project", "--entry", "castle.vxm", "--entry", "levels/*.vxm"}},
  });
  // List files such as levels.txt are written by a step before the run. They are in the first
  // snapshot already, so they do not count as written by the tool. levels.txt mixes a comment, a
  // blank line, a plain name and a pattern to record how each kind of line is read.
  add(withPaths({
      {"audit-project-json", project, {"--audit", "project", "--format", "json"}},
      {"audit-entries-from",
       project,
       {"--audit", "project", "--entries-from", "levels.txt", "--format", "json"},
       {writeFirst("levels.txt", "# the levels the game loads\ncastle.vxm\n\n*v?.vxm\n")}},
      {"audit-affected", project, withChange({"--audit", "project"})},
      {"audit-affected-json", project, withChange({"--audit", "project", "--format", "json"})},
      {"audit-affected-html", project, withChange({"--audit", "project", "--format", "html"})},
      {"audit-affected-from",
       project,
       {"--audit", "project", "--affected-from", "changed.txt", "--fail-on-missing"},
       {writeFirst("changed.txt", "project/textures/gone.mip\nproject/knight.vxm\n")}},
      {"audit-affected-entries",
       project,
       {"--audit", "project", "--entry", "castle.vxm", "--affected-by",
        "project/textures/stone.mip", "--fail-on-missing"}},
      // Only the roots that reach the file count: the stale model misses nothing.
      {"audit-affected-gates",
       project,
       {"--audit", "project", "--affected-by", "project/textures/knight_v1.mip",
        "--fail-on-missing"}},
      {"audit-paths", project, {"--audit", "project", "--format", "paths"}},
      {"audit-paths-null",
       project,
       {"--audit", "project", "--entry", "*.vxm", "--format", "paths", "-0"}},
      {"check-paths", ship, {"--format", "paths", "ship/Ship.vxm", "ship/Turret.vxm"}},
      {"check-paths-null", ship, {"--format=paths", "--null", "ship/Ship.vxm"}},
  }));

  // Packs.
  add({
      {"pack", ship, {"--pack", "packed", "--root", ".", "ship/Ship.vxm"}, {}, ".", "packed"},
      {"pack-dry-run", ship, {"--pack", "packed", "--dry-run", "ship/Ship.vxm"}},
      {"pack-several-fail-on-missing",
       {"ship", "damaged"},
       {"--pack", "packed", "--fail-on-missing", "ship/Ship.vxm", "damaged/root.vxm"},
       {},
       ".",
       "packed",
       kLookedForPaths},
      {"pack-hostile", {"hostile"}, {"--pack", "packed", "hostile/hostile.vxm"}, {}, ".", "packed"},
      {"pack-hostile-dry-run",
       {"hostile"},
       {"--pack", "packed", "--dry-run", "hostile/hostile.vxm"}},
      {"pack-clash", {"clash"}, {"--pack", "packed", "clash/clash.vxm"}, {}, ".", "packed"},
      {"pack-not-empty",
       ship,
       {"--pack", "packed", "ship/Ship.vxm"},
       {writeFirst("packed/old.txt", "old\n")}},
      {"pack-outside-fail-on-missing",
       ship,
       {"--pack", "packed", "--fail-on-missing", "ship/parts/outside.vxm"},
       {writeFirst("ship/parts/outside.vxm", ModelWriter().strings({"..\\water.srb"}).bytes())},
       ".",
       "packed"},
      {"pack-collision",
       ship,
       {"--pack", "packed", "--format", "tree", "ship/hub.vxm", "other/hub.vxm"},
       {copyFirst("ship/hub.vxm", "other/hub.vxm")}},
  });

  // Baselines: written, then read after a missing file came back (fixed) and
  // another went (new).
  const std::vector<Before> changedSinceBaseline = {
      runFirst({"--write-baseline", "base.json", "ship/Ship.vxm"}),
      writeFirst("ship/sail.mip", "texture"), removeFirst("ship/bolt.mip")};
  // changedSinceBaseline is shared by the tree, json and sarif rows, and each replays it in its
  // own folder. The baseline is written by the tool in the first step, not kept as a fixed file,
  // so a change of its format cannot leave these cases reading an old one. In the write rows
  // base.json comes from the recorded run, so it becomes a golden such as
  // baseline-write.base.json.
  add({
      {"baseline-write",
       ship,
       {"--write-baseline", "base.json", "ship/Ship.vxm"},
       {},
       ".",
       "",
       kSystemPaths},
      {"baseline-write-several",
       {"ship", "damaged"},
       {"--write-baseline", "base.json", "-o", "-", "ship/Ship.vxm", "damaged/root.vxm"},
       {},
       ".",
       "",
       kSystemPaths},
      {"baseline-tree",
       ship,
       {"--baseline", "base.json", "--fail-on-missing", "--format", "tree", "ship/Ship.vxm"},
       changedSinceBaseline,
       ".",
       "",
       kLookedForPaths},
      {"baseline-json",
       ship,
       {"--baseline", "base.json", "--format", "json", "ship/Ship.vxm"},
       changedSinceBaseline,
       ".",
       "",
       kBackslashPaths},
      {"baseline-sarif",
       ship,
       {"--baseline", "base.json", "--format", "sarif", "ship/Ship.vxm"},
       changedSinceBaseline,
       ".",
       "",
       kBackslashPaths},
      {"baseline-all-known",
       ship,
       {"--baseline", "base.json", "--fail-on-missing", "ship/Ship.vxm"},
       {runFirst({"--write-baseline", "base.json", "ship/Ship.vxm"})}},
      {"baseline-not-a-report", ship, {"--baseline", "ship/water.srb", "ship/Ship.vxm"}},
      {"baseline-overwrites-report", ship, {"--write-baseline", "ship/Ship.wob", "ship/Ship.vxm"}},
      {"baseline-to-standard-output", ship, {"--write-baseline", "-", "ship/Ship.vxm"}},
  });

  // Help and usage errors.
  add({
      {"help", {}, {"--help"}},
      {"usage-no-arguments", {}, {}},
      {"usage-no-model", ship, {"-v"}},
      {"usage-unknown-option", ship, {"--bogus", "ship/Ship.vxm"}},
      {"usage-dash-model", ship, {"-5.vxm"}},
      {"usage-no-value", ship, {"ship/Ship.vxm", "-o"}},
      {"usage-empty-file-name", ship, {"--output=", "ship/Ship.vxm"}},
      {"usage-flag-value", ship, {"--verbose=yes", "ship/Ship.vxm"}},
      {"usage-bad-format", ship, {"--format", "xml", "ship/Ship.vxm"}},
      {"usage-did-you-mean", ship, {"--fail-on-mising", "ship/Ship.vxm"}},
      {"usage-bad-color", ship, {"--color", "sometimes", "ship/Ship.vxm"}},
      {"usage-no-report-output", ship, {"--no-report", "-o", "x.txt", "ship/Ship.vxm"}},
      {"usage-bad-jobs", ship, {"-j", "0", "ship/Ship.vxm"}},
      {"usage-root-without-pack", ship, {"--root", ".", "ship/Ship.vxm"}},
      {"usage-dry-run-without-pack", ship, {"--dry-run", "ship/Ship.vxm"}},
      {"usage-model-ending-wob", ship, {"ship/x.wob"}},
      {"usage-output-is-model", ship, {"-o", "ship/Ship.vxm", "ship/Ship.vxm"}},
      {"usage-audit-with-model", art, {"--audit", "art", "ship/Ship.vxm"}},
      {"usage-audit-tree", art, {"--audit", "art", "--format", "tree"}},
      {"usage-keep-without-audit", ship, {"--keep", "ui/**", "ship/Ship.vxm"}},
      {"usage-null-without-paths", project, {"--audit", "project", "-0"}},
      {"usage-entry-without-audit", ship, {"--entry", "*.vxm", "ship/Ship.vxm"}},
      {"usage-affected-fail-on-unreferenced",
       project,
       {"--audit", "project", "--affected-by", "x.mip", "--fail-on-unreferenced"}},
  });
  return cases;
}

// Built on the first call and kept until the program ends. The suite's instantiation and the check
// for stray goldens use the same list, so a case cannot be known to one and not to the other.
const std::vector<GoldenCase>& goldenCases() {
  static const std::vector<GoldenCase> cases = allCases();
  return cases;
}

// Goldens live in the source tree, so an update shows up there as a change. Creating the folder
// first matters to the callers that iterate it: directory_iterator throws on a folder that does
// not exist.
fs::path goldenDir() {
  const fs::path dir = fs::path(DEPCHECK_SOURCE_DIR) / "testing" / "golden";
  fs::create_directories(dir);
  return dir;
}

// Unset, empty and "0" mean comparing. Any other value means updating, so "no" or "false" would
// rewrite the goldens as "1" does.
bool updating() {
  const char* value = std::getenv("DEPCHECK_UPDATE_GOLDENS");
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The same outputs on every machine: no time zone, no locale.
void neutralEnvironment() {
#ifdef _WIN32
  _putenv("TZ=UTC");
  _putenv("LC_ALL=C");
#else
  // The last argument makes setenv replace a value that is already there; with 0, the machine's
  // own time zone or locale would stay in force.
  setenv("TZ", "UTC", 1);
  setenv("LC_ALL", "C", 1);
#endif
}

// Quoting each argument keeps the line usable in a shell and on one line: the input of
// hostile-odd-input, with its spaces, quotes and control byte, reads $'hostile/odd
// \'name\',%s:\x01.vxm'.
std::string commandLine(const std::vector<std::string>& arguments) {
  std::string line = "depcheck";
  for (const std::string& argument : arguments) line += " " + shellWord(argument);
  return line;
}

// `name` below the temporary folder; '/' between folders.
fs::path below(const TempDir& temp, const std::string& name) {
  return temp.path() / fs::path(name);
}

// Does it, and says what it did, for the record of the run.
std::string perform(const Before& step, const TempDir& temp) {
  switch (step.kind) {
    case Before::kRun: {
      // Preparing runs start in the temporary folder itself, whatever the case's `folder` is, so
      // their paths are relative to it. The exit status is written down, not checked: a preparing
      // run that begins to fail shows as a changed .run golden.
      const ToolRun run = runDepcheckIn(temp.path(), step.arguments);
      return commandLine(step.arguments) + "  (exit status " + std::to_string(run.status) + ")";
    }
    case Before::kWrite:
      temp.write(step.path, step.bytes);
      return "write " + step.path;
    case Before::kRemove:
      fs::remove(below(temp, step.path));
      return "remove " + step.path;
    case Before::kCopy:
      // The target's folder may be new, as "other" is in pack-collision, and copy_file does not
      // create folders. It also throws when the target exists, so a copy step cannot replace a
      // file of the tree.
      fs::create_directories(below(temp, step.path).parent_path());
      fs::copy_file(below(temp, step.bytes), below(temp, step.path));
      return "copy " + step.bytes + " to " + step.path;
  }
  return "";
}

// The '/' is part of the comparison: with folder "packed", "packed" and "packed/a.mip" are below
// it and "packed2/a.mip" is not. An empty folder, the default of copiesIn, holds nothing, so every
// file written by such a case becomes a golden.
bool isBelow(const std::string& path, const std::string& folder) {
  return !folder.empty() &&
         (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0);
}

// "run", "stdout" and "stderr" are refused because <case>.run and the like are taken by the record
// and the two streams. The narrow set of characters keeps a golden's name valid on any file
// system: report.html passes, a name with a space or a quote does not.
bool plainFileName(const std::string& name) {
  if (name.empty() || name == "run" || name == "stdout" || name == "stderr") return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

// The goldens of one case, by file name: <case>.run (what was run, its exit
// status and what it wrote), <case>.stdout and <case>.stderr when not empty,
// and <case>.<file name> for each file it wrote.
std::map<std::string, std::string> recordCase(const GoldenCase& golden) {
  // The order of what follows matters. The environment is set before the tool first runs, the
  // trees are written before the steps that alter them, and the files are dated back after those
  // steps and before the first snapshot. The tool's recorded run then stands alone between two
  // snapshots, so whatever differs between them is its doing.
  neutralEnvironment();
  TempDir temp;
  std::string record;
  if (!golden.trees.empty()) {
    record += "trees:";
    for (const std::string& tree : golden.trees) {
      writeGoldenTree(tree, DEPCHECK_SOURCE_DIR, temp.path());
      record += " " + tree;
    }
    record += "\n";
  }
  // Each step goes into the record as it is done, so the .run golden tells how to repeat the case
  // by hand.
  for (const Before& step : golden.before) record += "before: " + perform(step, temp) + "\n";
  // Dated a year back, a file the run rewrites with the same bytes still
  // shows as written, whatever the clock's resolution.
  const auto yearAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  for (const auto& item : fs::recursive_directory_iterator(temp.path())) {
    if (item.is_regular_file()) fs::last_write_time(item.path(), yearAgo);
  }
  // Holds the times just set. Taken before the dating, it would differ from the later snapshot in
  // the time of every file, and all of them would be listed as changed.
  const auto before = snapshotTree(temp.path());
  const ToolRun run = runDepcheckIn(below(temp, golden.folder), golden.arguments);
  const auto after = snapshotTree(temp.path());

  std::map<std::string, std::string> parts;
  const std::string prefix = golden.name + ".";
  record += "in: " + golden.folder + "\n";
  record += commandLine(golden.arguments) + "\n";
  record += "exit status: " + std::to_string(run.status) + "\n";
  std::string written;
  // The map is sorted by path, so the list comes out in the same order whatever order the file
  // system returns.
  for (const auto& [path, item] : after) {
    const auto earlier = before.find(path);
    const bool made = earlier == before.end();
    // A folder that was there before is passed over, as is a file with the same bytes and the same
    // time. A file rewritten with the same bytes has a new time and is listed as "(changed)".
    if (!made && (item.folder || (earlier->second.bytes == item.bytes &&
                                  earlier->second.changed == item.changed))) {
      continue;
    }
    written += "  " + visible(path) + (made ? "" : " (changed)");
    if (item.folder) {
      written += " (folder)\n";
    } else if (isBelow(path, golden.copiesIn) && path != golden.copiesIn + "/pack.json") {
      // A copy of 7 bytes reads "packed/a.mip (7 bytes)". The manifest pack.json is left out of
      // this branch on purpose, so that its content is compared in full below.
      written += " (" + std::to_string(item.bytes.size()) + " bytes)\n";
    } else {
      // Only the last part of the path goes into the golden's name, so ship/a.txt and other/a.txt
      // would both become <case>.a.txt. The second is reported as a failure instead of quietly
      // taking the first one's place.
      const std::string name = fs::path(path).filename().string();
      if (!plainFileName(name) || parts.count(prefix + name) != 0) {
        // ADD_FAILURE does not return: the test is marked as failed, and the recording goes on to
        // the end.
        ADD_FAILURE() << "the run wrote '" << visible(path)
                      << "', which cannot have a golden of its own name: give the case another "
                         "file name";
      }
      parts[prefix + name] = item.bytes;
      written += " -> " + prefix + name + "\n";
    }
  }
  // The loop above walks what exists after the run, so a file the tool deleted can only be found
  // from the earlier snapshot.
  for (const auto& [path, item] : before) {
    if (after.count(path) == 0) written += "  " + visible(path) + " (removed)\n";
  }
  record += written.empty() ? "written: nothing\n" : "written:\n" + written;
  // The record is kept for every case, even when the run printed and wrote nothing, so each case
  // has at least one golden. An empty stream gets none; if it had text before, the comparison
  // reports its golden as gone.
  parts[prefix + "run"] = record;
  if (!run.out.empty()) parts[prefix + "stdout"] = run.out;
  if (!run.err.empty()) parts[prefix + "stderr"] = run.err;

  // The tool may print the folder in any of these spellings. The canonical one differs when the
  // temporary folder is reached through a symbolic link, and the generic ones differ on Windows,
  // with '/' for '\'. If the canonical path cannot be had, the error code avoids an exception and
  // the first two spellings are used alone.
  std::vector<std::string> folders = {temp.path().string(), temp.path().generic_string()};
  std::error_code error;
  const fs::path canonical = fs::canonical(temp.path(), error);
  if (!error) {
    folders.push_back(canonical.string());
    folders.push_back(canonical.generic_string());
  }
  // Masking comes last, so that it covers the record, both streams and the files written alike.
  // The sizes listed for copies were counted before it, on the bytes as they are on disk.
  for (auto& [name, bytes] : parts) bytes = maskVarying(bytes, folders);
  return parts;
}

// The '.' in the prefix keeps cases apart whose names begin alike: "ship-hints." matches
// ship-hints.run and not ship-hints-json.run. Without it, updating one case would delete the
// other's goldens.
std::map<std::string, std::string> goldensOf(const std::string& name) {
  std::map<std::string, std::string> goldens;
  const std::string prefix = name + ".";
  for (const auto& item : fs::directory_iterator(goldenDir())) {
    const std::string file = item.path().filename().string();
    if (file.compare(0, prefix.size(), prefix) == 0) goldens[file] = readFile(item.path());
  }
  return goldens;
}

// Adds nothing to gtest's class but a name, which is the one the -R filter in kRegenerate selects
// by.
class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

// Runs one case, then either replaces its goldens or compares with them. The comparison goes both
// ways, so an extra output and a vanished one fail just as changed bytes do.
TEST_P(GoldenOutput, Matches) {
  const GoldenCase& golden = GetParam();
#ifdef _WIN32
  // Comes before anything is recorded or removed, so an update tried on Windows leaves the goldens
  // as they are. FAIL returns from the test.
  if (updating()) FAIL() << "the goldens are outputs of the Linux build: regenerate them there";
  for (const GoldenTree& tree : goldenTrees()) {
    for (const std::string& used : golden.trees) {
      // Checked before recordCase, which would otherwise try to write such a tree. GTEST_SKIP
      // returns from the test, so one tree of this kind is enough to skip the whole case.
      if (tree.name == used && tree.linuxOnly) {
        GTEST_SKIP() << "an output of the Linux build: the tree '" << used
                     << "' holds names that a Windows file system cannot";
      }
    }
  }
  if (golden.notOnWindows != nullptr) {
    GTEST_SKIP() << "an output of the Linux build: " << golden.notOnWindows;
  }
#endif
  // The run is complete before an old golden is touched; an exception on the way leaves the case's
  // files as they were.
  const std::map<std::string, std::string> parts = recordCase(golden);
  if (updating()) {
    // The old set is removed first, so that an output the run no longer gives does not stay
    // behind. goldensOf has returned a finished map by then, so removing files does not disturb a
    // walk of the folder.
    for (const auto& [file, bytes] : goldensOf(golden.name)) fs::remove(goldenDir() / file);
    for (const auto& [file, bytes] : parts) writeFile(goldenDir() / file, bytes);
    return;
  }
  const std::map<std::string, std::string> goldens = goldensOf(golden.name);
  // Collected over all files and reported once, so one failure shows everything that changed in
  // the case.
  std::string differences;
  for (const auto& [file, bytes] : parts) {
    const auto expected = goldens.find(file);
    if (expected == goldens.end()) {
      // There is nothing to compare with, so the diff is taken against an empty text and cut to 10
      // lines: enough to recognise the output without printing a whole report.
      differences += file + " is new: the run gave " + std::to_string(bytes.size()) +
                     " bytes that no golden holds\n" + shortDiff("", bytes, 10);
    } else if (expected->second != bytes) {
      differences += file + " differs:\n" + shortDiff(expected->second, bytes);
    }
  }
  for (const auto& [file, bytes] : goldens) {
    if (parts.count(file) == 0) {
      differences += file + " is gone: the run no longer gives these " +
                     std::to_string(bytes.size()) + " bytes\n";
    }
  }
  // The command line goes into the message, so the run can be repeated without opening the .run
  // golden.
  if (!differences.empty()) {
    ADD_FAILURE() << "the case " << golden.name << " (testing/golden/" << golden.name
                  << ".run): " << commandLine(golden.arguments) << "\n"
                  << differences << kRegenerate;
  }
}

// The list is passed in the table's order, and the function after it turns each case's name into
// the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, GoldenOutput, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // gtest allows only letters, digits and '_' in these names:
                             // ship-fail-on-missing runs as ship_fail_on_missing. Two cases that
                             // differ only in '-' against '_' would get the same name, which gtest
                             // rejects.
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// A golden whose case is gone would never be compared again.
TEST(GoldenOutputFiles, EachBelongsToACase) {
  std::set<std::string> names;
  for (const GoldenCase& golden : goldenCases()) {
    // Two cases of one name would share their goldens: in an update the later one would delete
    // what the earlier had written.
    EXPECT_TRUE(names.insert(golden.name).second) << "two cases named " << golden.name;
  }
  for (const auto& item : fs::directory_iterator(goldenDir())) {
    const std::string file = item.path().filename().string();
    if (file == "README.md") continue;
    // A golden's own file name may hold more dots, so the cut is at the first:
    // ship-html-missing-only.report.html belongs to ship-html-missing-only. A file without a dot
    // is looked up by its whole name.
    const std::string name = file.substr(0, file.find('.'));
    if (names.count(name) != 0) continue;
    // An update clears away the goldens of removed or renamed cases, which no run of Matches would
    // reach, since it works from the cases that exist.
    if (updating()) {
      fs::remove(item.path());
    } else {
      ADD_FAILURE() << "testing/golden/" << file << " belongs to no case\n" << kRegenerate;
    }
  }
}

// What the comparison leans on: the masks hide only what varies, and a
// difference shows where it is.
TEST(GoldenMaskTest, HidesTheDateVersionAndCommitOfAnHtmlPage) {
  // The second line holds the same date outside the header and must survive: a date in a report's
  // body is content, and masking it would hide a change.
  EXPECT_EQ(maskVarying("<p class=made>checked 2027-01-03 01:18 UTC by depcheck 1.0.0 (commit "
                        "426ae422462d)</p>\n<code>2027-01-03 01:18 UTC</code>\n",
                        {}),
            "<p class=made>checked <date> by depcheck <version></p>\n"
            "<code>2027-01-03 01:18 UTC</code>\n");
  // Text before and after the masked part stays, and a version with a suffix is taken whole up to
  // the ';'.
  EXPECT_EQ(maskVarying("<p class=made>2 models, checked 2027-01-03 01:18 UTC by depcheck "
                        "1.2.0-rc1; only the missing files</p>\n",
                        {}),
            "<p class=made>2 models, checked <date> by depcheck <version>; only the missing "
            "files</p>\n");
  EXPECT_EQ(maskVarying("<p class=made>audited 2027-01-03 01:18 UTC by depcheck 1.0.0</p>", {}),
            "<p class=made>audited <date> by depcheck <version></p>");
  EXPECT_EQ(maskVarying("<p class=made>checked 2027-01-03 01:18 UTC by depcheck 1.0.0 (commit "
                        "426ae422462d-modified)</p>",
                        {}),
            "<p class=made>checked <date> by depcheck <version></p>");
}

TEST(GoldenMaskTest, HidesTheTemporaryFolderAndProcessIds) {
  // Folder and temporary name are masked in one text, as they occur together in a message.
  EXPECT_EQ(maskVarying("cannot write '/tmp/t-1/a/.a.wob.1234-18f3a.tmp'\n", {"/tmp/t-1"}),
            "cannot write '<tmp>/a/.a.wob.<pid>.tmp'\n");
  // The folder is searched for as plain text, so its backslashes need no escaping. The 3 after the
  // process id is kept: only the number right after ".depcheck-" is masked.
  EXPECT_EQ(maskVarying("C:\\t\\.depcheck-77-3-hull.mip", {"C:\\t"}),
            "<tmp>\\.depcheck-<pid>-3-hull.mip");
  // A name that merely resembles a temporary one stays: there is no '.' before its digits, which
  // the pattern asks for.
  EXPECT_EQ(maskVarying("File 'a1234-5.tmp' exists\n", {}), "File 'a1234-5.tmp' exists\n");
}

TEST(GoldenDiffTest, ShowsTheLinesThatDiffer) {
  EXPECT_EQ(shortDiff("a\nb\nc\n", "a\nb\nc\n"), "");
  // One common line in front and two behind leave b against B in the middle. The context is the
  // nearest common line on each side, so a and c show and d does not.
  EXPECT_EQ(shortDiff("a\nb\nc\nd\n", "a\nB\nc\nd\n"),
            "first difference at line 2\n a\n-b\n+B\n c\n");
  // The carriage return is spelt out; printed raw, the two lines would look the same.
  EXPECT_EQ(shortDiff("a\nb\n", "a\nb\r\n"), "first difference at line 2\n a\n-b\n+b\\r\n");
  EXPECT_EQ(shortDiff("a\nb\n", "a\nb"),
            "first difference at line 2\n a\n-b\n+b  (no line feed at the end)\n");
  // With an empty expected text there is no common line in front, so the diff begins with the
  // change itself.
  EXPECT_EQ(shortDiff("", "x\x01\n", 10), "first difference at line 1\n+x\\x01\n");
  // Neither end is common here, so all lines are in the middle. b and e touch a change and are
  // shown; c and d do not, and fold into one "..." line.
  EXPECT_EQ(shortDiff("a\nb\nc\nd\ne\nf\n", "A\nb\nc\nd\ne\nF\n"),
            "first difference at line 1\n-a\n+A\n b\n...\n e\n-f\n+F\n");
}

}  // namespace

}  // namespace depcheck
