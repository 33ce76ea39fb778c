#include "report/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "report/json_report.h"
#include "report/json_writer.h"

namespace depcheck {

namespace {

// Adds a file named by the model in slot `parent` (-1: the input); returns
// its slot.
int32_t add(Check& check, const std::string& name, int32_t parent, bool exists = true) {
  const int32_t slot = check.names.count();
  check.names.addName(name);
  check.names.at(slot)->existence = exists ? Existence::kPresent : Existence::kMissing;
  FileFindings findings;
  findings.namedBy = parent;
  findings.depth = parent < 0 ? 0 : check.findings[static_cast<size_t>(parent)].depth + 1;
  if (!exists) findings.absence = platform::Absence::kNotFound;
  check.findings.push_back(findings);
  return slot;
}

// The bundled example's shape: ship names a texture, wheel and turret;
// turret names a missing gun.
Check ship() {
  Check check;
  check.input = "art/Ship.vxm";
  add(check, "art/ship.vxm", -1);
  add(check, "textures\\hull.mip", 0);
  const int32_t wheel = add(check, "wheel.vxm", 0);
  const int32_t turret = add(check, "turret.vxm", 0);
  add(check, "bolt.mip", wheel);
  add(check, "gun.vxm", turret, false);
  return check;
}

std::string render(std::vector<Check>& checks, bool missingOnly = false) {
  HtmlContext context;
  context.version = "depcheck 9.9";
  context.date = "2026-12-21 10:00 UTC";
  context.options.missingOnly = missingOnly;
  ReportOutput out;
  renderHtmlReport(checks, context, out);
  return out.text();
}

std::string render(Check check, bool missingOnly = false) {
  std::vector<Check> checks;
  checks.push_back(std::move(check));
  return render(checks, missingOnly);
}

size_t occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

// The text between the first `from` and the next `to` after it.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

// How deep <ul> elements nest at most.
int deepestList(const std::string& html) {
  int depth = 0;
  int deepest = 0;
  for (size_t at = html.find("<"); at != std::string::npos; at = html.find("<", at + 1)) {
    if (html.compare(at, 3, "<ul") == 0) deepest = std::max(deepest, ++depth);
    if (html.compare(at, 5, "</ul>") == 0) --depth;
  }
  return deepest;
}

TEST(HtmlReportTest, HintsAndBaselineStateOfAMissingFile) {
  Check check = ship();
  FileFindings& gun = check.findings[5];
  gun.baseline = BaselineState::kNew;
  gun.rare().hints = {Hint{"Weapons/<gun>.vxm", HintTier::kOtherFolder}};
  const std::string page = render(std::move(check));
  const std::string sep(1, platform::kSeparator);
  EXPECT_NE(page.find("<strong>new</strong>"), std::string::npos);
  // Paths from the start directory, in the tree and in the list of the
  // missing files.
  EXPECT_NE(page.find("probably meant: <samp>art" + sep + "Weapons" + sep +
                      "&lt;gun&gt;.vxm</samp></small>"),
            std::string::npos);
  EXPECT_NE(page.find("<li><a href=#c0-5>gun.vxm</a> looked for as <samp>art" + sep +
                      "gun.vxm</samp>; probably meant <samp class=hint>art" + sep + "Weapons" +
                      sep + "&lt;gun&gt;.vxm</samp> <small>(other folder)</small>; level 2"),
            std::string::npos)
      << page;
}

// The tree shows a missing file's first three hints, best first, and how
// many more there are; the list of the missing files its best one.
TEST(HtmlReportTest, AtMostThreeHintsAFileAndTheBestInTheList) {
  Check check = ship();
  std::vector<Hint> hints;
  for (int i = 0; i < 5; ++i)
    hints.push_back({"gun" + std::to_string(i) + ".vxm", HintTier::kSimilarName});
  check.findings[5].rare().hints = hints;
  const std::string page = render(std::move(check));
  const std::string sep(1, platform::kSeparator);
  EXPECT_NE(page.find("probably meant: <samp>art" + sep + "gun0.vxm</samp>, <samp>art" + sep +
                      "gun1.vxm</samp>, <samp>art" + sep + "gun2.vxm</samp> (+2 more)</small>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("gun3.vxm"), std::string::npos);
  const std::string missing = between(page, "Missing files (1)", "</ol>");
  EXPECT_NE(missing.find("probably meant <samp class=hint>art" + sep +
                         "gun0.vxm</samp> <small>(similar name, +4 more)</small>"),
            std::string::npos)
      << missing;
  EXPECT_EQ(missing.find("gun1.vxm"), std::string::npos);
}

TEST(HtmlReportTest, PageIsSelfContained) {
  const std::string html = render(ship());
  EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                      "'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"),
            std::string::npos);
  // Nothing that names or loads another resource.
  for (const char* piece : {"http:", "https:", "//", "src=", "url(", "@import", "<link"}) {
    EXPECT_EQ(html.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(occurrences(html, "<script"), 1u);
  EXPECT_EQ(occurrences(html, "<style"), 1u);
  EXPECT_NE(html.find("checked 2026-12-21 10:00 UTC by depcheck 9.9"), std::string::npos);
  EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
}

TEST(HtmlReportTest, EveryFileIsListedOnceAndMissingOnesAreMarked) {
  const std::string html = render(ship());
  const std::string tree = between(html, "<h3>Dependency tree</h3>", "</section>");
  for (const char* name :
       {"art/ship.vxm", "textures\\hull.mip", "wheel.vxm", "turret.vxm", "bolt.mip", "gun.vxm"}) {
    EXPECT_EQ(occurrences(tree, std::string("<code>") + name + "</code>"), 1u) << name;
  }
  EXPECT_EQ(occurrences(tree, "class=m"), 1u);
  // The reason only when it is not that the file is not there.
  EXPECT_NE(tree.find("<li id=c0-5 class=m><code>gun.vxm</code> <em>DOES NOT EXIST!</em></li>"),
            std::string::npos)
      << tree;
  // The models on the way to it are marked for the filter, the others not.
  EXPECT_NE(tree.find("<li id=c0-0 class=w>"), std::string::npos);
  EXPECT_NE(tree.find("<li id=c0-3 class=w>"), std::string::npos);
  EXPECT_NE(tree.find("<li id=c0-2>"), std::string::npos);
  EXPECT_NE(tree.find("<li><code>bolt.mip</code> exists</li>"), std::string::npos);
  EXPECT_NE(tree.find("5 files below, 1 missing"), std::string::npos);
  // The missing file at the top, where it was looked for, with its chain
  // of models.
  const std::string missing = between(html, "Missing files (1)", "</ol>");
  const std::string sep(1, platform::kSeparator);
  EXPECT_NE(missing.find("<li><a href=#c0-5>gun.vxm</a> looked for as <samp>art" + sep +
                         "gun.vxm</samp>; level 2, named by <a href=#c0-0>art/ship.vxm</a> "
                         "\u203a <a href=#c0-3>turret.vxm</a></li>"),
            std::string::npos)
      << missing;
}

// A file that is there but cannot be used says why, in the list and in the
// tree; the input missing was looked for as given.
TEST(HtmlReportTest, TheReasonWhenTheFileIsThereButCannotBeUsed) {
  Check check = ship();
  check.findings[5].absence = platform::Absence::kPermissionDenied;
  std::string html = render(std::move(check));
  EXPECT_NE(html.find("<li><a href=#c0-5>gun.vxm</a> <strong>permission denied</strong> looked "
                      "for as <samp>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<code>gun.vxm</code> <em>DOES NOT EXIST!</em> permission denied</li>"),
            std::string::npos)
      << html;
  Check gone;
  gone.input = "art/Gone.vxm";
  add(gone, "art/gone.vxm", -1, false);
  html = render(std::move(gone));
  EXPECT_NE(html.find("<li><a href=#c0-0>art/gone.vxm</a> looked for as <samp>art" +
                      std::string(1, platform::kSeparator) + "Gone.vxm</samp></li>"),
            std::string::npos)
      << html;
}

TEST(HtmlReportTest, HostileNamesAreText) {
  Check check;
  check.input = "ship.vxm";
  add(check, "ship.vxm", -1);
  const char* hostile[] = {
      "<img src=x onerror=alert(1)>.mip",
      "\"><script>alert(1)</script>.mip",
      "'onmouseover='alert(1).mip",
      "</summary></details></li></ul><b>bold</b>.vxm",
      "&lt;img&gt;.mip",
  };
  for (const char* name : hostile) add(check, name, 0, false);
  check.findings[1].rare().diskPath = "<i>found</i>.mip";
  check.findings[2].rare().clashes = {"<u>a</u>.mip", "<u>A</u>.mip"};
  const std::string html = render(std::move(check));
  EXPECT_EQ(occurrences(html, "<img"), 0u);
  EXPECT_EQ(occurrences(html, "<script"), 1u);
  for (const char* tag : {"<b>", "<i>", "<u>", "onerror=alert(1)>", "='alert"}) {
    EXPECT_EQ(html.find(tag), std::string::npos) << tag;
  }
  EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;.mip"), std::string::npos);
  EXPECT_NE(html.find("&amp;lt;img&amp;gt;.mip"), std::string::npos);
  EXPECT_NE(html.find("&lt;i&gt;found&lt;/i&gt;.mip"), std::string::npos);
  // The markup of the page is balanced: no name closed an element.
  EXPECT_EQ(occurrences(html, "<ul"), occurrences(html, "</ul>"));
  EXPECT_EQ(occurrences(html, "<details"), occurrences(html, "</details>"));
  EXPECT_EQ(occurrences(html, "<li"), occurrences(html, "</li>"));
}

TEST(HtmlReportTest, NamesThatAreNotUtf8KeepTheirBytes) {
  Check check;
  check.input = "caf\xE9/ship.vxm";
  add(check, "caf\xE9/ship.vxm", -1);
  add(check, "caf\xE9.mip", 0, false);
  add(check, "tab\t.mip", 0);
  add(check, "caf\xC3\xA9.mip", 0);
  const std::string html = render(std::move(check));
  EXPECT_TRUE(isValidUtf8(html));
  EXPECT_NE(html.find("<code data-hex=636166e92e6d6970>caf\xEF\xBF\xBD.mip</code>"),
            std::string::npos);
  EXPECT_NE(html.find("<a href=#c0-1 data-hex=636166e92e6d6970>caf\xEF\xBF\xBD.mip</a>"),
            std::string::npos);
  EXPECT_NE(html.find("<code data-hex=746162092e6d6970>tab\\x09.mip</code>"), std::string::npos);
  EXPECT_NE(html.find("<code>caf\xC3\xA9.mip</code>"), std::string::npos);
  EXPECT_NE(html.find("<title>depcheck: caf\xEF\xBF\xBD/ship.vxm</title>"), std::string::npos);
}

TEST(HtmlReportTest, SummaryCounts) {
  Check check = ship();
  add(check, "gone.mip", 2, false);
  check.findings[2].rare().damage.note(DamageKind::kCutShort, 40);
  check.findings[1].rare().diskPath = "Textures/Hull.mip";
  check.findings[4].rare().diskPath = "BOLT.mip";
  check.findings[4].rare().clashes = {"BOLT.mip", "Bolt.mip"};
  const std::string html = render(std::move(check));
  const std::string summary = between(html, "<table class=summary>", "</table>");
  struct Row {
    const char* label;
    const char* cell;
  };
  // What needs doing first; names found only in another case last, small.
  const Row rows[] = {
      {"input", "<td><code>art/Ship.vxm</code></td>"},
      {"missing", "<td class=bad>2</td>"},
      {"damaged models", "<td class=bad>1</td>"},
      {"matching several spellings", "<td class=bad>1</td>"},
      {"files", "<td>7</td>"},
  };
  size_t after = 0;
  for (const Row& row : rows) {
    const size_t at =
        summary.find(std::string("<tr><th>") + row.label + "</th>" + row.cell + "</tr>");
    EXPECT_NE(at, std::string::npos) << row.label << " in " << summary;
    EXPECT_GE(at, after) << row.label << " in " << summary;
    after = at;
  }
  const size_t minor =
      summary.find("<tr class=minor><th>found only in another case</th><td>2</td></tr>");
  EXPECT_NE(minor, std::string::npos) << summary;
  EXPECT_GT(minor, after) << summary;
  EXPECT_NE(html.find("damaged at byte 40: "), std::string::npos);
  EXPECT_NE(html.find("<code>textures\\hull.mip</code> exists, found as "
                      "<samp>Textures/Hull.mip</samp>"),
            std::string::npos);
  EXPECT_NE(html.find("matches 2 spellings: <samp>BOLT.mip</samp>, <samp>Bolt.mip</samp> (the "
                      "first is used)"),
            std::string::npos);
}

// A chain of models, each naming the next and a missing texture of its own:
// every missing file has a long chain, and the tree is very deep.
Check longChain(int models) {
  Check check;
  check.input = "m0.vxm";
  int32_t model = add(check, "m0.vxm", -1);
  for (int i = 1; i < models; ++i) {
    add(check, "t" + std::to_string(i) + ".mip", model, false);
    model = add(check, "m" + std::to_string(i) + ".vxm", model);
  }
  return check;
}

TEST(HtmlReportTest, LongChainsStayLinearAndShallow) {
  const std::string small = render(longChain(2000));
  const std::string large = render(longChain(20000));
  // Ten times the models, about ten times the page (the slot numbers grow).
  EXPECT_LT(large.size(), small.size() * 12);
  EXPECT_LT(large.size(), 20000u * 1000);
  EXPECT_LE(deepestList(large), kHtmlNestLevels);
  // Each missing file shows the input and its nearest models, and how many
  // levels lie between.
  EXPECT_NE(large.find(">t19999.mip</a> looked for as <samp>t19999.mip</samp>; level 19999, named "
                       "by <a href=#c0-0>m0.vxm</a> \u203a 19,992 levels \u203a <a href=#c0-"),
            std::string::npos);
  // Every file is in the tree: the deep part in linked lists of its own.
  const std::string tree = between(large, "<h3>Dependency tree</h3>", "</section>");
  EXPECT_EQ(occurrences(tree, "<code>"), 39999u);
  EXPECT_EQ(occurrences(tree, "its files are listed below"), occurrences(tree, "class=deeper"));
  EXPECT_NE(tree.find("<code>m19999.vxm</code>"), std::string::npos);
}

TEST(HtmlReportTest, ShortChainsAreShownWhole) {
  const std::string html = render(longChain(8));
  const std::string item = between(html, ">t7.mip</a>", "</li>");
  EXPECT_EQ(item.find("levels"), std::string::npos) << item;
  EXPECT_EQ(occurrences(item, "<a href"), 7u) << item;
}

// A root with `groups` models of `perGroup` textures each, every tenth
// texture missing.
Check wide(int groups, int perGroup, bool allMissing = false) {
  Check check;
  check.input = "art/root.vxm";
  add(check, "art/root.vxm", -1);
  std::vector<int32_t> models;
  for (int g = 0; g < groups; ++g) models.push_back(add(check, "groups\\g" + std::to_string(g), 0));
  int texture = 0;
  for (const int32_t model : models) {
    for (int t = 0; t < perGroup; ++t, ++texture) {
      add(check, "textures\\tex_" + std::to_string(texture) + ".mip", model,
          !allMissing && texture % 10 != 0);
    }
  }
  return check;
}

TEST(HtmlReportTest, FirstLevelsOpenWhileTheyShowFewLines) {
  const std::string few = render(wide(10, 20));
  EXPECT_EQ(occurrences(few, "<details open>"), 11u);
  // 100 groups of 100: the root opens, its groups do not.
  const std::string many = render(wide(100, 100));
  EXPECT_NE(many.find("<li id=c0-0 class=w><details open>"), std::string::npos);
  EXPECT_EQ(occurrences(many, "<details open>"), 1u);
  // A small tree opens whole; a long chain opens only its first levels.
  EXPECT_EQ(occurrences(render(ship()), "<details>"), 0u);
  const std::string chain = render(longChain(20000));
  EXPECT_GT(occurrences(chain, "<details open>"), 100u);
  EXPECT_LT(occurrences(chain, "<details open>"), static_cast<size_t>(kHtmlOpenLines) / 2);
  // One model naming more than the limit stays closed.
  const std::string flat = render(wide(1, kHtmlOpenLines));
  EXPECT_NE(flat.find("<li id=c0-0 class=w><details open>"), std::string::npos);
  EXPECT_NE(flat.find("<li id=c0-1 class=w><details>"), std::string::npos);
}

TEST(HtmlReportTest, ModelsNamingManyFilesListThemInGroups) {
  Check check = wide(1, 2 * kHtmlGroupSize + 500);
  const int32_t model = 1;
  for (int i = 0; i < kHtmlGroupSize + 1; ++i) add(check, "more" + std::to_string(i) + ".mip", 0);
  add(check, "sub.mip", model);
  const std::string html = render(std::move(check));
  // The group model opens: it shows three lines, not 2,501.
  EXPECT_NE(html.find("<li id=c0-1 class=w><details open><summary><code>groups\\g0</code> exists "
                      "<small>2,501 files below, 250 missing</small></summary><ul>\n<li "
                      "class=\"group w\"><details><summary>files 1\u20131,000 of 2,501, 100 "
                      "missing</summary><ul>\n"),
            std::string::npos);
  EXPECT_NE(html.find("<li class=\"group w\"><details><summary>files 2,001\u20132,501 of 2,501, 50 "
                      "missing</summary>"),
            std::string::npos);
  // The input's groups: the first holds the group model and its missing files.
  EXPECT_NE(html.find("<li class=\"group w\"><details><summary>files 1\u20131,000 of 1,002, 250 "
                      "missing</summary>"),
            std::string::npos);
  EXPECT_NE(html.find("<li class=group><details><summary>files 1,001\u20131,002 of "
                      "1,002</summary><ul>\n<li><code>more999.mip</code> exists</li>\n"),
            std::string::npos);
  const std::string tree = between(html, "<h3>Dependency tree</h3>", "</section>");
  EXPECT_EQ(occurrences(tree, "<code>"), 3504u);
  EXPECT_EQ(occurrences(tree, "class=group") + occurrences(tree, "class=\"group w\""), 5u);
  EXPECT_EQ(occurrences(html, "<ul"), occurrences(html, "</ul>"));
  EXPECT_EQ(occurrences(html, "<details"), occurrences(html, "</details>"));
  EXPECT_EQ(occurrences(html, "<li"), occurrences(html, "</li>"));
}

// A big check's long runs of files that name nothing, and its long list of
// missing files, are made a piece at a time on several threads: the page is
// the one made on one, wherever the pieces fall, with models between the
// runs and groups across the pieces.
TEST(HtmlReportTest, ParallelPiecesAreTheOneThreadPage) {
  Check check = wide(3, 9000);
  const int32_t model = add(check, "late.vxm", 0);
  for (int i = 0; i < 60000; ++i) {
    const int32_t slot = add(check, "flat\\f" + std::to_string(i) + (i % 991 == 0 ? "\xff" : ""),
                             i % 3 == 0 ? model : 0, i % 7 != 0);
    if (i % 7 == 0 && i % 5 == 0)
      check.findings[static_cast<size_t>(slot)].rare().hints = {
          Hint{"flat/f" + std::to_string(i) + ".png", HintTier::kOtherExtension}};
    if (i == 45000) add(check, "between.vxm", 0);
  }
  std::vector<Check> checks;
  checks.push_back(std::move(check));
  for (const bool missingOnly : {false, true}) {
    HtmlContext context;
    context.version = "depcheck 9.9";
    context.date = "2026-12-21 10:00 UTC";
    context.options.missingOnly = missingOnly;
    std::string one;
    for (const int jobs : {1, 2, 3, 8}) {
      context.options.jobs = jobs;
      ReportOutput out;
      renderHtmlReport(checks, context, out);
      if (jobs == 1) {
        // On one thread the page is made line by line, as a small one is.
        one = out.text();
        EXPECT_EQ(occurrences(one, "<ul"), occurrences(one, "</ul>"));
        EXPECT_EQ(occurrences(one, "<li"), occurrences(one, "</li>"));
      } else {
        EXPECT_TRUE(out.text() == one) << jobs << " jobs" << (missingOnly ? ", missing only" : "");
      }
    }
  }
}

TEST(HtmlReportTest, WithinThreeTimesTheJsonReport) {
  for (const bool allMissing : {false, true}) {
    Check check = wide(100, 100, allMissing);
    ReportOutput json;
    renderJsonReport(check, ReportOptions(), json);
    const std::string html = render(std::move(check));
    EXPECT_LT(html.size(), 3 * json.text().size()) << "all missing: " << allMissing;
  }
}

TEST(HtmlReportTest, MissingOnlyListsTheWayToEachMissingFile) {
  const std::string html = render(ship(), true);
  const std::string tree = between(html, "<h3>Dependency tree</h3>", "</section>");
  for (const char* name : {"art/ship.vxm", "turret.vxm", "gun.vxm"})
    EXPECT_NE(tree.find(std::string(">") + name + "<"), std::string::npos) << name;
  for (const char* name : {"textures\\hull.mip", "wheel.vxm", "bolt.mip"})
    EXPECT_EQ(tree.find(std::string(">") + name + "<"), std::string::npos) << name;
  // The summary still counts every file.
  EXPECT_NE(html.find("<tr><th>files</th><td>6</td></tr>"), std::string::npos);
}

TEST(HtmlReportTest, NothingMissing) {
  Check check;
  check.input = "a.vxm";
  add(check, "a.vxm", -1);
  add(check, "b.mip", 0);
  const std::string html = render(std::move(check));
  EXPECT_NE(html.find("Every file is there: none is missing."), std::string::npos);
  EXPECT_EQ(html.find("class=m>"), std::string::npos);
  EXPECT_EQ(html.find("class=w>"), std::string::npos);
}

TEST(HtmlReportTest, SeveralChecksAreOneSectionEach) {
  std::vector<Check> checks;
  checks.push_back(ship());
  Check other;
  other.input = "boat.vxm";
  add(other, "boat.vxm", -1);
  add(other, "sail.mip", 0, false);
  checks.push_back(std::move(other));
  const std::string html = render(checks);
  EXPECT_NE(html.find("<title>depcheck: 2 models</title>"), std::string::npos);
  EXPECT_EQ(occurrences(html, "<section class=check"), 2u);
  const std::string second = between(html, "<section class=check id=c1>", "</section>");
  EXPECT_NE(second.find("<h2><code>boat.vxm</code></h2>"), std::string::npos);
  EXPECT_NE(second.find("<tr><th>files</th><td>2</td></tr>"), std::string::npos);
  EXPECT_NE(second.find("<li id=c1-1 class=m><code>sail.mip</code>"), std::string::npos);
  EXPECT_NE(second.find("<a href=#c1-1>sail.mip</a>"), std::string::npos);
  EXPECT_EQ(second.find("c0-"), std::string::npos);
}

}  // namespace

}  // namespace depcheck
