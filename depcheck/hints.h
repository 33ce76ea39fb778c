#ifndef DEPCHECK_DEPCHECK_HINTS_H_
#define DEPCHECK_DEPCHECK_HINTS_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "depcheck/dependency_check.h"
#include "platform/file_system.h"

// Looks for what a missing name probably meant, cheapest first, and stops at
// the first tier that finds something:
//  1. the same stem with another extension in the same folder ('hull.png' or
//     'hull.mip.bak' for 'hull.mip'): a file not converted yet;
//  2. the same file name in another folder below the input model's folder or
//     below a searched folder: a file that moved;
//  3. the names of the same folder that are fewest edits away, at most a third
//     of the name's length: a typo.
// Matches in one tier are all kept, the closest folder first. Folder listings
// come from the file system's cache; the files below the searched folders
// are listed once per run, and only when some name is missing.
class HintFinder {
 public:
  // `searchFolders` are seen from the start directory, as given; up to
  // `jobs` threads look at the missing names of a check.
  HintFinder(platform::FileSystem& files, std::vector<std::string> searchFolders, int jobs = 1);
  ~HintFinder();
  HintFinder(const HintFinder&) = delete;
  HintFinder& operator=(const HintFinder&) = delete;

  // Fills the hints of every missing file of `check`. Any thread may call
  // it; a name seen from one folder is looked into once.
  void addHints(Check& check);

  struct Listing;
  struct Tree;

 private:
  // The listing of `folder` seen from `base`, by name, listed and sorted by
  // the first thread that needs it; others wait for it.
  const Listing& listing(const std::string& base, const std::string& folder);
  // The files below `folder`, the same way.
  const Tree& tree(const std::string& folder);
  // Whether every tree a check seen from `base` needs is listed already.
  bool treesListed(const std::string& base);
  // Tier 2: the same file name in another folder below `roots`.
  std::vector<Hint> otherFolders(const std::string& base, const std::string& name,
                                 const std::vector<const Tree*>& roots) const;
  // Finds the hints of `missing` (slots of `check`), none of them known.
  void findHints(Check& check, const std::vector<int32_t>& missing);

  platform::FileSystem& files_;
  std::vector<std::string> searchFolders_;
  int jobs_;
  std::mutex mutex_;  // for the maps below; what they hold is filled once
  // The hints found, by the check's folder and the name.
  std::unordered_map<std::string, HintList> found_;
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings_;
  std::unordered_map<std::string, std::unique_ptr<Tree>> trees_;
};

// The most edits a name of `length` bytes may be away from a likely match.
inline int typoBound(size_t length) { return static_cast<int>(length / 3); }

// In words, for reports: "other extension", "other folder", "similar name".
const char* describeHintTier(HintTier tier);

#endif  // DEPCHECK_DEPCHECK_HINTS_H_
