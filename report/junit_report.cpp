/*
 * Builds a JUnit XML document out of dependency checks. Each check becomes one testcase whose text
 * gathers in cases_ while tests_ and failures_ count along. finish() writes the opening tags
 * first, and those carry the totals, so the cases must wait in memory until the last add() is
 * done.
 */
#include "report/junit_report.h"

#include "platform/path_text.h"
#include "report/check_paths.h"
#include "report/finding_text.h"

namespace depcheck {

// The byte escaping runs first, into a copy, because XML 1.0 bars most control characters even as
// references; the markup characters are then replaced in its result. For example, `a<b&c` comes
// out as `a&lt;b&amp;c`. An apostrophe stays as it is, which suits attributes because
// putAttribute() quotes them with `"`.
void appendXmlText(std::string& out, std::string_view text) {
  std::string safe;
  appendUtf8Escaped(safe, text);
  for (const char c : safe) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

namespace {

void putAttribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  appendXmlText(out, value);
  out += '"';
}

void putLines(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    appendXmlText(out, line);
    // Added after the escaping, so it stays a real line break.
    out += '\n';
  }
}

}  // namespace

void JunitReport::add(const JunitCase& testCase) {
  ++tests_;
  std::string& out = cases_;
  out += "    <testcase";
  putAttribute(out, "classname", testCase.className);
  putAttribute(out, "name", testCase.name);
  if (testCase.failures.empty() && testCase.notes.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  if (!testCase.failures.empty()) {
    // Counts failed cases, not missing files: three missing files add 1 here and give the message
    // "3 files missing".
    ++failures_;
    const size_t count = testCase.failures.size();
    out += "      <failure";
    putAttribute(out, "type", "missing-file");
    putAttribute(out, "message",
                 std::to_string(count) + (count == 1 ? " file missing" : " files missing"));
    out += ">\n";
    putLines(out, testCase.failures);
    out += "      </failure>\n";
  }
  // Notes alone leave the case passed, since failures_ is untouched and no failure element is
  // written.
  if (!testCase.notes.empty()) {
    out += "      <system-out>\n";
    putLines(out, testCase.notes);
    out += "      </system-out>\n";
  }
  out += "    </testcase>\n";
}

void JunitReport::add(const Check& check) {
  CheckPaths paths(check, check.input, platform::kSeparator);
  JunitCase testCase;
  testCase.name = paths.of(0);
  const std::string folder = platform::directoryPart(testCase.name);
  // A name without a folder part is grouped under ".".
  testCase.className = folder.empty() ? "." : folder;
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr) continue;
    const FileFindings& findings = check.findings[static_cast<size_t>(slot)];
    if (isMissing(entry)) {
      // Slot 0 is the checked file itself, so it is reported by the input text instead of an
      // entry's name.
      std::string line = missingFileMessage(slot == 0 ? check.input : entry->name, findings.absence,
                                            paths.of(slot));
      // A negative index means that no model is recorded as naming the file.
      if (findings.namedBy >= 0) {
        line += ", named by '";
        line += paths.ofModel(findings.namedBy);
        line += '\'';
      }
      testCase.failures.push_back(std::move(line));
    }
    if (findings.damage().kind != DamageKind::kNone) {
      testCase.notes.push_back(damagedModelMessage(paths.of(slot), findings.damage()));
    }
  }
  add(testCase);
  out_.flushIfFull();
}

void JunitReport::finish(const std::vector<std::string>& notes) {
  std::string& out = out_.text();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      "<!-- Written by depcheck. Names are bytes: a control byte, DEL, a byte that is not "
      "UTF-8 and the characters U+FFFE and U+FFFF are written as \\xNN. -->\n";
  const std::string counts = " tests=\"" + std::to_string(tests_) + "\" failures=\"" +
                             std::to_string(failures_) + "\" errors=\"0\"";
  out += "<testsuites name=\"depcheck\"" + counts + ">\n";
  out += "  <testsuite name=\"depcheck\"" + counts + " skipped=\"0\">\n";
  out += cases_;
  // Swapping with an empty string gives up the buffer, whereas clear() would usually keep its
  // capacity.
  std::string().swap(cases_);
  if (!notes.empty()) {
    out += "    <system-out>\n";
    putLines(out, notes);
    out += "    </system-out>\n";
  }
  out += "  </testsuite>\n";
  out += "</testsuites>\n";
}

}  // namespace depcheck
