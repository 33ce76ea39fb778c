/*
 * Writes a finished audit as one HTML page and changes nothing in the audit. The entry point puts
 * down the head and the summary table, then hands the same ReportOutput to the part renderers,
 * which append to its text and offer to flush between entries, so that a long page can leave in
 * pieces. Names reach the page through one helper that escapes them, since a file name may hold
 * markup. The audit's affectedOnly flag decides whether the page has the section on the files
 * given or the one on unreferenced files, and which summary rows go with it.
 */
#include "audit/audit_html.h"

#include <string>

#include "platform/file_system.h"
#include "report/html_assets.h"
#include "report/html_text.h"
#include "report/json_writer.h"

namespace depcheck {

namespace {

// A name as untrusted text; its exact bytes beside it when they do not show.
void appendName(std::string& html, std::string_view name) {
  html += "<code";
  // Escaping may change bytes that are not readable text, so the name is then also given as hex:
  // "caf\xE9.mip" gets data-hex="636166e92e6d6970". Names that show as they are carry no
  // attribute, which keeps the page small.
  if (htmlTextAltersBytes(name)) {
    html += " data-hex=\"";
    appendHexBytes(html, name);
    html += '"';
  }
  html += '>';
  appendHtmlText(html, name);
  html += "</code>";
}

// The label goes in unescaped, so pass only literals here. A row marked `bad` gets its class only
// when the count is above zero, so a clean audit shows no alarming zeros.
void appendRow(std::string& html, const char* label, long long count, bool bad) {
  html += "<tr><th>";
  html += label;
  html += bad && count > 0 ? "</th><td class=bad>" : "</th><td>";
  html += std::to_string(count);
  html += "</td></tr>\n";
}

// "1 file", "2 files".
std::string counted(long long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

void renderSummary(const Audit& audit, std::string& html) {
  html += "<table class=summary>\n";
  appendRow(html, "models found", audit.models, false);
  appendRow(html, "roots", static_cast<long long>(audit.roots.size()), false);
  if (audit.affectedOnly) appendRow(html, "affected roots", audit.affectedRoots, false);
  appendRow(html, "files checked", audit.filesChecked, false);
  appendRow(html, "missing", audit.missing, true);
  if (!audit.affectedOnly) appendRow(html, "unreferenced", audit.unreferenced, true);
  appendRow(html, "damaged models", static_cast<long long>(audit.damaged.size()), true);
  appendRow(html, "case mismatches", static_cast<long long>(audit.caseMismatches.size()), false);
  html += "</table>\n";
}

// Each chain of models from a root down to the one that names a file.
void appendChain(std::string& html, const std::vector<std::string>& chain, int32_t leftOut) {
  for (size_t i = 0; i < chain.size(); ++i) {
    if (i > 0) html += " &gt; ";
    // The gap belongs right after the root, because a shortened chain holds the root and then the
    // nearest models. With a chain of r.vxm and m1.vxm and leftOut 9993, this gives "r.vxm > 9993
    // levels > m1.vxm".
    if (i == 1 && leftOut > 0) {
      html += std::to_string(leftOut);
      html += leftOut == 1 ? " level &gt; " : " levels &gt; ";
    }
    appendName(html, chain[i]);
  }
}

void renderMisses(const Audit& audit, ReportOutput& out) {
  out.text() += "<h2>Missing files</h2>\n";
  if (audit.misses.empty()) out.text() += "<p class=all-there>Every root has all its files.</p>\n";
  for (const RootMisses& root : audit.misses) {
    // This reference is used again after the flush inside the loop, so it counts on text() handing
    // out the same string for the whole render.
    std::string& html = out.text();
    html += "<section class=missing><h3>";
    appendName(html, root.root);
    html += "</h3>\n<ol>\n";
    for (const MissingFile& file : root.files) {
      html += "<li class=m>";
      appendName(html, file.name);
      html += " <em>DOES NOT EXIST!</em> ";
      // With no baseline the state is kNone and neither mark is written.
      if (file.baseline == BaselineState::kNew) html += "<strong>new</strong> ";
      if (file.baseline == BaselineState::kKnown) html += "<small>known from the baseline</small> ";
      html += "<small>";
      html += platform::describeAbsence(file.absence);
      html += "</small><br><small>via ";
      appendChain(html, file.chain, file.leftOut);
      html += "</small>";
      if (!file.hints.empty()) {
        html += "<br><small>probably meant: ";
        for (size_t i = 0; i < file.hints.size(); ++i) {
          if (i > 0) html += ", ";
          // The hint's path is also a name from outside the program, so it is escaped like the
          // others.
          appendName(html, file.hints[i].path());
        }
        html += "</small>";
      }
      html += "</li>\n";
      out.flushIfFull();
    }
    out.text() += "</ol></section>\n";
  }
}

void renderAffected(const Audit& audit, ReportOutput& out) {
  out.text() += "<h2>Roots that reach the files given</h2>\n";
  for (const AffectedFile& file : audit.affected) {
    std::string& html = out.text();
    html += "<section class=affected><h3>";
    appendName(html, file.file);
    html += " <small>";
    html += file.roots.empty()
                ? std::string("no root reaches it")
                : counted(static_cast<long long>(file.roots.size()), "root", "roots");
    html += "</small></h3>\n";
    if (file.roots.empty()) {
      html += "</section>\n";
      continue;
    }
    html += "<ul>\n";
    for (const AffectedRoot& root : file.roots) {
      out.text() += "<li>";
      // An empty chain means that the file given is this root, so there is no path of models to
      // draw and the root's own name is shown.
      if (root.chain.empty()) {
        appendName(out.text(), root.root);
        out.text() += " <small>the file itself</small>";
      } else {
        appendChain(out.text(), root.chain, root.leftOut);
      }
      out.text() += "</li>\n";
      out.flushIfFull();
    }
    out.text() += "</ul></section>\n";
  }
}

// The groups are open when there are few files in all: a page of them is
// read at once; a long one opens a group at a time.
constexpr int64_t kOpenUnreferencedUpTo = 200;

void renderUnreferenced(const Audit& audit, ReportOutput& out) {
  out.text() += "<h2>Unreferenced files</h2>\n";
  if (audit.unreferencedFolders.empty()) {
    out.text() += "<p class=all-there>Every asset file is used by a root.</p>\n";
  }
  // The choice rests on the total of the whole audit, not on the size of each folder, so the
  // groups are all open or all closed: 200 files leave them open, 201 close them.
  const bool open = audit.unreferenced <= kOpenUnreferencedUpTo;
  for (const UnreferencedFolder& folder : audit.unreferencedFolders) {
    std::string& html = out.text();
    html += open ? "<details open><summary>" : "<details><summary>";
    // The audited folder itself has an empty relative name, which would leave the summary blank,
    // so it is shown as a dot.
    appendName(html, folder.folder.empty() ? std::string(".") : folder.folder);
    html += " <small>" + counted(static_cast<long long>(folder.files.size()), "file", "files") +
            "</small></summary><ul>\n";
    // Walks hintTargets in step with the files. It moves on only when its index equals `i`, so the
    // targets must be in ascending order with no index twice; one out of order would stop the
    // marks for the rest of the folder. With a single target at index 1, the first file gets no
    // mark and the second does.
    auto target = folder.hintTargets.begin();
    for (size_t i = 0; i < folder.files.size(); ++i) {
      html += "<li>";
      appendName(html, folder.files[i]);
      if (target != folder.hintTargets.end() && target->first == i) {
        // What a hint offers for a missing name: deleting it deletes the fix.
        html += " <strong class=hint-for>hint for ";
        for (size_t m = 0; m < target->second.size(); ++m) {
          if (m > 0) html += ", ";
          appendName(html, target->second[m].name);
          html += " in ";
          appendName(html, target->second[m].namedBy);
        }
        html += "</strong>";
        ++target;
      }
      html += "</li>\n";
      out.flushIfFull();
    }
    out.text() += "</ul></details>\n";
  }
}

}  // namespace

void renderAuditHtml(const Audit& audit, const HtmlContext& context, ReportOutput& out) {
  std::string& html = out.text();
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>depcheck audit: ";
  // A title element holds text only, so the folder is escaped here without the code tag that
  // appendName puts around it.
  appendHtmlText(html, audit.folder);
  html += "</title>\n<style>\n";
  html += kHtmlStyle;
  html += "</style>\n</head>\n<body>\n<header>\n<h1>Audit of ";
  appendName(html, audit.folder);
  html += "</h1>\n<p class=made>audited ";
  appendHtmlText(html, context.date);
  html += " by ";
  appendHtmlText(html, context.version);
  html += "</p>\n</header>\n";
  renderSummary(audit, html);
  // The same test guards the closing tag after the loop; keep the two alike, or an audit without
  // roots leaves a stray heading or an unbalanced list.
  if (!audit.roots.empty()) html += "<h2>Roots</h2>\n<ul>\n";
  for (const std::string& root : audit.roots) {
    out.text() += "<li>";
    appendName(out.text(), root);
    out.text() += "</li>\n";
    out.flushIfFull();
  }
  if (!audit.roots.empty()) out.text() += "</ul>\n";
  if (audit.affectedOnly) renderAffected(audit, out);
  renderMisses(audit, out);
  if (!audit.affectedOnly) renderUnreferenced(audit, out);
  if (!audit.damaged.empty()) out.text() += "<h2>Damaged models</h2>\n<ul>\n";
  for (const DamagedModel& model : audit.damaged) {
    out.text() += "<li class=m>";
    appendName(out.text(), model.model);
    // The damage offset is a byte position in the model file, printed in decimal before the
    // description.
    out.text() += " <small>byte " + std::to_string(model.damage.offset) + ": ";
    appendHtmlText(out.text(), describeDamage(model.damage));
    out.text() += "</small></li>\n";
  }
  if (!audit.damaged.empty()) out.text() += "</ul>\n";
  if (!audit.caseMismatches.empty()) {
    out.text() += "<h2>Found only under another case</h2>\n<ul>\n";
  }
  for (const CaseMismatch& mismatch : audit.caseMismatches) {
    std::string& line = out.text();
    line += "<li>";
    appendName(line, mismatch.name);
    line += " found as ";
    appendName(line, mismatch.foundAs);
    line += " <small>named by ";
    appendName(line, mismatch.namedBy);
    line += "</small></li>\n";
    out.flushIfFull();
  }
  if (!audit.caseMismatches.empty()) out.text() += "</ul>\n";
  out.text() += "</body>\n</html>\n";
}

}  // namespace depcheck
