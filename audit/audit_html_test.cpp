#include "audit/audit_html.h"

#include <gtest/gtest.h>

#include <string>

namespace depcheck {

namespace {

TEST(AuditHtmlTest, EveryPartIsThereAndNamesAreText) {
  Audit audit;
  audit.folder = "art";
  audit.models = 3;
  audit.roots = {"ships/a.vxm", "<script>alert(1)</script>.vxm"};
  audit.filesChecked = 9;
  audit.missing = 1;
  MissingFile missing;
  missing.name = "<img src=x onerror=alert(1)>.mip";
  missing.chain = {"ships/a.vxm", "wheel.vxm"};
  audit.misses.push_back(RootMisses{"ships/a.vxm", {missing}});
  audit.unreferenced = 2;
  audit.unreferencedFolders.push_back(UnreferencedFolder{"old", {"caf\xE9.mip", "b.srb"}, {}});
  DamagedModel damaged;
  damaged.model = "cut.vxm";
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
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos) << "the audit page needs no script";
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

}  // namespace

}  // namespace depcheck
