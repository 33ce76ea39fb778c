#ifndef DEPCHECK_HINTS_FOLDER_LISTING_H_
#define DEPCHECK_HINTS_FOLDER_LISTING_H_

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/packed_strings.h"
#include "platform/file_system.h"

namespace depcheck {

// The folder listings and trees the hint finder looks in, and the text of
// the paths it compares.

// How far the making of a listing or a tree has come.
enum MadeState { kNotMade, kBeingMade, kMade };

// The files of one folder, by folded name: the other extensions of a stem
// are one range of it, and names sharing a beginning sit side by side.
struct FolderListing {
  std::atomic<int> state{kNotMade};
  // The files' names as on disk, in the order of their folded names: the
  // hints found here point into them.
  std::shared_ptr<PackedStrings> onDisk = std::make_shared<PackedStrings>();
  size_t count() const { return onDisk->size(); }
  // A file's name folded. Most names have no capital letter and are their
  // own folded name, read where they stand on disk; only the others are
  // kept a second time, folded, in `foldedCapitals` (the k-th of the names
  // with a capital is the k-th there).
  std::string_view name(size_t file) const {
    if (hasCapital.empty()) return onDisk->at(file);
    const uint64_t word = hasCapital[file / 64];
    const uint64_t bit = uint64_t{1} << (file % 64);
    if ((word & bit) == 0) return onDisk->at(file);
    return foldedCapitals.at(capitalsBefore[file / 64] +
                             static_cast<size_t>(__builtin_popcountll(word & (bit - 1))));
  }
  PackedStrings foldedCapitals;
  // A bit a file, set for the names with a capital; and, for each 64 files,
  // how many of the files before them have one. Both empty when none has.
  std::vector<uint64_t> hasCapital;
  std::vector<uint32_t> capitalsBefore;
  // For the names one edit away, tried by making them: the first file of
  // each folded name by the name's hash (open addressing on its low bits,
  // with its high 32 bits and index + 1, 0 for none).
  std::vector<std::pair<uint32_t, uint32_t>> byHash;
  // The bytes the names of each length hold at each place, 256 bits a place
  // (bytesAt[length][place]): a name one edit away from another holds at the
  // place of the edit a byte that some name of its length holds there, so
  // only those are tried.
  using Bytes = std::array<uint64_t, 4>;
  std::vector<std::vector<Bytes>> bytesAt;
  // For each length of bytesAt, how many names one edit away from a name
  // of that length there could be (see near_names.h).
  std::vector<size_t> probesOfLength;
  // A bit set by each name's hash: small enough to stay in the processor's
  // cache, and sparse enough that most names that are not there cost no
  // trip to the table.
  std::vector<uint64_t> mayHave;
  int filterShift = 0;  // the filter has 2^filterShift bits
  // The hash of each folded name's shape (see near_names.h), in the order
  // of `folded`: a name of the missing one's shape differs from it only in
  // its digits, and is passed over as a typo without being measured; and
  // for each name, the next one of another shape, so that a run of one
  // shape (a numbered series, most of a big folder) is passed over at once.
  // Made by the first look for a name with a digit; empty when no name of
  // the folder has one, as then no name differs from another only in them.
  mutable std::vector<uint64_t> shapes;
  mutable std::vector<uint32_t> shapeRunEnds;
  mutable std::atomic<bool> shapesMade{false};
  int threads = 1;  // that what is made of it later may use
  mutable std::mutex shapesMutex;
  // Its folder as its hints begin ("Textures/"), for the names that write
  // it otherwise ("textures/") seen from a model's folder: asked of the file
  // system once, by the first thread that needs it. By "base\0written".
  mutable std::mutex spellingsMutex;
  mutable std::vector<std::pair<std::string, std::string>> spellings;

  // A listing that failed half way: nothing in it.
  void forget() {
    onDisk->clear();
    foldedCapitals.clear();
    hasCapital.clear();
    capitalsBefore.clear();
    byHash.clear();
    bytesAt.clear();
    probesOfLength.clear();
    mayHave.clear();
    filterShift = 0;
    shapes.clear();
    shapeRunEnds.clear();
    shapesMade = false;
  }
};

// The files below one searched folder, by the hash of their folded file
// names. A tree may hold every file of a game, and it is made whole for
// every run with something missing: each folder's paths are kept once, the
// files' names end to end in one text, and the index is a table of chains
// made in one pass, not a map with a node per name.
struct FolderTree {
  std::atomic<int> state{kNotMade};  // once kMade, it may be read without waiting
  std::string folder;                // as given, for the paths of its hints
  struct Folder {
    std::string resolved;  // what `Found::resolved` gives its files, less their names
    std::string relative;  // below the tree's folder: "" or "sub/dir/"
    uint32_t firstFile;    // its files follow those of the folders before it
  };
  std::vector<Folder> folders;
  // File i is named by names.at(i), in the last folder whose first file is
  // not after it.
  PackedStrings names;
  // The files by hash: heads[hash & mask] is the first of a chain, next[i]
  // the one after file i; kNone ends a chain.
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> heads;
  std::vector<uint32_t> next;

  size_t count() const { return names.size(); }
  std::string_view name(uint32_t file) const { return names.at(file); }
  const Folder& folderOf(uint32_t file) const {
    const auto after =
        std::upper_bound(folders.begin(), folders.end(), file,
                         [](uint32_t one, const Folder& folder) { return one < folder.firstFile; });
    return *(after - 1);
  }
  std::string relative(uint32_t file) const {
    return folderOf(file).relative + std::string(name(file));
  }
  std::string resolved(uint32_t file) const {
    return folderOf(file).resolved + std::string(name(file));
  }
  void add(const platform::TreeFolder& folder) {
    folders.push_back(Folder{std::string(folder.resolved), std::string(folder.relative),
                             static_cast<uint32_t>(names.size())});
    for (const std::string_view file : folder.files) names.add(file);
  }
  // Not a folder that could be listed, or a tree that failed half way: no
  // files.
  void forget() {
    folders.clear();
    names.clear();
    heads.clear();
    next.clear();
  }
  void index() {
    size_t size = 16;
    while (size < count()) size *= 2;
    heads.assign(size, kNone);
    next.assign(count(), kNone);
    for (uint32_t file = 0; file < count(); ++file) {
      uint32_t& head = heads[foldedHash(name(file)) & (size - 1)];
      next[file] = head;
      head = file;
    }
  }
  // The files named `leaf` (folded), in path order: byte order of their
  // paths below the folder.
  std::vector<uint32_t> named(std::string_view leaf, uint32_t hash) const {
    std::vector<uint32_t> found;
    if (heads.empty()) return found;
    for (uint32_t file = heads[hash & (heads.size() - 1)]; file != kNone; file = next[file]) {
      if (equalFolded(name(file), leaf)) found.push_back(file);
    }
    std::sort(found.begin(), found.end(),
              [&](uint32_t a, uint32_t b) { return relative(a) < relative(b); });
    return found;
  }
};

// Folds and sorts what a listing read into `listing`, a big one on up to
// `jobs` threads; `listed` is left empty.
void sortListing(std::vector<platform::FolderEntry>& listed, FolderListing& listing, int jobs = 1);

// How many names one edit away from a name of `length` bytes the listing
// could hold: one for each drop and swap, and one for each byte some name
// of the length holds at each place. The listing keeps them by length.
size_t countProbes(const FolderListing& listing, size_t length);

// Tier 1: the files of the folder whose names are the stem and a dot and
// anything else ("hull." for 'hull.mip'), the closest first (the fewest
// edits away: 'hull.png' before 'hull.mip.bak'), ties in the listing's order.
std::vector<uint32_t> otherExtensions(const FolderListing& listing, const std::string& leaf);

// A name's hash as a polynomial in its bytes, so that the hash of a name one
// edit away follows from the name's own in a few steps.
constexpr uint64_t kHashBase = 0x100000001b3ull;
uint64_t nameHash(std::string_view name);
// A name's bit in a listing's filter. The hash's own top bits hardly change
// between names one edit apart at the end: mixed, they do.
uint64_t filterBit(uint64_t hash, int shift);
// What a listing's table keeps of a hash whose low bits chose the slot.
uint32_t highBits(uint64_t hash);

// The text of a path from the start directory, folded, '/' between folders.
std::string foldedPath(std::string_view base, std::string_view name);

// The key of a folder's listing or tree: its path from the start directory
// as the file system is asked for it, '/' between folders. Not folded: on a
// disk where case counts, "Tex" and "tex" are two folders, each listed as
// its own, whichever a run asks for first.
std::string folderKey(std::string_view base, std::string_view folder);

// `folder` as a prefix of the paths inside it: "textures/a/", "" for none.
std::string folderPrefix(std::string folder);

// How many folders apart two files are: up from the first one's folder to
// the folder both are in, then down to the second one's.
size_t folderDistance(const std::string& a, const std::string& b);

// The length of the beginning `a` and `b` share.
size_t commonPrefix(std::string_view a, std::string_view b);

// The first index from `first` to `last` for which `before` is false, where
// it is true for every index before that one and false for every one after.
template <typename Before>
size_t partitionPoint(size_t first, size_t last, const Before& before) {
  while (first < last) {
    const size_t middle = first + (last - first) / 2;
    if (before(middle)) {
      first = middle + 1;
    } else {
      last = middle;
    }
  }
  return first;
}

}  // namespace depcheck

#endif  // DEPCHECK_HINTS_FOLDER_LISTING_H_
