#ifndef DEPCHECK_BASELINE_BASELINE_H_
#define DEPCHECK_BASELINE_BASELINE_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/check.h"

namespace depcheck {

// The missing files of an earlier JSON report of this tool (one check, a
// non-empty list of checks, or a document with a "checks" list of them). A
// file missing now is known when the baseline has the same input, the same
// missing name and the same model naming it. Names are compared as the tool
// compares them: ASCII case folded, either separator, '..' as text. Inputs
// are compared as files: each made absolute from the start directory, '.'
// and '..' folded away as text, folded the same way, or, where that text
// differs (a path through a link), by the identity of the file it names. An
// input written relative to the baseline's own folder ("inputFrom":
// "baseline") is seen from there. The roots of an audit's report are also
// kept by their paths below its folder, for an audit marking its own roots,
// from whatever directory either audit was run in.
class Baseline {
 public:
  // False, with the reason in `error`, when `path` cannot be read or is not
  // a report of this tool, or of a newer form than this tool reads.
  bool read(const std::string& path, std::string& error);
  // Takes a document's text as read from `path`.
  bool parse(const std::string& text, const std::string& path, std::string& error);

  // Marks each missing file of `check` new or known, and counts them and the
  // files of the baseline that are not missing any more (which, with
  // `keepFixed`, it lists in `BaselineCounts::fixedFiles`).
  void mark(Check& check) const;
  // The same for the check of an audit's root, `root` below the audited
  // folder: known from the root of that path in an audit's report, if the
  // baseline is one.
  void markRoot(Check& check, const std::string& root) const;

  // List the fixed files of each check marked: for a report that shows them.
  bool keepFixed = false;

 private:
  // The start directory, which inputs are made absolute from; empty when
  // it is unknown.
  std::string from_;
  using Keys = std::unordered_set<std::string>;
  void markWith(Check& check, const Keys* keys) const;
  // Missing files by input, each as its name and the name of its model.
  std::unordered_map<std::string, Keys> missing_;
  // The inputs that name a file, by its identity: the key of each in
  // `missing_`.
  std::map<std::pair<uint64_t, uint64_t>, std::string> inputsByIdentity_;
  // An audit's missing files by root, below its folder (as compared).
  std::unordered_map<std::string, Keys> missingByRoot_;
};

// `path` (seen from the start directory) as seen from `folder` (also seen
// from there), in `relative`, for storing in a baseline written to `folder`.
// False when it cannot be: one is absolute and the other is not, or the way
// from `folder` would need the start directory's own name.
bool relativeTo(const std::string& folder, const std::string& path, std::string& relative);

}  // namespace depcheck

#endif  // DEPCHECK_BASELINE_BASELINE_H_
