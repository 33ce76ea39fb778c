#include "hints/hint_finder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "base/in_parallel.h"
#include "platform/copy_file.h"
#include "platform/memory.h"
#include "platform/path_text.h"

namespace depcheck {

// How far the making of a listing or a tree has come.
enum MadeState { kNotMade, kBeingMade, kMade };

// The files of one folder, by folded name: the other extensions of a stem
// are one range of it, and names sharing a beginning sit side by side.
struct HintFinder::Listing {
  std::atomic<int> state{kNotMade};
  // The files' names folded, in order, end to end.
  PackedStrings folded;
  size_t count() const { return folded.size(); }
  std::string_view name(size_t file) const { return folded.at(file); }
  // The names as on disk, in the order of `folded`: the hints found here
  // point into them.
  std::shared_ptr<PackedStrings> onDisk = std::make_shared<PackedStrings>();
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
  // A bit set by each name's hash: small enough to stay in the processor's
  // cache, and sparse enough that most names that are not there cost no
  // trip to the table.
  std::vector<uint64_t> mayHave;
  int filterShift = 0;  // the filter has 2^filterShift bits

  // A listing that failed half way: nothing in it.
  void forget() {
    folded.clear();
    onDisk->clear();
    byHash.clear();
    bytesAt.clear();
    mayHave.clear();
    filterShift = 0;
  }
};

// The files below one searched folder, by the hash of their folded file
// names. A tree may hold every file of a game, and it is made whole for
// every run with something missing: each folder's paths are kept once, the
// files' names end to end in one text, and the index is a table of chains
// made in one pass, not a map with a node per name.
struct HintFinder::Tree {
  std::atomic<int> state{kNotMade};  // once kMade, it may be read without waiting
  std::string folder;                // as given, for the paths of its hints
  struct Folder {
    std::string resolved;  // what `Found::resolved` gives its files, less their names
    std::string relative;  // below the tree's folder: "" or "sub/dir/"
  };
  std::vector<Folder> folders;
  // File i is named by names.at(i), in folders[folderOf[i]].
  PackedStrings names;
  std::vector<uint32_t> folderOf;
  std::vector<uint32_t> hashes;  // of the folded names
  // The files by hash: heads[hash & mask] is the first of a chain, next[i]
  // the one after file i; kNone ends a chain.
  static constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> heads;
  std::vector<uint32_t> next;

  std::string_view name(uint32_t file) const { return names.at(file); }
  std::string relative(uint32_t file) const {
    return folders[folderOf[file]].relative + std::string(name(file));
  }
  std::string resolved(uint32_t file) const {
    return folders[folderOf[file]].resolved + std::string(name(file));
  }
  void add(const platform::TreeFolder& folder) {
    const auto index = static_cast<uint32_t>(folders.size());
    folders.push_back(Folder{std::string(folder.resolved), std::string(folder.relative)});
    for (const std::string_view file : folder.files) {
      names.add(file);
      folderOf.push_back(index);
      hashes.push_back(foldedHash(file));
    }
  }
  // Not a folder that could be listed, or a tree that failed half way: no
  // files.
  void forget() {
    folders.clear();
    names.clear();
    folderOf.clear();
    hashes.clear();
    heads.clear();
    next.clear();
  }
  void index() {
    size_t size = 16;
    while (size < hashes.size()) size *= 2;
    heads.assign(size, kNone);
    next.assign(hashes.size(), kNone);
    for (uint32_t file = 0; file < hashes.size(); ++file) {
      uint32_t& head = heads[hashes[file] & (size - 1)];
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
      if (hashes[file] == hash && equalFolded(name(file), leaf)) found.push_back(file);
    }
    std::sort(found.begin(), found.end(),
              [&](uint32_t a, uint32_t b) { return relative(a) < relative(b); });
    return found;
  }
};

namespace {

// The text of a path from the start directory, folded, '/' between folders.
std::string foldedPath(std::string_view base, std::string_view name) {
  return foldedCopy(platform::pathString(platform::joinPath(base, name)));
}

// The key of a folder's listing or tree: its path from the start directory
// as the file system is asked for it, '/' between folders. Not folded: on a
// disk where case counts, "Tex" and "tex" are two folders, each listed as
// its own, whichever a run asks for first.
std::string folderKey(std::string_view base, std::string_view folder) {
  return platform::pathString(platform::joinPath(base, folder));
}

// `folder` as a prefix of the paths inside it: "textures/a/", "" for none.
std::string folderPrefix(std::string folder) {
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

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

size_t commonPrefix(std::string_view a, std::string_view b) {
  const size_t most = std::min(a.size(), b.size());
  size_t length = 0;
  while (length < most && a[length] == b[length]) ++length;
  return length;
}

// How many folders apart two files are: up from the first one's folder to
// the folder both are in, then down to the second one's.
size_t folderDistance(const std::string& a, const std::string& b) {
  const auto folders = [](const std::string& path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
      parts.push_back(std::string_view(path).substr(start, slash - start));
      start = slash + 1;
    }
    return parts;
  };
  const std::vector<std::string_view> first = folders(a);
  const std::vector<std::string_view> second = folders(b);
  size_t shared = 0;
  while (shared < first.size() && shared < second.size() && first[shared] == second[shared])
    ++shared;
  return first.size() - shared + second.size() - shared;
}

// Names queued for the threads ahead for each one woken.
constexpr size_t kNamesPerWakeUp = 8;
// Threads that look into names from the queue at once, at most, ahead of
// the walks or when a check's hints are added: one queue feeds them, and
// hundreds of them (at -j 1024) spent the run taking its lock from one
// another while the walks fed it a name at a time, each with a heap of its
// own.
constexpr size_t kHintThreadsAtMost = 16;
// Names waiting in the queue, at most, for the walks to add more.
constexpr size_t kQueuedAtMost = size_t{1} << 16;
// Names a thread puts off while another makes the listing they need.
constexpr size_t kDeferredAtMost = 256;
// The files of a tree from which the memory its growing buffers held is
// given back once it is made: a tree of a million files leaves some 25 MB
// free in the heap of the thread that listed it, which nothing later wants.
// Giving it back stops every thread's allocations for a moment, too long
// for smaller trees.
constexpr size_t kBigTree = size_t{1} << 19;

// The most names a thread ahead takes from the queue at once.
constexpr size_t kTakenAtOnce = 16;

// Room for the names a thread takes from the queue at once besides the
// first, kept so that taking them allocates nothing; none when there is no
// memory for it, and then the names come one at a time.
std::vector<std::string> roomToTake() {
  std::vector<std::string> taken;
  try {
    taken.reserve(kTakenAtOnce - 1);
  } catch (const std::bad_alloc&) {
  }
  return taken;
}

// A name's hash as a polynomial in its bytes, so that the hash of a name one
// edit away follows from the name's own in a few steps.
constexpr uint64_t kHashBase = 0x100000001b3ull;
// A name's bit in a listing's filter. The hash's own top bits hardly change
// between names one edit apart at the end: mixed, they do.
uint64_t filterBit(uint64_t hash, int shift) {
  return (hash * 0x9e3779b97f4a7c15ull) >> (64 - shift);
}

// What a listing's table keeps of a hash whose low bits chose the slot.
uint32_t highBits(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

uint64_t nameHash(std::string_view name) {
  uint64_t hash = 0;
  for (const char c : name) hash = hash * kHashBase + static_cast<unsigned char>(c);
  return hash;
}

// Folds and sorts what a listing read.
void sortListing(std::vector<platform::FolderEntry>& listed, HintFinder::Listing& listing) {
  // The files' places in the listing, and their names folded in that order.
  std::vector<uint32_t> order;
  size_t bytes = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].folder) continue;
    order.push_back(static_cast<uint32_t>(i));
    bytes += listed[i].name.size();
  }
  PackedStrings folded;
  folded.reserve(order.size(), bytes);
  std::string fold;
  for (const uint32_t file : order) {
    fold.assign(listed[file].name);
    foldToLowerCase(fold);
    folded.add(fold);
  }
  // A listing comes sorted by name, which is its folded order too unless
  // some name has a capital letter: most folders need no sorting. Names
  // that fold alike keep the listing's order.
  bool sorted = true;
  for (size_t i = 1; i < folded.size() && sorted; ++i) sorted = folded.at(i - 1) <= folded.at(i);
  if (sorted) {
    listing.folded = std::move(folded);
  } else {
    std::vector<uint32_t> byName(order.size());
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = static_cast<uint32_t>(i);
    std::stable_sort(byName.begin(), byName.end(),
                     [&](uint32_t a, uint32_t b) { return folded.at(a) < folded.at(b); });
    listing.folded.reserve(byName.size(), bytes);
    for (uint32_t& i : byName) {
      listing.folded.add(folded.at(i));
      i = order[i];
    }
    order = std::move(byName);
  }
  PackedStrings& onDisk = *listing.onDisk;
  onDisk.reserve(order.size(), bytes);
  for (const uint32_t file : order) onDisk.add(listed[file].name);
  size_t slots = 16;
  while (slots < 2 * listing.count()) slots *= 2;
  listing.byHash.assign(slots, {0, 0});
  // About 32 bits a name, so that few of the names tried one edit away pass
  // it without being there: each that does costs a trip to the table.
  listing.filterShift = 16;
  while (listing.filterShift < 30 && (size_t{1} << listing.filterShift) < 32 * listing.count())
    ++listing.filterShift;
  listing.mayHave.assign((size_t{1} << listing.filterShift) / 64, 0);
  for (size_t i = 0; i < listing.count(); ++i) {
    const std::string_view name = listing.name(i);
    if (listing.bytesAt.size() <= name.size()) listing.bytesAt.resize(name.size() + 1);
    std::vector<HintFinder::Listing::Bytes>& places = listing.bytesAt[name.size()];
    places.resize(name.size());
    for (size_t place = 0; place < name.size(); ++place) {
      const auto byte = static_cast<unsigned char>(name[place]);
      places[place][byte / 64] |= uint64_t{1} << (byte % 64);
    }
    if (i > 0 && listing.name(i - 1) == name) continue;  // the first is kept
    const uint64_t hash = nameHash(name);
    const uint64_t bit = filterBit(hash, listing.filterShift);
    listing.mayHave[bit / 64] |= uint64_t{1} << (bit % 64);
    size_t slot = hash & (slots - 1);
    while (listing.byHash[slot].second != 0) slot = (slot + 1) & (slots - 1);
    listing.byHash[slot] = {highBits(hash), static_cast<uint32_t>(i + 1)};
  }
}

// Tier 1: the files of the folder whose names are the stem and a dot and
// anything else ("hull." for 'hull.mip'), by name.
std::vector<uint32_t> otherExtensions(const HintFinder::Listing& listing, const std::string& leaf) {
  const size_t dot = leaf.rfind('.');
  const std::string stem =
      (dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot)) + '.';
  std::vector<uint32_t> found;
  size_t file = partitionPoint(0, listing.count(),
                               [&](size_t f) { return listing.name(f) < std::string_view(stem); });
  for (; file < listing.count() && listing.name(file).substr(0, stem.size()) == stem; ++file) {
    if (listing.name(file) != leaf) found.push_back(static_cast<uint32_t>(file));
  }
  return found;
}

// The files of the folder one edit away from `leaf` (a byte added, dropped,
// changed, or two side by side swapped), in the listing's order: the names
// are made and looked up, which in a big folder costs far less than
// measuring the distance to every file. False, with nothing tried, when
// it would not.
bool oneEditAway(const HintFinder::Listing& listing, const std::string& leaf,
                 std::vector<uint32_t>& found) {
  const size_t length = leaf.size();
  // The bytes names of `size` bytes hold at `place`; none when no name is
  // that long.
  static const HintFinder::Listing::Bytes kNone{};
  const auto bytesAt = [&](size_t size, size_t place) -> const HintFinder::Listing::Bytes& {
    return size < listing.bytesAt.size() && place < listing.bytesAt[size].size()
               ? listing.bytesAt[size][place]
               : kNone;
  };
  const auto count = [](const HintFinder::Listing::Bytes& bytes) {
    size_t bits = 0;
    for (const uint64_t word : bytes) bits += static_cast<size_t>(__builtin_popcountll(word));
    return bits;
  };
  size_t probes = 2 * length;  // the drops and the swaps
  for (size_t place = 0; place <= length; ++place) {
    probes += count(bytesAt(length, place)) + count(bytesAt(length + 1, place));
  }
  if (probes > listing.count()) return false;
  const auto forEachByte = [](const HintFinder::Listing::Bytes& bytes, const auto& visit) {
    for (size_t word = 0; word < bytes.size(); ++word) {
      for (uint64_t bits = bytes[word]; bits != 0; bits &= bits - 1) {
        visit(static_cast<char>(64 * word + static_cast<size_t>(__builtin_ctzll(bits))));
      }
    }
  };
  // power[k] = base^k; before[i] hashes leaf[0, i), after[i] leaf[i, length):
  // the hash of a + b is hash(a) * base^|b| + hash(b).
  std::vector<uint64_t> power(length + 2, 1);
  std::vector<uint64_t> before(length + 1, 0);
  std::vector<uint64_t> after(length + 1, 0);
  for (size_t k = 1; k < power.size(); ++k) power[k] = power[k - 1] * kHashBase;
  for (size_t i = 0; i < length; ++i) {
    before[i + 1] = before[i] * kHashBase + static_cast<unsigned char>(leaf[i]);
  }
  for (size_t i = length; i-- > 0;) {
    after[i] = static_cast<unsigned char>(leaf[i]) * power[length - 1 - i] + after[i + 1];
  }
  const uint64_t whole = before[length];
  const size_t mask = listing.byHash.size() - 1;
  std::string probe;
  // The files named `probe` (made only when its hash is there), by `hash`.
  const auto lookUp = [&](uint64_t hash, const auto& make) {
    const uint64_t bit = filterBit(hash, listing.filterShift);
    if ((listing.mayHave[bit / 64] >> (bit % 64) & 1) == 0) return;
    for (size_t slot = hash & mask; listing.byHash[slot].second != 0; slot = (slot + 1) & mask) {
      if (listing.byHash[slot].first != highBits(hash)) continue;
      make();
      for (uint32_t i = listing.byHash[slot].second - 1;
           i < listing.count() && listing.name(i) == probe; ++i) {
        found.push_back(i);
      }
    }
  };
  for (size_t at = 0; at < length; ++at) {
    const uint64_t place = power[length - 1 - at];
    const auto own = static_cast<unsigned char>(leaf[at]);
    // leaf[at] dropped
    lookUp(before[at] * power[length - 1 - at] + after[at + 1], [&] {
      probe = leaf;
      probe.erase(at, 1);
    });
    // leaf[at] and leaf[at + 1] swapped
    if (at + 1 < length && leaf[at] != leaf[at + 1]) {
      const auto next = static_cast<unsigned char>(leaf[at + 1]);
      lookUp(whole + (next - own) * place + (own - next) * power[length - 2 - at], [&] {
        probe = leaf;
        std::swap(probe[at], probe[at + 1]);
      });
    }
    // leaf[at] changed
    forEachByte(bytesAt(length, at), [&](const char c) {
      if (c == leaf[at]) return;
      lookUp(whole + (static_cast<unsigned char>(c) - own) * place, [&] {
        probe = leaf;
        probe[at] = c;
      });
    });
  }
  // a byte added before leaf[at]
  for (size_t at = 0; at <= length; ++at) {
    forEachByte(bytesAt(length + 1, at), [&](const char c) {
      lookUp(
          (before[at] * kHashBase + static_cast<unsigned char>(c)) * power[length - at] + after[at],
          [&] {
            probe = leaf;
            probe.insert(at, 1, c);
          });
    });
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return true;
}

// Tier 3: the files of the folder fewest edits away from `leaf`, within the
// bound. The files come sorted, so the rows of the distance table for the
// beginning a file shares with the one before are kept, and a beginning that
// is already too far rules out every file that starts with it.
std::vector<uint32_t> similarNames(const HintFinder::Listing& listing, const std::string& leaf) {
  int best = typoBound(leaf.size());
  std::vector<uint32_t> found;
  if (best == 0) return found;
  // Most typos are one edit: when some file is that close, no other is closer.
  if (oneEditAway(listing, leaf, found) && !found.empty()) return found;
  found.clear();
  const size_t columns = leaf.size() + 1;
  std::vector<std::vector<int>> rows(1, std::vector<int>(columns));
  for (size_t j = 0; j < columns; ++j) rows[0][j] = static_cast<int>(j);
  std::string_view rowsOf;  // the file whose beginning the rows hold
  size_t validRows = 0;     // rows 1 .. validRows are for rowsOf
  const size_t end = listing.count();
  for (size_t next = 0; next != end;) {
    const size_t file = next++;
    const std::string_view name = listing.name(file);
    const size_t lengthGap =
        name.size() > leaf.size() ? name.size() - leaf.size() : leaf.size() - name.size();
    if (name == leaf || lengthGap > static_cast<size_t>(best)) continue;
    if (rows.size() <= name.size()) rows.resize(name.size() + 1, std::vector<int>(columns));
    size_t row = std::min(commonPrefix(rowsOf, name), validRows) + 1;
    rowsOf = name;
    bool reachable = true;
    for (; row <= name.size(); ++row) {
      std::vector<int>& current = rows[row];
      const std::vector<int>& above = rows[row - 1];
      // Only the cells within `best` of the diagonal can lead to a match;
      // the ones just outside stand for "too far", so that the next row
      // reads no stale cell.
      const int tooFar = best + 1;
      const size_t low = row > static_cast<size_t>(best) ? row - static_cast<size_t>(best) : 1;
      const size_t high = std::min(columns - 1, row + static_cast<size_t>(best));
      current[0] = static_cast<int>(row);
      if (low > 1) current[low - 1] = tooFar;
      int rowMinimum = low == 1 ? current[0] : tooFar;
      for (size_t j = low; j <= high; ++j) {
        const int change = name[row - 1] == leaf[j - 1] ? 0 : 1;
        int cell = std::min({above[j] + 1, current[j - 1] + 1, above[j - 1] + change});
        if (row > 1 && j > 1 && name[row - 1] == leaf[j - 2] && name[row - 2] == leaf[j - 1])
          cell = std::min(cell, rows[row - 2][j - 2] + 1);
        current[j] = std::min(cell, tooFar);
        rowMinimum = std::min(rowMinimum, cell);
      }
      if (high + 1 < columns) current[high + 1] = tooFar;
      validRows = row;
      // A row's smallest cell never shrinks further down the table.
      if (rowMinimum > best) {
        // Every file that starts the same way is too far too: skip them all.
        // Most such runs are short: gallop, then search the last stride.
        const std::string_view start = name.substr(0, row);
        const auto same = [&](size_t other) {
          return listing.name(other).substr(0, start.size()) == start;
        };
        size_t stride = 1;
        while (stride < end - next && same(next + stride - 1)) stride *= 2;
        next = partitionPoint(next, next + std::min(stride, end - next), same);
        reachable = false;
        break;
      }
    }
    if (!reachable) continue;
    const int distance = rows[name.size()][leaf.size()];
    if (distance > best) continue;
    if (distance < best) {
      found.clear();
      best = distance;
    }
    found.push_back(static_cast<uint32_t>(file));
  }
  return found;
}

// Every finder's own number: what a thread keeps of one is never taken for
// another's, even one made where it stood.
std::atomic<uint64_t> lastFinderId{0};

}  // namespace

HintFinder::HintFinder(platform::FileSystem& files, std::vector<std::string> searchFolders,
                       int jobs)
    : files_(files),
      searchFolders_(std::move(searchFolders)),
      jobs_(jobs),
      id_(++lastFinderId),
      start_(platform::currentDirectory()) {}

HintFinder::~HintFinder() { stopThreads(); }

void HintFinder::stopThreads() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    stopping_ = true;
    ahead_.clear();
  }
  work_.notify_all();
  // No thread starts once `stopping_` is set: they are joined without the
  // lock, which they take.
  lookers_.join();
  {
    std::lock_guard<std::mutex> lock(listersMutex_);
    listersStopped_ = true;
  }
  listers_.join();
}

namespace {

// The entry of `key` in `map`, made if need be: looked for by many threads at
// once, made by one.
template <typename Value>
Value& entryOf(std::shared_mutex& mutex,
               std::unordered_map<std::string, std::unique_ptr<Value>>& map,
               const std::string& key) {
  {
    std::shared_lock<std::shared_mutex> lock(mutex);
    const auto found = map.find(key);
    if (found != map.end()) return *found->second;
  }
  std::unique_lock<std::shared_mutex> lock(mutex);
  const auto found = map.find(key);
  if (found != map.end()) return *found->second;
  // Made before it joins the map: an entry that could not be made (out of
  // memory) is no entry, never an empty one.
  auto made = std::make_unique<Value>();
  return *map.emplace(key, std::move(made)).first->second;
}

}  // namespace

void HintFinder::makeOnce(std::atomic<int>& state, const std::function<void()>& make,
                          const std::function<void()>& undo) {
  if (state.load(std::memory_order_acquire) == kMade) return;
  std::unique_lock<std::mutex> lock(madeMutex_);
  for (;;) {
    if (state.load(std::memory_order_relaxed) == kMade) return;
    if (state.load(std::memory_order_relaxed) == kNotMade) break;
    made_.wait(lock);
  }
  state.store(kBeingMade, std::memory_order_relaxed);
  lock.unlock();
  try {
    make();
  } catch (...) {
    undo();
    lock.lock();
    state.store(kNotMade, std::memory_order_relaxed);
    made_.notify_all();
    throw;
  }
  lock.lock();
  state.store(kMade, std::memory_order_release);
  made_.notify_all();
}

const HintFinder::Listing& HintFinder::listing(const std::string& base, const std::string& folder) {
  Listing* known = &entryOf(mapsMutex_, listings_, folderKey(base, folder));
  if (known->state.load(std::memory_order_acquire) == kMade) return *known;
  makeOnce(
      known->state,
      [&] {
        std::vector<platform::FolderEntry> listed;
        if (files_.listFolder(base, folder, listed)) sortListing(listed, *known);
      },
      [&] { known->forget(); });
  return *known;
}

const HintFinder::Tree& HintFinder::tree(const std::string& folder) {
  Tree* known = &entryOf(mapsMutex_, trees_, folderKey("", folder));
  if (known->state.load(std::memory_order_acquire) == kMade) return *known;
  makeOnce(
      known->state,
      [&] {
        known->folder = folder;
        // The hints wait for the tree, which is wanted as soon as something
        // is missing: its folders are listed on the threads the finder may use.
        const bool listed = files_.listTreeFolders(
            folder, [&](const platform::TreeFolder& below) { known->add(below); }, jobs_);
        if (!listed) known->forget();
        known->names.shrinkToFit();
        known->index();
        if (known->folderOf.size() >= kBigTree) platform::returnFreeMemory();
      },
      [&] { known->forget(); });
  return *known;
}

std::vector<Hint> HintFinder::otherFolders(const std::string& base, const std::string& name,
                                           const std::vector<const Tree*>& roots) const {
  const std::string leaf = foldedCopy(platform::leafPart(name));
  const uint32_t hash = foldedHash(leaf);
  // The model's own folder first, then the searched ones in the order given.
  // The missing file's own path is made only when some file has its name:
  // most missing names have none.
  std::string missingPath;
  struct Candidate {
    size_t distance;
    Hint hint;
    std::string path;  // from the root, folded
    std::string resolved;
  };
  std::vector<Candidate> found;
  for (size_t root = 0; root < roots.size(); ++root) {
    const Tree& below = *roots[root];
    // A searched folder is shown as the user gave it, whichever spelling of
    // it listed its tree.
    std::string rootPrefix;
    if (root > 0) {
      rootPrefix = searchFolders_[root - 1];
      if (rootPrefix.empty() || !platform::isSeparator(rootPrefix.back())) rootPrefix += '/';
    }
    for (const uint32_t match : below.named(leaf, hash)) {
      const std::string relative = below.relative(match);
      if (missingPath.empty()) missingPath = foldedPath(start_, foldedPath(base, name));
      std::string path = foldedPath(start_, foldedPath(below.folder, relative));
      if (path == missingPath) continue;
      // Below the model's folder, closeness counts; searched folders follow.
      const size_t distance = root == 0 ? folderDistance(missingPath, path) : SIZE_MAX - 1;
      found.push_back(Candidate{distance, Hint{rootPrefix + relative, HintTier::kOtherFolder},
                                std::move(path), below.resolved(match)});
    }
  }
  // The files found twice, against a folder searched twice, or under two
  // names (one absolute, one not; through a link), are shown once: told
  // apart by identity where the system tells it, otherwise by their paths
  // from the root. A single file needs no asking, and most have one.
  if (found.size() > 1) {
    std::vector<platform::FileIdentity> seen;
    std::vector<std::string> seenPaths;
    std::vector<Candidate> distinct;
    for (Candidate& candidate : found) {
      platform::FileIdentity identity;
      if (platform::identifyFile(candidate.resolved, identity)) {
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) continue;
        seen.push_back(identity);
      } else {
        if (std::find(seenPaths.begin(), seenPaths.end(), candidate.path) != seenPaths.end())
          continue;
        seenPaths.push_back(candidate.path);
      }
      distinct.push_back(std::move(candidate));
    }
    found = std::move(distinct);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<Hint> hints;
  for (Candidate& candidate : found) hints.push_back(std::move(candidate.hint));
  return hints;
}

namespace {

// The key of `name` seen from `base`, in `key`: a caller with many names
// fills one buffer.
void makeKey(const std::string& base, const std::string& name, std::string& key) {
  key = base;
  key += '\0';
  key += name;
}

std::string foundKey(const std::string& base, const std::string& name) {
  std::string key;
  makeKey(base, name, key);
  return key;
}

}  // namespace

namespace {

// The listings and trees a thread used last: the names a thread looks into
// come mostly from one model's folder and a few folders, taken in turn.
struct LastUsed {
  uint64_t finder = 0;  // the id of the finder they belong to
  std::string base;
  std::vector<std::pair<std::string, const HintFinder::Listing*>> listings;  // the last last
  std::vector<const HintFinder::Tree*> roots;  // made when first needed

  const HintFinder::Listing* listingOf(const std::string& folder) const {
    for (size_t i = listings.size(); i-- > 0;) {
      if (listings[i].first == folder) return listings[i].second;
    }
    return nullptr;
  }
};
constexpr size_t kListingsKept = 16;

// A thread's own while it works for a finder: the work's frame holds it, and
// the thread finds it through a plain pointer. A thread_local object with a
// destructor would crash the 32-bit Windows build as its thread ends: that
// compiler calls such destructors with the object in the wrong place.
thread_local LastUsed* lastUsed = nullptr;

class LastUsedHere {
 public:
  LastUsedHere() : saved_(lastUsed) { lastUsed = &own_; }
  ~LastUsedHere() { lastUsed = saved_; }
  LastUsedHere(const LastUsedHere&) = delete;
  LastUsedHere& operator=(const LastUsedHere&) = delete;

 private:
  LastUsed own_;
  LastUsed* saved_;
};

// Every way into the finder's work (addHints, and the threads it starts)
// makes a LastUsedHere first.
LastUsed& lastUsedFor(uint64_t finder, const std::string& base) {
  assert(lastUsed != nullptr);
  if (lastUsed->finder != finder || lastUsed->base != base) {
    *lastUsed = LastUsed();
    lastUsed->finder = finder;
    lastUsed->base = base;
  }
  return *lastUsed;
}

}  // namespace

const HintFinder::Listing& HintFinder::listingOf(const std::string& base,
                                                 const std::string& folder) {
  LastUsed& last = lastUsedFor(id_, base);
  if (const Listing* kept = last.listingOf(folder)) return *kept;
  const Listing* made = &listing(base, folder);
  if (last.listings.size() == kListingsKept) last.listings.erase(last.listings.begin());
  last.listings.emplace_back(folder, made);
  return *made;
}

const std::vector<const HintFinder::Tree*>& HintFinder::treesOf(const std::string& base) {
  LastUsed& last = lastUsedFor(id_, base);
  if (last.roots.empty()) {
    last.roots.push_back(&tree(base));
    for (const std::string& searched : searchFolders_) last.roots.push_back(&tree(searched));
  }
  return last.roots;
}

bool HintFinder::treesListed(const std::string& base) {
  if (!lastUsedFor(id_, base).roots.empty()) return true;
  std::shared_lock<std::shared_mutex> lock(mapsMutex_);
  const auto listed = [&](const std::string& folder) {
    const auto found = trees_.find(folderKey("", folder));
    return found != trees_.end() && found->second->state.load(std::memory_order_acquire) == kMade;
  };
  if (!listed(base)) return false;
  for (const std::string& searched : searchFolders_) {
    if (!listed(searched)) return false;
  }
  lock.unlock();
  treesOf(base);  // listed: kept at hand, so that the next call asks nothing
  return true;
}

HintFinder::InFolder HintFinder::inFolder(const std::string& base, const std::string& name) {
  // Names are folded already: the same folder text is the same folder.
  const std::string folder(platform::directoryPart(name));
  return InFolder{&listingOf(base, folder), foldedCopy(platform::leafPart(name)),
                  folderPrefix(folder)};
}

HintList HintFinder::InFolder::hints(const std::vector<uint32_t>& chosen, HintTier tier) const {
  return HintList(files->onDisk, prefix, chosen, tier);
}

HintList HintFinder::find(const std::string& base, const std::string& name) {
  const InFolder seen = inFolder(base, name);
  const std::vector<uint32_t> converted = otherExtensions(*seen.files, seen.leaf);
  if (!converted.empty()) return seen.hints(converted, HintTier::kOtherExtension);
  const std::vector<Hint> moved = otherFolders(base, name, treesOf(base));
  if (!moved.empty()) return moved;
  return seen.hints(similarNames(*seen.files, seen.leaf), HintTier::kSimilarName);
}

bool HintFinder::findWithoutTrees(const std::string& base, const std::string& name,
                                  HintList& similar, bool& similarKnown) {
  const InFolder seen = inFolder(base, name);
  const std::vector<uint32_t> converted = otherExtensions(*seen.files, seen.leaf);
  if (!converted.empty()) {
    similar = seen.hints(converted, HintTier::kOtherExtension);
    return true;
  }
  // A moved file has no near name, and measuring the whole folder for it
  // would be wasted once tier 2 finds it.
  std::vector<uint32_t> near;
  similarKnown =
      typoBound(seen.leaf.size()) > 0 && oneEditAway(*seen.files, seen.leaf, near) && !near.empty();
  if (similarKnown) similar = seen.hints(near, HintTier::kSimilarName);
  return false;
}

HintList HintFinder::findWithTrees(const std::string& base, const std::string& name,
                                   HintList similar, bool similarKnown) {
  const std::vector<Hint> moved = otherFolders(base, name, treesOf(base));
  if (!moved.empty()) return moved;
  if (similarKnown) return similar;
  const InFolder seen = inFolder(base, name);
  return seen.hints(similarNames(*seen.files, seen.leaf), HintTier::kSimilarName);
}

void HintFinder::settle(const std::string& key) {
  const size_t cut = key.find('\0');
  HintList hints;
  std::exception_ptr failure;
  try {
    hints = find(key.substr(0, cut), key.substr(cut + 1));
  } catch (...) {
    failure = std::current_exception();
  }
  keep(key, std::move(hints), failure != nullptr);
  if (failure) std::rethrow_exception(failure);
}

void HintFinder::keep(const std::string& key, HintList hints, bool failed) {
  Known& known = knownOf(key);
  bool waited;
  std::exception_ptr failure;
  {
    // A key that failed is no longer waited for: whoever needs it looks again.
    std::lock_guard<std::mutex> lock(known.mutex);
    if (!failed) {
      try {
        known.found.emplace(key, std::move(hints));
      } catch (...) {
        failure = std::current_exception();  // thrown once nobody waits for the key
      }
    }
    known.pending.erase(key);
    waited = known.waiting > 0;
  }
  if (waited) known.settled.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void HintFinder::listTreesAhead(const std::string& base) {
  const auto started = [&] {
    return std::find(treesAhead_.begin(), treesAhead_.end(), base) != treesAhead_.end();
  };
  {
    std::shared_lock<std::shared_mutex> lock(mapsMutex_);
    if (started()) return;
  }
  {
    std::unique_lock<std::shared_mutex> lock(mapsMutex_);
    if (started()) return;
    treesAhead_.push_back(base);
  }
  // Not under the maps' lock: in the 32-bit Windows build (its threads
  // library, as run under Wine here), a thread made while its maker holds a
  // shared mutex whole is at times lost track of, and joining it fails.
  std::lock_guard<std::mutex> lock(listersMutex_);
  if (listersStopped_) return;  // the trees are listed when a hint wants them
  // No thread to be had: the trees are listed when a hint wants them.
  listers_.start([this, base] {
    // What fails here (memory, say) fails again, and is reported, when a
    // hint wants the trees.
    try {
      tree(base);
      for (const std::string& folder : searchFolders_) tree(folder);
    } catch (...) {
    }
  });
}

void HintFinder::lookAhead(const std::string& modelPath,
                           const std::vector<const std::string*>& names) {
  const std::string base = platform::directoryPart(modelPath);
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string* name : names) keys.push_back(foundKey(base, *name));
  if (keys.empty()) return;
  // The walk's thread waits here for nothing but the queue: a name known
  // already (another check of the run missed it too), or being looked into,
  // is sorted out by the threads that take the names. Asking here would
  // wait for the locks of the hints found, which those threads hold often.
  std::lock_guard<std::mutex> lock(queueMutex_);
  const size_t before = ahead_.size();
  // Names the threads have not got to yet are enough to go on with: walks
  // that find missing names faster than they are looked into (many checks
  // side by side, each missing the same names) would make the queue grow
  // with the checks. A name left out is looked into when its check's hints
  // are added, as any name nobody got to.
  if (before >= kQueuedAtMost) return;
  for (std::string& key : keys) ahead_.push_back(std::move(key));
  // A thread is woken for every few names that join: a wake-up for each
  // name would cost the walk a system call each. A thread that finds more
  // waiting wakes the next itself.
  if (before / kNamesPerWakeUp == ahead_.size() / kNamesPerWakeUp) return;
  if (idle_ > 0) {
    work_.notify_one();
  } else {
    startLookingAhead();
  }
}

void HintFinder::startLookingAhead() {
  // Threads beside the walk's, whose own workers wait for it most of the time.
  const size_t most = std::clamp<size_t>(static_cast<size_t>(jobs_) / 2, 1, kHintThreadsAtMost);
  if (stopping_ || lookersRefused_ || lookers_.size() >= most) return;
  // Refused: the names wait for the check's own call.
  if (!lookers_.start([this] { lookAheadWork(); })) lookersRefused_ = true;
}

std::string HintFinder::takeFromQueue(std::vector<std::string>& taken, size_t takers) {
  std::string key = std::move(ahead_.front());
  ahead_.pop_front();
  const size_t more = std::min(ahead_.size() / takers, taken.capacity() - taken.size());
  for (size_t i = 0; i < more; ++i) {
    taken.push_back(std::move(ahead_.front()));
    ahead_.pop_front();
  }
  std::reverse(taken.begin(), taken.end());
  return key;
}

void HintFinder::lookAheadWork() {
  LastUsedHere last;
  std::unique_lock<std::mutex> lock(queueMutex_);
  std::string lastBase;
  bool first = true;
  std::vector<Parked> parked;
  // Names whose folder's listing another thread was making: taken once the
  // queue is empty, or when there are many.
  std::vector<std::string> deferred;
  // Names taken from the queue and not yet looked into, the next last.
  std::vector<std::string> taken = roomToTake();
  // Nothing that fails here (out of memory, say) ends the thread: a name
  // whose look failed is left to the check's own call, which looks again
  // and fails where it can be reported, and no name stays claimed.
  try {
    for (;;) {
      if (!deferred.empty() &&
          ((ahead_.empty() && taken.empty()) || deferred.size() >= kDeferredAtMost)) {
        lock.unlock();
        for (const std::string& key : deferred) take(key, parked);
        deferred.clear();
        lock.lock();
        continue;
      }
      if (!parked.empty()) {
        // The names parked are finished once their trees are listed, or when
        // there is nothing else to do (then waiting for the trees).
        lock.unlock();
        bool finish = true;
        try {
          finish = treesListed(lastBase);
        } catch (...) {
        }
        lock.lock();
        if (finish || (ahead_.empty() && taken.empty())) {
          lock.unlock();
          settleParked(parked);
          lock.lock();
          continue;
        }
      }
      std::string key;
      if (taken.empty()) {
        ++idle_;
        work_.wait(lock, [&] { return stopping_ || !ahead_.empty(); });
        --idle_;
        if (stopping_) break;
        // A few more when there are many: each trip through the queue's lock
        // is one the walk may wait for.
        key = takeFromQueue(taken, std::max<size_t>(lookers_.size(), 1));
        if (ahead_.size() >= kNamesPerWakeUp && idle_ > 0) work_.notify_one();
      } else {
        key = std::move(taken.back());
        taken.pop_back();
      }
      lock.unlock();
      bool later = false;
      try {
        // The trees of a folder are started once: most names share the folder.
        std::string base = key.substr(0, key.find('\0'));
        if (first || base != lastBase) {
          listTreesAhead(base);
          lastBase = std::move(base);
          first = false;
        }
        later = listingBeingMade(key);
        if (later) deferred.push_back(key);
      } catch (...) {
        later = false;  // taken now, where take copes with it
      }
      if (!later) take(key, parked);
      lock.lock();
    }
  } catch (...) {
  }
  if (lock.owns_lock()) lock.unlock();
  // Stopped: what is parked is given up, for the check's own call.
  for (Parked& name : parked) keep(name.key, HintList(), true);
}

void HintFinder::take(const std::string& key, std::vector<Parked>& parked) {
  // Whatever fails here (out of memory, say) leaves the name to the check's
  // own call, which looks again and fails where it can be reported.
  try {
    if (!claim(key)) return;
  } catch (...) {
    return;  // not claimed: nobody waits for it
  }
  HintList hints;
  try {
    const size_t cut = key.find('\0');
    const std::string base = key.substr(0, cut);
    if (treesListed(base)) {
      hints = find(base, key.substr(cut + 1));
    } else {
      // The trees that tier 2 needs are still being listed: the tiers that
      // need none are looked into now, and the name waits for the trees
      // while this thread goes on with the next.
      bool similarKnown = false;
      if (!findWithoutTrees(base, key.substr(cut + 1), hints, similarKnown)) {
        parked.push_back(Parked{key, std::move(hints), similarKnown});
        return;
      }
    }
  } catch (...) {
    keep(key, HintList(), true);
    return;
  }
  keepFound(key, std::move(hints));
}

void HintFinder::settleParked(std::vector<Parked>& parked) {
  for (Parked& name : parked) {
    const size_t cut = name.key.find('\0');
    HintList hints;
    try {
      hints = findWithTrees(name.key.substr(0, cut), name.key.substr(cut + 1),
                            std::move(name.similar), name.similarKnown);
    } catch (...) {
      keep(name.key, HintList(), true);
      continue;
    }
    keepFound(name.key, std::move(hints));
  }
  parked.clear();
}

void HintFinder::keepFound(const std::string& key, HintList hints) {
  try {
    keep(key, std::move(hints), false);
  } catch (...) {
    // Not kept, and no longer being looked into: the check's own call
    // looks again.
  }
}

bool HintFinder::listingBeingMade(const std::string& key) {
  const size_t cut = key.find('\0');
  const std::string base = key.substr(0, cut);
  const std::string folder(platform::directoryPart(std::string_view(key).substr(cut + 1)));
  // One this thread used is made, as most are: no lock to take.
  if (lastUsedFor(id_, base).listingOf(folder) != nullptr) return false;
  const std::string listed = folderKey(base, folder);
  std::shared_lock<std::shared_mutex> lock(mapsMutex_);
  const auto found = listings_.find(listed);
  return found != listings_.end() &&
         found->second->state.load(std::memory_order_relaxed) == kBeingMade;
}

HintFinder::Known& HintFinder::knownOf(const std::string& key) {
  return known_[std::hash<std::string>()(key) % kKnownShards];
}

bool HintFinder::claim(const std::string& key) {
  Known& known = knownOf(key);
  std::lock_guard<std::mutex> lock(known.mutex);
  return known.found.count(key) == 0 && known.pending.insert(key).second;
}

namespace {

// The name of `slot` in `check` as the hints know it: the input's slot holds
// its path as given, and is looked for, and looked into, by its file name
// in its folder, as the walk looked for it.
const std::string& nameOfSlot(const Check& check, const std::string& inputName, int32_t slot) {
  return slot == 0 ? inputName : check.names.at(slot)->name;
}

}  // namespace

std::vector<int32_t> HintFinder::takeKnownHints(Check& check, const std::string& base,
                                                const std::string& inputName) {
  const auto count = static_cast<size_t>(check.names.count());
  // Most names were looked into while the walk went on: their hints are
  // taken here, a share of the slots on each of a few threads when there
  // are many (finding the missing ones and their hints costs a trip to
  // memory for each), and the rest are noted.
  constexpr size_t kSlotsPerThread = 16384;
  const size_t threads =
      std::min(static_cast<size_t>(std::max(jobs_, 1)), count / kSlotsPerThread + 1);
  const size_t share = (count + threads - 1) / threads;
  std::vector<std::vector<int32_t>> unknownOf(threads);
  std::atomic<size_t> nextShare{0};
  inParallel(threads, [&] {
    LastUsedHere last;
    const size_t own = nextShare++;
    std::string key;  // filled anew for each name
    for (size_t i = own * share; i < std::min(count, (own + 1) * share); ++i) {
      const auto slot = static_cast<int32_t>(i);
      if (!isMissing(check.names.at(slot))) continue;
      makeKey(base, nameOfSlot(check, inputName, slot), key);
      Known& known = knownOf(key);
      std::lock_guard<std::mutex> lock(known.mutex);
      const auto found = known.found.find(key);
      if (found == known.found.end()) {
        unknownOf[own].push_back(slot);
      } else {
        check.findings[i].hints = found->second;
      }
    }
  });
  std::vector<int32_t> unknown;
  for (const std::vector<int32_t>& some : unknownOf) {
    unknown.insert(unknown.end(), some.begin(), some.end());
  }
  return unknown;
}

void HintFinder::settleQueue(size_t queued) {
  // On up to `jobs` threads: a few names are not worth one.
  const size_t finishers =
      std::min({static_cast<size_t>(std::max(jobs_, 1)), queued / 64 + 1, kHintThreadsAtMost});
  inParallel(finishers, [&]() {
    LastUsedHere last;
    std::vector<std::string> deferred;
    std::vector<std::string> taken = roomToTake();  // as in lookAheadWork
    for (;;) {
      std::string key;
      if (taken.empty()) {
        std::lock_guard<std::mutex> lock(queueMutex_);
        if (ahead_.empty()) break;
        key = takeFromQueue(taken, finishers);
      } else {
        key = std::move(taken.back());
        taken.pop_back();
      }
      if (deferred.size() < kDeferredAtMost && listingBeingMade(key)) {
        deferred.push_back(std::move(key));
      } else if (claim(key)) {
        settle(key);
      }
    }
    for (const std::string& key : deferred) {
      if (claim(key)) settle(key);
    }
  });
}

void HintFinder::takeSettledHints(Check& check, const std::vector<int32_t>& slots,
                                  const std::vector<std::string>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    Known& known = knownOf(keys[i]);
    std::unique_lock<std::mutex> lock(known.mutex);
    for (;;) {
      const auto found = known.found.find(keys[i]);
      if (found != known.found.end()) {
        check.findings[static_cast<size_t>(slots[i])].hints = found->second;
        break;
      }
      if (known.pending.count(keys[i]) == 0) {
        // Given up ahead (out of memory, say): looked into here, where a
        // failure is reported.
        known.pending.insert(keys[i]);
        lock.unlock();
        settle(keys[i]);
        lock.lock();
      } else {
        ++known.waiting;
        known.settled.wait(lock);
        --known.waiting;
      }
    }
  }
}

void HintFinder::addHints(Check& check) {
  LastUsedHere last;
  const std::string base = platform::directoryPart(check.input);
  const std::string inputName(platform::leafPart(check.input));
  // The names nobody had looked into when the walk asked, by slot.
  const std::vector<int32_t> slots = takeKnownHints(check, base, inputName);
  settleHints(check, base, inputName, slots);
}

void HintFinder::addHintsOf(Check& check, const std::vector<int32_t>& slots) {
  LastUsedHere last;
  const std::string base = platform::directoryPart(check.input);
  const std::string inputName(platform::leafPart(check.input));
  settleHints(check, base, inputName, slots);
}

void HintFinder::settleHints(Check& check, const std::string& base, const std::string& inputName,
                             const std::vector<int32_t>& slots) {
  if (slots.empty()) return;
  std::vector<std::string> keys;
  keys.reserve(slots.size());
  for (const int32_t slot : slots)
    keys.push_back(foundKey(base, nameOfSlot(check, inputName, slot)));
  size_t queued;
  {
    // They join the queue (taken twice, a name is looked into once).
    std::lock_guard<std::mutex> lock(queueMutex_);
    for (const std::string& key : keys) ahead_.push_back(key);
    queued = ahead_.size();
  }
  listTreesAhead(base);
  // What is still queued is looked into here; then the names still being
  // looked into on the threads ahead are waited for.
  settleQueue(queued);
  takeSettledHints(check, slots, keys);
}

}  // namespace depcheck
