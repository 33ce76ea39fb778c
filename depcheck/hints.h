#ifndef DEPCHECK_DEPCHECK_HINTS_H_
#define DEPCHECK_DEPCHECK_HINTS_H_

#include <cstdint>
#include <memory>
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

  // Fills the hints of every missing file of `check`.
  void addHints(Check& check);

  struct Listing;
  struct Tree;

 private:
  // The listing of `folder`, from the file system the first time (`fresh`:
  // then it still has to be sorted).
  Listing& listing(const std::string& base, const std::string& folder, bool& fresh);
  const Tree& tree(const std::string& folder);
  // Tier 2: the same file name in another folder below `roots`.
  std::vector<Hint> otherFolders(const std::string& base, const std::string& name,
                                 const std::vector<const Tree*>& roots) const;

  platform::FileSystem& files_;
  std::vector<std::string> searchFolders_;
  int jobs_;
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings_;
  std::unordered_map<std::string, std::unique_ptr<Tree>> trees_;
};

// The most edits a name of `length` bytes may be away from a likely match.
inline int typoBound(size_t length) { return static_cast<int>(length / 3); }

// In words, for reports: "other extension", "other folder", "similar name".
const char* describeHintTier(HintTier tier);

#endif  // DEPCHECK_DEPCHECK_HINTS_H_
