#ifndef DEPCHECK_DEPCHECK_BASELINE_H_
#define DEPCHECK_DEPCHECK_BASELINE_H_

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "depcheck/dependency_check.h"

// The missing files of an earlier JSON report of this tool (one check, a
// non-empty list of checks, or a document with a "checks" list of them). A
// file missing now is known when the baseline has the same input, the same
// missing name and the same model naming it. Names are compared as the tool
// compares them: ASCII case folded, either separator, '..' as text. Inputs
// are compared as files: each made absolute from the start directory, '.'
// and '..' folded away as text, folded the same way. An input written
// relative to the baseline's own folder ("inputFrom": "baseline") is seen
// from there.
class Baseline {
 public:
  // False, with the reason in `error`, when `path` cannot be read or is not
  // a report of this tool, or of a newer form than this tool reads.
  bool read(const std::string& path, std::string& error);
  // Takes a document's text as read from `path`.
  bool parse(const std::string& text, const std::string& path, std::string& error);

  // Marks each missing file of `check` new or known, and counts them and the
  // files of the baseline that are not missing any more.
  void mark(Check& check) const;

 private:
  // The start directory, which inputs are made absolute from; empty when
  // it is unknown.
  std::string from_;
  // Missing files by input, each as its name and the name of its model.
  std::unordered_map<std::string, std::unordered_set<std::string>> missing_;
};

// `path` (seen from the start directory) as seen from `folder` (also seen
// from there), in `relative`, for storing in a baseline written to `folder`.
// False when it cannot be: one is absolute and the other is not, or the way
// from `folder` would need the start directory's own name.
bool relativeTo(const std::string& folder, const std::string& path, std::string& relative);

#endif  // DEPCHECK_DEPCHECK_BASELINE_H_
