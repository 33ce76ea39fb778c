#ifndef DEPCHECK_TESTING_GOLDEN_H_
#define DEPCHECK_TESTING_GOLDEN_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Golden outputs: what the built tool writes (standard output and error,
// exit status, files) recorded under testing/golden and compared byte for
// byte, so that any change of any output fails a test until the goldens are
// regenerated on purpose.

namespace depcheck {

// Replaces what differs between runs and machines with a fixed text:
//   - in an HTML report's header, the date, the version and the commit
//     ("checked 2027-01-03 01:18 UTC by depcheck 1.0.0 (commit 0123abcd-modified)"
//     becomes "checked <date> by depcheck <version>");
//   - each of `folders` (the run's temporary folder, spelt in its several
//     ways) becomes "<tmp>";
//   - the process id and clock in the names of temporary files
//     (".Ship.wob.1234-5f3a.tmp", ".depcheck-1234-7-hull.mip") become "<pid>".
std::string maskVarying(const std::string& text, const std::vector<std::string>& folders);

// Bytes made safe and visible in a message: control bytes, '\' and bytes
// above 0x7e as \xNN (a line feed as \n, a carriage return as \r).
std::string visible(const std::string& bytes);

// A short line diff of two texts for a failure message: "-" lines of
// `expected`, "+" lines of `actual`, a line of context around each change,
// at most `maxLines` lines; empty when the texts are the same.
std::string shortDiff(const std::string& expected, const std::string& actual, size_t maxLines = 40);

// One argument as a shell reads it: as it stands when it is plain, otherwise
// in $'...' with its special bytes escaped.
std::string shellWord(const std::string& argument);

// Everything below a folder: each file's bytes and time of change, and each
// folder, by path relative to it with '/' between names.
struct TreeItem {
  bool folder = false;
  std::string bytes;
  std::filesystem::file_time_type changed;
};
std::map<std::string, TreeItem> snapshotTree(const std::filesystem::path& root);

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_GOLDEN_H_
