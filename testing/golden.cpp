/*
 * Turns what a run wrote into text that can be compared, and a mismatch into a message that can be
 * read. maskVarying replaces the parts that change from run to run, so it has to be applied before
 * texts are stored or compared. shortDiff cuts two texts into lines, finds what they share and
 * renders the rest through visible, which spells out control bytes; shellWord leans on visible
 * too. snapshotTree reads a whole folder into memory, so that a picture taken before a run can be
 * held against one taken after it.
 */
#include "testing/golden.h"

#include <algorithm>
#include <regex>

#include "testing/temp_dir.h"

namespace depcheck {

namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. An empty `from` would match at every position and the loop would not end, hence the early
// return.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The header line of the check's and the audit's HTML pages.
void maskHtmlHeader(std::string& text) {
  // The version ends at a space, ';' or '<', so "1.2.0-rc1; only the missing files" keeps
  // everything from the ';' on.
  static const std::regex made(
      "(checked|audited) [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} UTC by depcheck "
      "[^ ;<]+( \\(commit [0-9a-f]+(-modified)?\\))?");
  const std::string marker = "<p class=made>";
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    // A last line without a line feed gives npos, which min turns into the end of the text.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    const std::string masked = std::regex_replace(line, made, "$1 <date> by depcheck <version>");
    text.replace(at, end - at, masked);
  }
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    // The line feed stays part of the line, so "b" and "b\n" compare as different; a text that
    // ends in one gives no empty last line.
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

// A line of a diff: without its line feed, and said when it has none.
std::string diffLine(char sign, const std::string& line) {
  const bool ended = !line.empty() && line.back() == '\n';
  std::string shown = visible(ended ? line.substr(0, line.size() - 1) : line);
  if (!ended) shown += "  (no line feed at the end)";
  return std::string(1, sign) + shown + "\n";
}

}  // namespace

std::string maskVarying(const std::string& text, const std::vector<std::string>& folders) {
  std::string masked = text;
  maskHtmlHeader(masked);
  std::vector<std::string> longestFirst = folders;
  // With "/tmp/t" replaced before "/private/tmp/t", the longer spelling would be left as
  // "/private<tmp>".
  std::sort(longestFirst.begin(), longestFirst.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& folder : longestFirst) replaceAll(masked, folder, "<tmp>");
  static const std::regex reportTemporary("\\.[0-9]+-[0-9a-f]+\\.tmp");
  static const std::regex copyTemporary("\\.depcheck-[0-9]+-");
  masked = std::regex_replace(masked, reportTemporary, ".<pid>.tmp");
  masked = std::regex_replace(masked, copyTemporary, ".depcheck-<pid>-");
  return masked;
}

std::string visible(const std::string& bytes) {
  std::string shown;
  for (const char c : bytes) {
    // A plain char may be signed: byte 0xe9 would be negative and index outside the digits below.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte > 0x7e || c == '\\') {
      // High half first: 0x1b gives "\x1b". A backslash becomes \x5c, so a backslash followed by
      // 'n' in the bytes cannot be mistaken for a line feed.
      static const char digits[] = "0123456789abcdef";
      shown += "\\x";
      shown += digits[byte >> 4];
      shown += digits[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string shortDiff(const std::string& expected, const std::string& actual, size_t maxLines) {
  if (expected == actual) return "";
  const std::vector<std::string> a = splitLines(expected);
  const std::vector<std::string> b = splitLines(actual);
  // Common lines at both ends, then a longest common subsequence of what is
  // left when that is small enough; otherwise the middle shows as replaced.
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // Subtracting `head` keeps the two ends from overlapping: two equal lines against one give head
  // 1, tail 0 and one removed line.
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail;
  const size_t m = b.size() - head - tail;
  // Each line of the middle: ' ' kept, '-' only in expected, '+' only in actual.
  std::vector<std::pair<char, std::string>> middle;
  if (n * m <= 4000000) {
    std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
    // common[i][j] is the length of the longest common subsequence of the middles from i and j on.
    // Each cell needs its neighbours below and to the right, so filling runs backwards; the extra
    // row and column of zeros stand for an exhausted side.
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        common[i][j] = a[head + i] == b[head + j] ? common[i + 1][j + 1] + 1
                                                  : std::max(common[i + 1][j], common[i][j + 1]);
      }
    }
    size_t i = 0;
    size_t j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        middle.emplace_back(' ', a[head + i++]);
        ++j;
      } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
        middle.emplace_back('-', a[head + i++]);
      } else {
        middle.emplace_back('+', b[head + j++]);
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) middle.emplace_back('-', a[head + i]);
    for (size_t j = 0; j < m; ++j) middle.emplace_back('+', b[head + j]);
  }
  std::string diff = "first difference at line " + std::to_string(head + 1) + "\n";
  size_t shown = 0;
  if (head > 0) diff += diffLine(' ', a[head - 1]);
  bool skipped = false;
  for (size_t k = 0; k < middle.size() && shown < maxLines; ++k) {
    const bool changeNear = middle[k].first != ' ' || (k > 0 && middle[k - 1].first != ' ') ||
                            (k + 1 < middle.size() && middle[k + 1].first != ' ');
    if (!changeNear) {
      skipped = true;
      continue;
    }
    if (skipped) diff += "...\n";
    skipped = false;
    diff += diffLine(middle[k].first, middle[k].second);
    ++shown;
  }
  if (shown == maxLines) {
    diff += "(more differences follow)\n";
  } else if (tail > 0) {
    diff += diffLine(' ', a[a.size() - tail]);
  }
  return diff;
}

std::string shellWord(const std::string& argument) {
  // An empty argument is not plain: it becomes $'', which a shell still passes on as an argument.
  const bool plain = !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string("-_./=,:%+@").find(c) != std::string::npos;
  });
  if (plain) return argument;
  std::string word = "$'";
  for (const char c : argument) {
    if (c == '\'') {
      word += "\\'";
    } else if (c == '\t') {
      word += "\\t";
    } else if (c == '\\') {
      word += "\\\\";
    } else {
      word += visible(std::string(1, c));
    }
  }
  return word + "'";
}

std::map<std::string, TreeItem> snapshotTree(const fs::path& root) {
  std::map<std::string, TreeItem> items;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    TreeItem item;
    item.folder = it->is_directory() && !it->is_symlink();
    if (!item.folder) {
      item.bytes = readFile(it->path());
      // With the time, a file rewritten with the same bytes can be told from one left alone.
      item.changed = fs::last_write_time(it->path());
    }
    items[it->path().lexically_relative(root).generic_string()] = item;
  }
  return items;
}

}  // namespace depcheck
