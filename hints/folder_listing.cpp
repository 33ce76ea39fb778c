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

// Sorts `keys` by `before`, a strict order of every key (no two equal): on
// several threads, each key is put in a bucket of the order by splitters
// taken from a sample, and each bucket is sorted on a thread of its own.
template <typename Before>
void sortKeys(std::vector<FoldedKey>& keys, size_t threads, const Before& before) {
  if (threads < 2 || keys.size() < 2 * kFilesAPart) {
    std::sort(keys.begin(), keys.end(), before);
    return;
  }
  // A few buckets a thread, so that one bigger than the rest costs little.
  const size_t buckets = 4 * threads;
  constexpr size_t kSamplesABucket = 64;
  std::vector<FoldedKey> splitters;
  {
    std::vector<FoldedKey> sample;
    const size_t samples = buckets * kSamplesABucket;
    sample.reserve(samples);
    for (size_t i = 0; i < samples; ++i) sample.push_back(keys[i * keys.size() / samples]);
    std::sort(sample.begin(), sample.end(), before);
    for (size_t bucket = 1; bucket < buckets; ++bucket)
      splitters.push_back(sample[bucket * kSamplesABucket]);
  }
  // The keys in `threads` parts: each part's count of each bucket, then
  // where each part's keys of each bucket go.
  const size_t parts = threads;
  const auto partStart = [&](size_t part) { return keys.size() * part / parts; };
  std::vector<uint16_t> bucketOf(keys.size());
  std::vector<size_t> counts(parts * buckets, 0);
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    size_t* const own = &counts[part * buckets];
    for (size_t i = partStart(part); i < partStart(part + 1); ++i) {
      const auto bucket = static_cast<size_t>(
          std::upper_bound(splitters.begin(), splitters.end(), keys[i], before) -
          splitters.begin());
      bucketOf[i] = static_cast<uint16_t>(bucket);
      ++own[bucket];
    }
  });
  std::vector<size_t> bucketStarts(buckets + 1, 0);
  std::vector<size_t> placeOf(parts * buckets);
  size_t placed = 0;
  for (size_t bucket = 0; bucket < buckets; ++bucket) {
    bucketStarts[bucket] = placed;
    for (size_t part = 0; part < parts; ++part) {
      placeOf[part * buckets + bucket] = placed;
      placed += counts[part * buckets + bucket];
    }
  }
  bucketStarts[buckets] = placed;
  std::vector<FoldedKey> sorted(keys.size());
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    size_t* const place = &placeOf[part * buckets];
    for (size_t i = partStart(part); i < partStart(part + 1); ++i)
      sorted[place[bucketOf[i]]++] = keys[i];
  });
  std::vector<uint16_t>().swap(bucketOf);
  std::vector<FoldedKey>().swap(keys);
  const auto at = [&](size_t place) { return sorted.begin() + static_cast<std::ptrdiff_t>(place); };
  runInParallel(buckets, static_cast<int>(threads), [&](size_t bucket) {
    std::sort(at(bucketStarts[bucket]), at(bucketStarts[bucket + 1]), before);
  });
  keys.swap(sorted);
}

}  // namespace

size_t countProbes(const FolderListing& listing, size_t length) {
  const auto bits = [&](size_t size, size_t place) {
    if (size >= listing.bytesAt.size() || place >= listing.bytesAt[size].size()) return size_t{0};
    size_t count = 0;
    for (const uint64_t word : listing.bytesAt[size][place])
      count += static_cast<size_t>(__builtin_popcountll(word));
    return count;
  };
  size_t probes = 2 * length;  // the drops and the swaps
  for (size_t place = 0; place <= length; ++place)
    probes += bits(length, place) + bits(length + 1, place);
  return probes;
}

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
  listing.threads = static_cast<int>(threads);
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
  // The places in the listing read of the files in the listing's order.
  std::vector<uint32_t> byName(order.size());
  if (sorted) {
    byName = order;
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
    for (size_t i = 0; i < byName.size(); ++i) byName[i] = order[keys[i].file];
  }
  // The names go in a part at a time on the threads, each part where the
  // bytes of the parts before it end; the names a few files on are asked
  // of memory meanwhile (they are all over the listing read).
  const size_t files = byName.size();
  constexpr size_t kAheadInListing = 8;
  const auto listedName = [&](size_t i) -> std::string_view {
    if (i + kAheadInListing < files) __builtin_prefetch(&listed[byName[i + kAheadInListing]]);
    return listed[byName[i]].name;
  };
  const size_t parts = (files + kFilesAPart - 1) / kFilesAPart;
  const auto partEnd = [&](size_t part) { return std::min(files, (part + 1) * kFilesAPart); };
  PackedStrings& onDisk = *listing.onDisk;
  const size_t firstFile = onDisk.size();
  std::vector<size_t> partStarts(parts + 1, onDisk.textSize());
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    size_t partBytes = 0;
    for (size_t i = part * kFilesAPart; i < partEnd(part); ++i) partBytes += listedName(i).size();
    partStarts[part + 1] = partBytes;
  });
  for (size_t part = 0; part < parts; ++part) partStarts[part + 1] += partStarts[part];
  onDisk.extend(files, bytes);
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    char* const text = onDisk.textData();
    size_t at = partStarts[part];
    for (size_t i = part * kFilesAPart; i < partEnd(part); ++i) {
      const std::string_view name = listedName(i);
      std::memcpy(text + at, name.data(), name.size());
      at += name.size();
      onDisk.setEnd(firstFile + i, at);
    }
  });
  // What the listing read is all in `onDisk` now.
  std::vector<uint32_t>().swap(byName);
  std::vector<uint32_t>().swap(order);
  std::vector<platform::FolderEntry>().swap(listed);
  // The folded names that are not their own name on disk: marked, and
  // counted with their bytes, a part at a time (a part's files fill whole
  // words of the marks), then folded into place the same way.
  const size_t count = listing.count();
  listing.hasCapital.assign((count + 63) / 64, 0);
  std::vector<size_t> capitalsFrom(parts + 1, 0);
  std::vector<size_t> capitalBytesFrom(parts + 1, 0);
  runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
    size_t capitals = 0;
    size_t capitalBytes = 0;
    for (size_t file = part * kFilesAPart; file < partEnd(part); ++file) {
      const std::string_view name = onDisk.at(file);
      if (!hasCapitalLetter(name)) continue;
      listing.hasCapital[file / 64] |= uint64_t{1} << (file % 64);
      ++capitals;
      capitalBytes += name.size();
    }
    capitalsFrom[part + 1] = capitals;
    capitalBytesFrom[part + 1] = capitalBytes;
  });
  for (size_t part = 0; part < parts; ++part) {
    capitalsFrom[part + 1] += capitalsFrom[part];
    capitalBytesFrom[part + 1] += capitalBytesFrom[part];
  }
  if (capitalsFrom[parts] == 0) {
    std::vector<uint64_t>().swap(listing.hasCapital);
  } else {
    listing.capitalsBefore.reserve(listing.hasCapital.size());
    uint32_t before = 0;
    for (const uint64_t word : listing.hasCapital) {
      listing.capitalsBefore.push_back(before);
      before += static_cast<uint32_t>(__builtin_popcountll(word));
    }
    PackedStrings& folded = listing.foldedCapitals;
    folded.extend(capitalsFrom[parts], capitalBytesFrom[parts]);
    runInParallel(parts, static_cast<int>(threads), [&](size_t part) {
      char* const text = folded.textData();
      size_t at = capitalBytesFrom[part];
      size_t capital = capitalsFrom[part];
      for (size_t file = part * kFilesAPart; file < partEnd(part); ++file) {
        if ((listing.hasCapital[file / 64] >> (file % 64) & 1) == 0) continue;
        for (const char c : onDisk.at(file)) text[at++] = static_cast<char>(foldedByte(c));
        folded.setEnd(capital++, at);
      }
    });
  }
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
  listing.probesOfLength.resize(listing.bytesAt.size());
  for (size_t length = 0; length < listing.bytesAt.size(); ++length)
    listing.probesOfLength[length] = countProbes(listing, length);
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
