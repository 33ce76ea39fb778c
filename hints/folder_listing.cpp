#include "hints/folder_listing.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/ascii.h"
#include "base/in_parallel.h"
#include "platform/path_text.h"

namespace depcheck {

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

namespace {

bool hasCapitalLetter(std::string_view name) {
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

// A file of a listing, by the first 12 bytes of its folded name, big-endian
// and zero-padded, so that most comparisons read no name; then by the rest
// of the name, then by its place in the listing.
struct FoldedKey {
  uint64_t high;
  uint32_t low;
  uint32_t file;
};

FoldedKey foldedKey(std::string_view name, uint32_t file) {
  unsigned char bytes[12] = {};
  const size_t kept = std::min(sizeof bytes, name.size());
  for (size_t i = 0; i < kept; ++i) bytes[i] = foldedByte(name[i]);
  uint64_t high = 0;
  uint32_t low = 0;
  for (size_t i = 0; i < 8; ++i) high = high << 8 | bytes[i];
  for (size_t i = 8; i < 12; ++i) low = low << 8 | bytes[i];
  return FoldedKey{high, low, file};
}

// Files a thread takes at a time, and the fewest worth several threads.
constexpr size_t kFilesAPart = 16384;
constexpr size_t kThreadsFrom = 4 * kFilesAPart;

// Sorts `keys` by `before`, a strict order of every key (no two equal):
// parts of it on threads of their own, then merged in pairs.
template <typename Before>
void sortKeys(std::vector<FoldedKey>& keys, size_t threads, const Before& before) {
  size_t parts = 1;
  while (parts * 2 <= threads && keys.size() / (parts * 2) >= kFilesAPart) parts *= 2;
  if (parts == 1) {
    std::sort(keys.begin(), keys.end(), before);
    return;
  }
  std::vector<size_t> bounds(parts + 1);
  for (size_t i = 0; i <= parts; ++i) bounds[i] = keys.size() * i / parts;
  const auto at = [&](size_t bound) { return keys.begin() + static_cast<std::ptrdiff_t>(bound); };
  runInParallel(parts, static_cast<int>(parts),
                [&](size_t i) { std::sort(at(bounds[i]), at(bounds[i + 1]), before); });
  std::vector<FoldedKey> merged(keys.size());
  for (size_t width = 1; width < parts; width *= 2) {
    runInParallel(parts / (2 * width), static_cast<int>(parts), [&](size_t pair) {
      const size_t first = bounds[2 * width * pair];
      const size_t middle = bounds[2 * width * pair + width];
      const size_t last = bounds[2 * width * (pair + 1)];
      std::merge(at(first), at(middle), at(middle), at(last),
                 merged.begin() + static_cast<std::ptrdiff_t>(first), before);
    });
    keys.swap(merged);
  }
}

}  // namespace

void sortListing(std::vector<platform::FolderEntry>& listed, FolderListing& listing, int jobs) {
  // The files' places in the listing.
  std::vector<uint32_t> order;
  size_t bytes = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].folder) continue;
    order.push_back(static_cast<uint32_t>(i));
    bytes += listed[i].name.size();
  }
  const size_t threads =
      order.size() < kThreadsFrom ? 1 : static_cast<size_t>(std::clamp(jobs, 1, 8));
  // The name of the k-th file of the listing.
  const auto nameOf = [&](size_t k) -> std::string_view { return listed[order[k]].name; };
  // A listing sorted by name is in folded order too unless some name has a
  // capital letter: such folders need no sorting. Names that fold alike come
  // in byte order, in whatever order the listing gave them.
  const auto before = [&](size_t a, size_t b) {
    const int order = compareFolded(nameOf(a), nameOf(b));
    return order != 0 ? order < 0 : nameOf(a) < nameOf(b);
  };
  bool sorted = true;
  for (size_t i = 1; i < order.size() && sorted; ++i) sorted = before(i - 1, i);
  std::vector<uint32_t> byName(order.size());
  if (sorted) {
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = static_cast<uint32_t>(i);
  } else {
    std::vector<FoldedKey> keys(order.size());
    runInParallel((keys.size() + kFilesAPart - 1) / kFilesAPart, static_cast<int>(threads),
                  [&](size_t part) {
                    const size_t end = std::min(keys.size(), (part + 1) * kFilesAPart);
                    for (size_t i = part * kFilesAPart; i < end; ++i)
                      keys[i] = foldedKey(nameOf(i), static_cast<uint32_t>(i));
                  });
    sortKeys(keys, threads, [&](const FoldedKey& a, const FoldedKey& b) {
      if (a.high != b.high) return a.high < b.high;
      if (a.low != b.low) return a.low < b.low;
      return before(a.file, b.file);
    });
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = keys[i].file;
  }
  PackedStrings& onDisk = *listing.onDisk;
  onDisk.reserve(order.size(), bytes);
  for (const uint32_t i : byName) onDisk.add(nameOf(i));
  // What the listing read is all in `onDisk` now.
  std::vector<uint32_t>().swap(byName);
  std::vector<uint32_t>().swap(order);
  std::vector<platform::FolderEntry>().swap(listed);
  // The folded names that are not their own name on disk.
  size_t capitals = 0;
  for (size_t file = 0; file < onDisk.size(); ++file) {
    if (!hasCapitalLetter(onDisk.at(file))) continue;
    if (listing.hasCapital.empty()) listing.hasCapital.assign((onDisk.size() + 63) / 64, 0);
    listing.hasCapital[file / 64] |= uint64_t{1} << (file % 64);
    ++capitals;
  }
  if (capitals > 0) {
    listing.capitalsBefore.reserve(listing.hasCapital.size());
    uint32_t before = 0;
    for (const uint64_t word : listing.hasCapital) {
      listing.capitalsBefore.push_back(before);
      before += static_cast<uint32_t>(__builtin_popcountll(word));
    }
    size_t capitalBytes = 0;
    for (size_t file = 0; file < onDisk.size(); ++file) {
      if (listing.hasCapital[file / 64] >> (file % 64) & 1) capitalBytes += onDisk.at(file).size();
    }
    listing.foldedCapitals.reserve(capitals, capitalBytes);
    std::string fold;
    for (size_t file = 0; file < onDisk.size(); ++file) {
      if ((listing.hasCapital[file / 64] >> (file % 64) & 1) == 0) continue;
      fold.assign(onDisk.at(file));
      foldToLowerCase(fold);
      listing.foldedCapitals.add(fold);
    }
  }
  const size_t count = listing.count();
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  listing.byHash.assign(slots, {0, 0});
  // About 32 bits a name, so that few of the names tried one edit away pass
  // it without being there: each that does costs a trip to the table.
  listing.filterShift = 16;
  while (listing.filterShift < 30 && (size_t{1} << listing.filterShift) < 32 * count)
    ++listing.filterShift;
  listing.mayHave.assign((size_t{1} << listing.filterShift) / 64, 0);
  // Each name's hash, and whether it repeats the one before (the first of
  // a folded name is kept), made a part at a time; each part's bytes at each
  // place are added to the listing's.
  std::vector<uint64_t> hashes(count);
  std::vector<uint8_t> repeats(count);
  std::mutex bytesMutex;
  runInParallel((count + kFilesAPart - 1) / kFilesAPart, static_cast<int>(threads),
                [&](size_t part) {
                  std::vector<std::vector<FolderListing::Bytes>> bytesAt;
                  const size_t end = std::min(count, (part + 1) * kFilesAPart);
                  for (size_t i = part * kFilesAPart; i < end; ++i) {
                    const std::string_view name = listing.name(i);
                    if (bytesAt.size() <= name.size()) bytesAt.resize(name.size() + 1);
                    std::vector<FolderListing::Bytes>& places = bytesAt[name.size()];
                    places.resize(name.size());
                    for (size_t place = 0; place < name.size(); ++place) {
                      const auto byte = static_cast<unsigned char>(name[place]);
                      places[place][byte / 64] |= uint64_t{1} << (byte % 64);
                    }
                    repeats[i] = i > 0 && listing.name(i - 1) == name;
                    hashes[i] = nameHash(name);
                  }
                  std::lock_guard<std::mutex> lock(bytesMutex);
                  if (listing.bytesAt.size() < bytesAt.size())
                    listing.bytesAt.resize(bytesAt.size());
                  for (size_t length = 0; length < bytesAt.size(); ++length) {
                    if (bytesAt[length].empty()) continue;
                    std::vector<FolderListing::Bytes>& places = listing.bytesAt[length];
                    places.resize(length);
                    for (size_t place = 0; place < length; ++place) {
                      for (size_t word = 0; word < places[place].size(); ++word)
                        places[place][word] |= bytesAt[length][place][word];
                    }
                  }
                });
  // The table and the filter, in the listing's order; the places a few
  // names ahead are asked of memory while these go in.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const uint64_t ahead = hashes[i + kAhead];
      __builtin_prefetch(&listing.byHash[ahead & (slots - 1)]);
      __builtin_prefetch(&listing.mayHave[filterBit(ahead, listing.filterShift) / 64]);
    }
    if (repeats[i] != 0) continue;
    const uint64_t hash = hashes[i];
    const uint64_t bit = filterBit(hash, listing.filterShift);
    listing.mayHave[bit / 64] |= uint64_t{1} << (bit % 64);
    size_t slot = hash & (slots - 1);
    while (listing.byHash[slot].second != 0) slot = (slot + 1) & (slots - 1);
    listing.byHash[slot] = {highBits(hash), static_cast<uint32_t>(i + 1)};
  }
}

namespace {

// Edits between two names (a byte added, dropped or changed, or two side by
// side swapped), as tier 3 counts them.
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> twoUp(b.size() + 1);
  std::vector<size_t> up(b.size() + 1);
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) up[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cell =
          std::min({up[j] + 1, row[j - 1] + 1, up[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        cell = std::min(cell, twoUp[j - 2] + 1);
      row[j] = cell;
    }
    std::swap(twoUp, up);
    std::swap(up, row);
  }
  return up[b.size()];
}

}  // namespace

std::vector<uint32_t> otherExtensions(const FolderListing& listing, const std::string& leaf) {
  const size_t dot = leaf.rfind('.');
  const std::string stem =
      (dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot)) + '.';
  std::vector<uint32_t> found;
  size_t file = partitionPoint(0, listing.count(),
                               [&](size_t f) { return listing.name(f) < std::string_view(stem); });
  for (; file < listing.count() && listing.name(file).substr(0, stem.size()) == stem; ++file) {
    if (listing.name(file) != leaf) found.push_back(static_cast<uint32_t>(file));
  }
  if (found.size() > 1) {
    std::vector<std::pair<size_t, uint32_t>> ranked;
    ranked.reserve(found.size());
    for (const uint32_t match : found)
      ranked.emplace_back(editDistance(leaf, listing.name(match)), match);
    std::sort(ranked.begin(), ranked.end());
    for (size_t i = 0; i < found.size(); ++i) found[i] = ranked[i].second;
  }
  return found;
}

}  // namespace depcheck
