/*
 * Renders hand-built audits to HTML and looks for exact fragments in the page, so no folder or
 * model file is needed. Each test fills only the Audit fields its sections read, calls
 * renderAuditHtml with a fresh ReportOutput, and searches the text that stays in it. The fragments
 * include tags and spacing, so a change to the page's markup has to be made here as well.
 */
#include "audit/audit_html.h"

#include <gtest/gtest.h>

#include <string>

namespace depcheck {

namespace {

TEST(AuditHtmlTest, EveryPartIsThereAndNamesAreText) {
  Audit audit;
  audit.folder = "art";
  audit.models = 3;
  // The second root is a name made of markup; the page must show it as text, which the checks
  // below test both ways, by the escaped form being there and by the raw tag being absent.
  audit.roots = {"ships/a.vxm", "<script>alert(1)</script>.vxm"};
  audit.filesChecked = 9;
  audit.missing = 1;
  MissingFile missing;
  missing.name = "<img src=x onerror=alert(1)>.mip";
  missing.chain = {"ships/a.vxm", "wheel.vxm"};
  audit.misses.push_back(RootMisses{"ships/a.vxm", {missing}});
  audit.unreferenced = 2;
  // The byte E9 alone is not valid UTF-8, so this name must also appear as hex. The plain b.srb
  // beside it needs no such attribute.
  audit.unreferencedFolders.push_back(UnreferencedFolder{"old", {"caf\xE9.mip", "b.srb"}, {}});
  DamagedModel damaged;
  damaged.model = "cut.vxm";
  // Damage at byte 96 should come out as "byte 96:" followed by the words for a model that is cut
  // short.
  damaged.damage.note(DamageKind::kCutShort, 96);
  audit.damaged.push_back(damaged);
  ReportOutput out;
  HtmlContext context;
  context.version = "depcheck test";
  renderAuditHtml(audit, context, out);
  const std::string& page = out.text();
  for (const char* part :
       {"<h2>Roots</h2>", "<h2>Missing files</h2>", "<h2>Unreferenced files</h2>",
        "<h2>Damaged models</h2>", "DOES NOT EXIST!", "&lt;img src=x onerror=alert(1)&gt;.mip",
        "&lt;script&gt;alert(1)&lt;/script&gt;.vxm", "data-hex=\"636166e92e6d6970\"", "b.srb",
        "byte 96: the file is cut short", "<code>wheel.vxm</code>", "default-src 'none'"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // The raw openings must be nowhere in the page: one name left unescaped in any section would
  // bring them back.
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos) << "the audit page needs no script";
  // A page that fetches nothing has no reason to hold a web address, so either scheme appearing
  // means that an outside resource crept in.
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
}

// A long chain shows the root, how many levels it leaves out, and the
// nearest models, as the text and JSON forms do.
TEST(AuditHtmlTest, LongChainsLeaveLevelsOut) {
  Audit audit;
  audit.folder = "art";
  MissingFile one;
  one.name = "a.mip";
  one.chain = {"r.vxm", "m1.vxm"};
  one.leftOut = 1;
  // The copy differs only in leftOut, so the two lines test the singular "1 level" and the plural
  // "9993 levels" with the same chain.
  MissingFile many = one;
  many.leftOut = 9993;
  audit.misses.push_back(RootMisses{"r.vxm", {one, many}});
  ReportOutput out;
  renderAuditHtml(audit, HtmlContext(), out);
  EXPECT_NE(out.text().find("via <code>r.vxm</code> &gt; 1 level &gt; <code>m1.vxm</code>"),
            std::string::npos);
  EXPECT_NE(out.text().find("via <code>r.vxm</code> &gt; 9993 levels &gt; <code>m1.vxm</code>"),
            std::string::npos);
}

// Counts in words that agree with them, no heading without lines under it,
// and the unreferenced files open to read when there are few.
TEST(AuditHtmlTest, PluralsNoEmptySectionsAndOpenGroups) {
  Audit audit;
  audit.folder = "art";
  audit.roots = {"ship.vxm"};
  audit.unreferenced = 3;
  UnreferencedFolder one{"old", {"spare.mip"}, {}};
  UnreferencedFolder two{"ui", {"a.mip", "b.mip"}, {}};
  // Index 1 is the second file of the folder, b.mip. It has two missing names, to check the comma
  // between them, while a.mip before it must stay without a mark.
  two.hintTargets.emplace_back(1, std::vector<HintFor>{{"c.mip", "ship.vxm", "art/ship.vxm"},
                                                       {"d.mip", "hull.vxm", "art/hull.vxm"}});
  audit.unreferencedFolders = {one, two};
  ReportOutput out;
  renderAuditHtml(audit, HtmlContext(), out);
  const std::string& page = out.text();
  for (const char* part :
       {"<details open><summary><code>old</code> <small>1 file</small>",
        "<details open><summary><code>ui</code> <small>2 files</small>",
        "<li><code>a.mip</code></li>",
        "<li><code>b.mip</code> <strong class=hint-for>hint for <code>c.mip</code> in "
        "<code>ship.vxm</code>, <code>d.mip</code> in <code>hull.vxm</code></strong></li>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // The audit has no damaged models, no mismatches and affectedOnly off, so none of those headings
  // or rows may appear. "1 files" would show a count that ignores the singular.
  for (const char* absent : {"Damaged models", "Found only under another case", "1 files",
                             "Roots that reach", "affected"}) {
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  }
  // Past 200 files in all, a group opens when asked.
  audit.unreferenced = 201;
  // A new output is needed, since the first still holds the earlier page with its open groups.
  // Only the total changes, from 3 to 201; the folders keep their three files, which shows that
  // the total alone decides.
  ReportOutput many;
  renderAuditHtml(audit, HtmlContext(), many);
  EXPECT_EQ(many.text().find("<details open>"), std::string::npos);
  EXPECT_NE(many.text().find("<details><summary><code>old</code>"), std::string::npos);
  Audit empty;
  ReportOutput none;
  renderAuditHtml(empty, HtmlContext(), none);
  EXPECT_EQ(none.text().find("<h2>Roots</h2>"), std::string::npos);
}

// With --affected-by: the roots that reach each file given, and no
// unreferenced files, which a part of the roots cannot tell.
TEST(AuditHtmlTest, AffectedFilesWithTheirRoots) {
  Audit audit;
  audit.folder = "art";
  audit.roots = {"a.vxm", "b.vxm"};
  audit.affectedOnly = true;
  audit.affectedRoots = 2;
  AffectedFile shared{"art/shared.mip", {}};
  shared.roots.push_back(AffectedRoot{"art/a.vxm", {"art/a.vxm", "art/<sub>.vxm"}, 0});
  // With an empty chain the root is itself the file given, and the line must say so instead of
  // drawing a chain.
  shared.roots.push_back(AffectedRoot{"art/b.vxm", {}, 0});
  audit.affected = {shared, AffectedFile{"art/unused.mip", {}}};
  ReportOutput out;
  renderAuditHtml(audit, HtmlContext(), out);
  const std::string& page = out.text();
  for (const char* part :
       {"<tr><th>affected roots</th><td>2</td></tr>", "<h2>Roots that reach the files given</h2>",
        "<h3><code>art/shared.mip</code> <small>2 roots</small></h3>",
        "<li><code>art/a.vxm</code> &gt; <code>art/&lt;sub&gt;.vxm</code></li>",
        "<li><code>art/b.vxm</code> <small>the file itself</small></li>",
        "<h3><code>art/unused.mip</code> <small>no root reaches it</small></h3>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // Leaving out the first letter lets one search cover both the capitalised heading and the
  // lower-case summary row.
  EXPECT_EQ(page.find("nreferenced"), std::string::npos);
}

}  // namespace

}  // namespace depcheck
