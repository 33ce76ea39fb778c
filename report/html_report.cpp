#include "report/html_report.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/in_parallel.h"
#include "report/hint_text.h"
#include "report/html_assets.h"
#include "report/html_text.h"
#include "report/json_writer.h"
#include "report/report_format.h"

namespace depcheck {

namespace {

// The nearest models shown in a missing file's chain, besides the input: a
// longer chain shows how many levels it leaves out, so that many missing
// files deep down a long chain of models do not make the page quadratic.
constexpr int kChainModels = 6;
const char kChainStep[] = " \u203a ";  // a single right-pointing angle quotation mark

std::string withSeparators(long long number) {
  std::string digits = std::to_string(number < 0 ? -number : number);
  for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return number < 0 ? "-" + digits : digits;
}

std::string plural(long long count, const char* one, const char* many) {
  return withSeparators(count) + " " + (count == 1 ? one : many);
}

// Closes the start tag the caller has opened (`<tag` and its attributes)
// and adds the name and the end tag: the name's exact bytes go in data-hex
// when they do not show as they are.
void closeName(std::string& out, std::string_view name, std::string_view tag) {
  if (htmlShowsAsItIs(name)) {
    out += '>';
    out.append(name);
  } else {
    if (htmlTextAltersBytes(name)) {
      out += " data-hex=";
      appendHexBytes(out, name);
    }
    out += '>';
    appendHtmlText(out, name);
  }
  out += "</";
  out.append(tag);
  out += '>';
}

// A name as an element of its own, `<code>hull.mip</code>` by default, with
// its exact bytes in data-hex when they do not show as they are. Attribute
// values of the page's own making go without quotes: they hold no blank,
// quote, '=', '<', '>' or '`'.
void appendName(std::string& out, std::string_view name, std::string_view tag = "code",
                std::string_view attributes = {}) {
  out += '<';
  out.append(tag);
  if (!attributes.empty()) {
    out += ' ';
    out.append(attributes);
  }
  closeName(out, name, tag);
}

// What the page needs of one check's tree, computed in one sweep each way:
// a model always takes a lower slot than the names it holds.
struct TreeShape {
  // The model that named s (-1 for an input), read once from the findings:
  // the sweeps below read this instead of every file's whole findings.
  std::vector<int32_t> parent;
  // What the summary counts.
  int64_t files = 0;
  int64_t missing = 0;
  int64_t damaged = 0;
  int64_t caseMismatches = 0;
  int64_t severalSpellings = 0;
  // Listed in the tree: every file, or with --missing-only the missing files
  // and the models on the way to them.
  std::vector<bool> shown;
  // The shown children of s are children[firstChild[s]] up to
  // children[firstChild[s + 1]], in report order.
  std::vector<int32_t> firstChild;
  std::vector<int32_t> children;
  std::vector<int32_t> roots;
  std::vector<int32_t> filesBelow;    // shown files under s, at any depth
  std::vector<int32_t> missingBelow;  // missing files under s, at any depth
  std::vector<int32_t> rootOf;        // the input at the top of s's chain
  std::vector<bool> open;             // open when the page opens

  int32_t childCount(int32_t slot) const {
    return firstChild[static_cast<size_t>(slot) + 1] - firstChild[static_cast<size_t>(slot)];
  }
  // The lines that opening the model shows: its files, or their groups.
  int32_t linesWhenOpen(int32_t slot) const {
    const int32_t count = childCount(slot);
    return count <= kHtmlGroupSize ? count : (count + kHtmlGroupSize - 1) / kHtmlGroupSize;
  }
};

const NameEntry* entryAt(const Check& check, size_t slot) {
  return check.names.at(static_cast<int32_t>(slot));
}

void linkChildren(TreeShape& shape) {
  const size_t count = shape.shown.size();
  shape.firstChild.assign(count + 1, 0);
  for (size_t slot = 0; slot < count; ++slot) {
    if (!shape.shown[slot]) continue;
    const int32_t parent = shape.parent[slot];
    if (parent < 0) {
      shape.roots.push_back(static_cast<int32_t>(slot));
    } else {
      ++shape.firstChild[static_cast<size_t>(parent) + 1];
    }
  }
  for (size_t slot = 0; slot < count; ++slot) shape.firstChild[slot + 1] += shape.firstChild[slot];
  shape.children.resize(static_cast<size_t>(shape.firstChild[count]));
  std::vector<int32_t> fill(shape.firstChild.begin(), shape.firstChild.end() - 1);
  for (size_t slot = 0; slot < count; ++slot) {
    const int32_t parent = shape.parent[slot];
    if (!shape.shown[slot] || parent < 0) continue;
    shape.children[static_cast<size_t>(fill[static_cast<size_t>(parent)]++)] =
        static_cast<int32_t>(slot);
  }
}

// Opens the first levels, a whole level at a time, while the lines they
// show stay within kHtmlOpenLines.
void chooseOpen(const Check& check, TreeShape& shape) {
  const size_t count = shape.shown.size();
  shape.open.assign(count, false);
  // The shown models with children, level by level (a counting sort).
  std::vector<int32_t> levelStart;
  for (size_t slot = 0; slot < count; ++slot) {
    if (!shape.shown[slot] || shape.childCount(static_cast<int32_t>(slot)) == 0) continue;
    const auto depth = static_cast<size_t>(check.findings[slot].depth);
    if (levelStart.size() < depth + 2) levelStart.resize(depth + 2, 0);
    ++levelStart[depth + 1];
  }
  for (size_t level = 1; level < levelStart.size(); ++level)
    levelStart[level] += levelStart[level - 1];
  std::vector<int32_t> models(levelStart.empty() ? 0 : static_cast<size_t>(levelStart.back()));
  std::vector<int32_t> fill(levelStart);
  for (size_t slot = 0; slot < count; ++slot) {
    if (!shape.shown[slot] || shape.childCount(static_cast<int32_t>(slot)) == 0) continue;
    const auto depth = static_cast<size_t>(check.findings[slot].depth);
    models[static_cast<size_t>(fill[depth]++)] = static_cast<int32_t>(slot);
  }
  int64_t lines = static_cast<int64_t>(shape.roots.size());
  for (size_t level = 0; level + 1 < levelStart.size(); ++level) {
    int64_t added = 0;
    for (int32_t i = levelStart[level]; i < levelStart[level + 1]; ++i)
      added += shape.linesWhenOpen(models[static_cast<size_t>(i)]);
    if (lines + added > kHtmlOpenLines) return;
    lines += added;
    for (int32_t i = levelStart[level]; i < levelStart[level + 1]; ++i)
      shape.open[static_cast<size_t>(models[static_cast<size_t>(i)])] = true;
  }
}

TreeShape shapeOf(const Check& check, bool missingOnly, int jobs) {
  TreeShape shape;
  const size_t count = static_cast<size_t>(check.names.count());
  shape.parent.resize(count);
  // The parents and the counts a part of the files at a time, on up to
  // `jobs` threads when there are many: each file's findings, and the rare
  // part of some, are a trip to memory.
  constexpr size_t kFilesAPart = 16384;
  const size_t parts = (count + kFilesAPart - 1) / kFilesAPart;
  std::vector<TreeShape> countsOf(parts);
  runInParallel(parts, count < 4 * kFilesAPart ? 1 : std::clamp(jobs, 1, 8), [&](size_t part) {
    TreeShape& counts = countsOf[part];
    for (size_t slot = part * kFilesAPart; slot < std::min(count, (part + 1) * kFilesAPart);
         ++slot) {
      const FileFindings& findings = check.findings[slot];
      shape.parent[slot] = findings.namedBy;
      const NameEntry* entry = entryAt(check, slot);
      if (entry == nullptr) continue;
      ++counts.files;
      if (isMissing(entry)) ++counts.missing;
      if (findings.damage().kind != DamageKind::kNone) ++counts.damaged;
      if (!findings.diskPath().empty()) ++counts.caseMismatches;
      if (!findings.clashes().empty()) ++counts.severalSpellings;
    }
  });
  for (const TreeShape& counts : countsOf) {
    shape.files += counts.files;
    shape.missing += counts.missing;
    shape.damaged += counts.damaged;
    shape.caseMismatches += counts.caseMismatches;
    shape.severalSpellings += counts.severalSpellings;
  }
  shape.shown.assign(count, !missingOnly);
  shape.filesBelow.assign(count, 0);
  shape.missingBelow.assign(count, 0);
  for (size_t slot = count; slot-- > 0;) {
    const NameEntry* entry = entryAt(check, slot);
    if (entry == nullptr) {
      shape.shown[slot] = false;
      continue;
    }
    if (isMissing(entry)) shape.shown[slot] = true;
    const int32_t parent = shape.parent[slot];
    if (parent < 0) continue;
    const auto up = static_cast<size_t>(parent);
    if (shape.shown[slot]) {
      shape.shown[up] = true;
      shape.filesBelow[up] += 1 + shape.filesBelow[slot];
    }
    shape.missingBelow[up] += (isMissing(entry) ? 1 : 0) + shape.missingBelow[slot];
  }
  shape.rootOf.resize(count);
  for (size_t slot = 0; slot < count; ++slot) {
    const int32_t parent = shape.parent[slot];
    shape.rootOf[slot] =
        parent < 0 ? static_cast<int32_t>(slot) : shape.rootOf[static_cast<size_t>(parent)];
  }
  linkChildren(shape);
  chooseOpen(check, shape);
  return shape;
}

// Lines made apart, at a time, of a long list of missing files or of files
// that name nothing, and the fewest lines that are worth threads.
constexpr size_t kLinesAPiece = 2048;
constexpr size_t kThreadsFrom = 4 * kLinesAPiece;

// Renders one check into `out`: ids on the page start with `prefix`.
class CheckSection {
 public:
  CheckSection(const Check& check, const HtmlContext& context, std::string prefix,
               ReportOutput& out)
      : check_(check),
        paths_(check),
        prefix_(std::move(prefix)),
        ownShape_(std::make_unique<const TreeShape>(
            shapeOf(check, context.options.missingOnly, context.options.jobs))),
        shape_(*ownShape_),
        out_(out),
        html_(&out.text()),
        jobs_(context.options.jobs) {}
  // A writer of a piece of `whole`'s lines into `text`, made apart.
  CheckSection(const CheckSection& whole, std::string& text)
      : check_(whole.check_),
        paths_(whole.check_),
        prefix_(whole.prefix_),
        shape_(whole.shape_),
        out_(whole.out_),
        html_(&text),
        jobs_(1) {}

  void render() {
    html() += "<section class=check id=" + prefix_ + ">\n<h2>";
    appendName(html(), check_.input);
    html() += "</h2>\n";
    renderSummary();
    renderMissingList();
    html() += "<h3>Dependency tree</h3>\n";
    std::vector<int32_t> deeper;
    renderList(shape_.roots, deeper);
    // `deeper` grows while its lists are written.
    for (size_t i = 0; i < deeper.size(); ++i) renderDeeperList(deeper[i], deeper);
    html() += "</section>\n";
    flushIfFull();
  }

 private:
  std::string& html() { return *html_; }
  // Only the writer of the whole section writes to the output.
  void flushIfFull() {
    if (html_ == &out_.text()) out_.flushIfFull();
  }
  const FileFindings& findingsAt(int32_t slot) const {
    return check_.findings[static_cast<size_t>(slot)];
  }

  std::string idOf(int32_t slot, const char* kind = "") const {
    std::string id;
    appendId(id, slot, kind);
    return id;
  }

  // The id of `slot`'s line (or of another `kind` of element of it).
  void appendId(std::string& out, int32_t slot, const char* kind = "") const {
    out += prefix_;
    out += '-';
    out += kind;
    char digits[16];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), slot);
    out.append(std::begin(digits), end.ptr);
  }

  // A file's name as a link to its line in the tree.
  void appendFileLink(int32_t slot) {
    html() += "<a href=#";
    appendId(html(), slot);
    closeName(html(), check_.names.at(slot)->name, "a");
  }

  void renderSummary() {
    const int64_t files = shape_.files;
    const int64_t missing = shape_.missing;
    const int64_t damaged = shape_.damaged;
    const int64_t caseMismatches = shape_.caseMismatches;
    const int64_t severalSpellings = shape_.severalSpellings;
    html() += "<table class=summary>\n<tr><th>input</th><td>";
    appendName(html(), check_.input);
    html() += "</td></tr>\n";
    // What needs doing first; a spelling in another case, which the tool
    // finds all the same, last and small.
    summaryRow("missing", missing, missing > 0);
    summaryRow("damaged models", damaged, damaged > 0);
    summaryRow("matching several spellings", severalSpellings, severalSpellings > 0);
    summaryRow("files", files, false);
    summaryRow("found only in another case", caseMismatches, false, true);
    html() += "</table>\n";
  }

  void summaryRow(const char* label, int64_t count, bool bad, bool minor = false) {
    html() += minor ? "<tr class=minor><th>" : "<tr><th>";
    html() += label;
    html() += bad ? "</th><td class=bad>" : "</th><td>";
    html() += withSeparators(count);
    html() += "</td></tr>\n";
  }

  // Every missing file, in report order: why, when it is not simply absent,
  // where it was looked for, the file it most probably meant, and the chain
  // of models that leads to it.
  void renderMissingList() {
    std::vector<int32_t> missing;
    for (int32_t slot = 0; slot < check_.names.count(); ++slot) {
      if (isMissing(check_.names.at(slot))) missing.push_back(slot);
    }
    if (missing.empty()) {
      html() += "<p class=all-there>Every file is there: none is missing.</p>\n";
      return;
    }
    const bool open = missing.size() <= static_cast<size_t>(kHtmlOpenLines);
    html() += open ? "<details class=missing open>" : "<details class=missing>";
    html() += "<summary><h3>Missing files (" +
              withSeparators(static_cast<int64_t>(missing.size())) + ")</h3></summary>\n<ol>\n";
    if (jobs_ < 2 || missing.size() < kThreadsFrom) {
      for (const int32_t slot : missing) {
        appendMissingItem(slot);
        flushIfFull();
      }
    } else {
      const size_t pieces = (missing.size() + kLinesAPiece - 1) / kLinesAPiece;
      out_.addPieces(pieces, jobs_, [&](size_t i, std::string& text) {
        CheckSection piece(*this, text);
        const size_t end = std::min(missing.size(), (i + 1) * kLinesAPiece);
        for (size_t k = i * kLinesAPiece; k < end; ++k) piece.appendMissingItem(missing[k]);
      });
    }
    html() += "</ol></details>\n";
  }

  // The item of one missing file in the list of them.
  void appendMissingItem(int32_t slot) {
    const FileFindings& findings = findingsAt(slot);
    html() += "<li>";
    appendFileLink(slot);
    if (findings.absence != platform::Absence::kNotFound) {
      html() += " <strong>";
      html() += platform::describeAbsence(findings.absence);
      html() += "</strong>";
    }
    html() += " looked for as ";
    appendName(html(), paths_.lookedFor(slot), "samp");
    if (!findings.hints().empty()) {
      const HintList::Item best = findings.hints()[0];
      html() += "; probably meant ";
      appendName(html(), paths_.hint(best), "samp", "class=hint");
      html() += " <small>(";
      html() += describeHintTier(best.tier);
      if (findings.hints().size() > 1) {
        html() +=
            ", +" + withSeparators(static_cast<int64_t>(findings.hints().size() - 1)) + " more";
      }
      html() += ")</small>";
    }
    if (findings.namedBy >= 0) {
      html() += "; level " + std::to_string(findings.depth) + ", named by ";
      renderChain(findings.namedBy);
    }
    html() += "</li>\n";
  }

  // The models from the input down to `parent`; of a long chain the input,
  // how many levels are left out and the nearest kChainModels.
  void renderChain(int32_t parent) {
    std::vector<int32_t> nearest;
    int32_t model = parent;
    while (model >= 0 && nearest.size() < static_cast<size_t>(kChainModels)) {
      nearest.push_back(model);
      model = findingsAt(model).namedBy;
    }
    if (model >= 0) {
      appendFileLink(shape_.rootOf[static_cast<size_t>(model)]);
      const int32_t skipped = findingsAt(nearest.back()).depth - 1;
      if (skipped > 0) html() += kChainStep + plural(skipped, "level", "levels");
      html() += kChainStep;
    }
    for (size_t i = nearest.size(); i-- > 0;) {
      appendFileLink(nearest[i]);
      if (i > 0) html() += kChainStep;
    }
  }

  // The line of one file in the tree: its name and verdict, and what else
  // the check found about it. The name is the line's only <code>: the
  // search reads it there.
  void appendLine(int32_t slot) {
    const NameEntry& entry = *check_.names.at(slot);
    const FileFindings& findings = findingsAt(slot);
    appendName(html(), entry.name);
    if (isMissing(&entry)) {
      html() += " <em>";
      html() += verdictWords(entry.existence);
      html() += "</em>";
      if (findings.absence != platform::Absence::kNotFound) {
        html() += ' ';
        html() += platform::describeAbsence(findings.absence);
      }
    } else {
      html() += " exists";
    }
    if (!findings.diskPath().empty()) {
      html() += ", found as ";
      appendName(html(), findings.diskPath(), "samp");
    }
    if (!findings.clashes().empty()) {
      html() += ", matches " + std::to_string(findings.clashes().size()) + " spellings: ";
      for (size_t i = 0; i < findings.clashes().size(); ++i) {
        if (i > 0) html() += ", ";
        appendName(html(), findings.clashes()[i], "samp");
      }
      html() += " (the first is used)";
    }
    if (findings.damage().kind != DamageKind::kNone) {
      html() += " <strong>damaged at byte " + std::to_string(findings.damage().offset) + ": ";
      appendHtmlText(html(), describeDamage(findings.damage()));
      html() += "</strong>";
    }
    if (findings.baseline != BaselineState::kNone) {
      html() += findings.baseline == BaselineState::kNew
                    ? " <strong>new</strong>"
                    : " <small>known from the baseline</small>";
    }
    if (!findings.hints().empty()) {
      html() += " <small>probably meant: ";
      const size_t shown = std::min(findings.hints().size(), kHintsShown);
      for (size_t i = 0; i < shown; ++i) {
        if (i > 0) html() += ", ";
        appendName(html(), paths_.hint(findings.hints()[i]), "samp");
      }
      appendHtmlText(html(), moreHints(findings.hints().size()));
      html() += "</small>";
    }
    const int32_t below = shape_.filesBelow[static_cast<size_t>(slot)];
    if (below > 0) {
      const int32_t missing = shape_.missingBelow[static_cast<size_t>(slot)];
      html() += " <small>" + plural(below, "file", "files") + " below";
      if (missing > 0) html() += ", " + withSeparators(missing) + " missing";
      html() += "</small>";
    }
  }

  // `<li id=... class=...>`: an id where links lead (models and missing
  // files), and the class the filter and the colours use: m for a missing
  // file, w for a model on the way to one.
  void openItem(int32_t slot) {
    const bool missing = isMissing(check_.names.at(slot));
    html() += "<li";
    if (missing || shape_.childCount(slot) > 0) {
      html() += " id=";
      appendId(html(), slot);
    }
    if (missing) {
      html() += " class=m";
    } else if (shape_.missingBelow[static_cast<size_t>(slot)] > 0) {
      html() += " class=w";
    }
    html() += '>';
  }

  // One file and, nested, what it names, down to kHtmlNestLevels levels;
  // true when its children follow.
  bool enter(int32_t slot, size_t level, std::vector<int32_t>& deeper) {
    openItem(slot);
    if (shape_.childCount(slot) == 0) {
      appendLine(slot);
      html() += "</li>\n";
      return false;
    }
    if (level + 1 >= static_cast<size_t>(kHtmlNestLevels)) {
      appendLine(slot);
      html() += " <a href=#" + idOf(slot, "d") + ">its files are listed below</a></li>\n";
      deeper.push_back(slot);
      return false;
    }
    html() +=
        shape_.open[static_cast<size_t>(slot)] ? "<details open><summary>" : "<details><summary>";
    appendLine(slot);
    html() += "</summary><ul>\n";
    return true;
  }

  struct Frame {
    int32_t slot;
    int32_t next;  // the index in `children` of the next child to list
    bool ownItem;  // the list is inside the model's own <li>, to be closed with it
    // Up to here in `children`, the run of files that name nothing that
    // starts at `next` is measured: each child is looked at once.
    int32_t measured = 0;
  };

  // A list of files and everything under them.
  void renderList(const std::vector<int32_t>& tops, std::vector<int32_t>& deeper) {
    html() += "<ul class=tree>\n";
    std::vector<Frame> stack;
    for (const int32_t top : tops) {
      if (enter(top, 0, deeper)) stack.push_back({top, firstChildOf(top), true});
      renderFrames(stack, deeper);
    }
    html() += "</ul>\n";
  }

  // The files under a model at the deepest level of a list, as a list of
  // their own.
  void renderDeeperList(int32_t slot, std::vector<int32_t>& deeper) {
    html() += "<div class=deeper id=" + idOf(slot, "d") + "><p>Under ";
    appendFileLink(slot);
    html() += ", level " + std::to_string(findingsAt(slot).depth) + ":</p>\n<ul class=tree>\n";
    std::vector<Frame> stack = {{slot, firstChildOf(slot), false}};
    renderFrames(stack, deeper);
    html() += "</ul>\n</div>\n";
  }

  int32_t firstChildOf(int32_t slot) const { return shape_.firstChild[static_cast<size_t>(slot)]; }

  // Depth first without recursion: a chain of models can be very long. A
  // model with more than kHtmlGroupSize files lists them in closed groups of
  // that many, so that opening it lays out a line per group.
  void renderFrames(std::vector<Frame>& stack, std::vector<int32_t>& deeper) {
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const int32_t first = firstChildOf(frame.slot);
      const int32_t count = shape_.childCount(frame.slot);
      const bool grouped = count > kHtmlGroupSize;
      if (frame.next == first + count) {
        if (grouped) html() += "</ul></details></li>\n";
        if (frame.ownItem) html() += "</ul></details></li>\n";
        stack.pop_back();
        continue;
      }
      if (frame.next >= frame.measured) {
        // A long run of files that name nothing (most of a big folder's
        // model) is made in pieces on several threads: their lines stand
        // on their own.
        int32_t end = frame.next;
        while (end < first + count && shape_.childCount(childAt(end)) == 0) ++end;
        frame.measured = end + 1;
        if (jobs_ >= 2 && static_cast<size_t>(end - frame.next) >= kThreadsFrom) {
          const int32_t from = frame.next;
          const size_t pieces = (static_cast<size_t>(end - from) + kLinesAPiece - 1) / kLinesAPiece;
          const int32_t slot = frame.slot;
          const size_t level = stack.size();
          out_.addPieces(pieces, jobs_, [&](size_t i, std::string& text) {
            CheckSection piece(*this, text);
            const int32_t pieceFrom = from + static_cast<int32_t>(i * kLinesAPiece);
            const int32_t pieceEnd = std::min(end, pieceFrom + static_cast<int32_t>(kLinesAPiece));
            for (int32_t at = pieceFrom; at < pieceEnd; ++at) piece.appendChild(slot, at, level);
          });
          frame.next = end;
          continue;
        }
      }
      const int32_t at = frame.next++;
      const int32_t child = appendChild(frame.slot, at, stack.size());
      if (shape_.childCount(child) > 0 && enter(child, stack.size(), deeper))
        stack.push_back({child, firstChildOf(child), true});
      flushIfFull();
    }
  }

  int32_t childAt(int32_t at) const { return shape_.children[static_cast<size_t>(at)]; }

  // What comes of `parent`'s child at `at` in `children` before its line: the
  // start of its group, when it starts one. A child that names nothing gets
  // its line here too. Returns the child.
  int32_t appendChild(int32_t parent, int32_t at, size_t level) {
    const int32_t count = shape_.childCount(parent);
    const int32_t index = at - firstChildOf(parent);
    if (count > kHtmlGroupSize && index % kHtmlGroupSize == 0) {
      if (index > 0) html() += "</ul></details></li>\n";
      openGroup(parent, index);
    }
    const int32_t child = childAt(at);
    if (shape_.childCount(child) == 0) {
      std::vector<int32_t> none;  // a file that names nothing has no deeper list
      enter(child, level, none);
    }
    return child;
  }

  // The group of files from `index` on among the children of `slot`; its
  // class is w when it holds a missing file, for the filter.
  void openGroup(int32_t slot, int32_t index) {
    const int32_t count = shape_.childCount(slot);
    const int32_t end = std::min(count, index + kHtmlGroupSize);
    int64_t missing = 0;
    for (int32_t i = index; i < end; ++i) {
      const auto child = static_cast<size_t>(
          shape_.children[static_cast<size_t>(firstChildOf(slot)) + static_cast<size_t>(i)]);
      missing += (isMissing(entryAt(check_, child)) ? 1 : 0) + shape_.missingBelow[child];
    }
    html() += missing > 0 ? "<li class=\"group w\">" : "<li class=group>";
    html() += "<details><summary>files " + withSeparators(index + 1) + "\u2013" +
              withSeparators(end) + " of " + withSeparators(count);
    if (missing > 0) html() += ", " + withSeparators(missing) + " missing";
    html() += "</summary><ul>\n";
  }

  const Check& check_;
  ShownPaths paths_;
  const std::string prefix_;
  std::unique_ptr<const TreeShape> ownShape_;  // none in a piece's writer
  const TreeShape& shape_;
  ReportOutput& out_;
  std::string* html_;  // where the lines go
  int jobs_;
};

void renderHead(const std::vector<Check>& checks, std::string& html) {
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>depcheck: ";
  if (checks.size() == 1) {
    appendHtmlText(html, checks.front().input);
  } else {
    html += plural(static_cast<int64_t>(checks.size()), "model", "models");
  }
  html += "</title>\n<style>\n";
  html += kHtmlStyle;
  html += "</style>\n</head>\n";
}

void renderHeader(const std::vector<Check>& checks, const HtmlContext& context, std::string& html) {
  html += "<body>\n<header>\n<h1>Dependency check</h1>\n<p class=made>";
  if (checks.size() != 1)
    html += plural(static_cast<int64_t>(checks.size()), "model", "models") + ", ";
  html += "checked ";
  appendHtmlText(html, context.date);
  html += " by ";
  appendHtmlText(html, context.version);
  if (context.options.missingOnly)
    html += "; only the missing files and the way to them are listed";
  html +=
      "</p>\n"
      "<div id=\"controls\" hidden>"
      "<label><input type=\"checkbox\" id=\"only-missing\"> missing only</label> "
      "<input type=\"search\" id=\"search\" placeholder=\"search names\" "
      "aria-label=\"search names\"> "
      "<button type=\"button\" id=\"expand\">expand all</button> "
      "<button type=\"button\" id=\"collapse\">collapse all</button> "
      "<span id=\"note\" role=\"status\"></span></div>\n"
      "</header>\n";
}

}  // namespace

HtmlContext makeHtmlContext(const std::string& version, const ReportOptions& options) {
  HtmlContext context;
  context.version = version;
  const std::time_t now = std::time(nullptr);
  char date[32] = "";
  if (const std::tm* utc = std::gmtime(&now)) {
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", utc);
  }
  context.date = date;
  context.options = options;
  return context;
}

void renderHtmlReport(const std::vector<Check>& checks, const HtmlContext& context,
                      ReportOutput& out) {
  renderHead(checks, out.text());
  renderHeader(checks, context, out.text());
  for (size_t i = 0; i < checks.size(); ++i) {
    CheckSection(checks[i], context, "c" + std::to_string(i), out).render();
  }
  out.text() += "<script>\n";
  out.text() += kHtmlScript;
  out.text() += "</script>\n</body>\n</html>\n";
}

}  // namespace depcheck
