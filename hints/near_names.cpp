#include "hints/near_names.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>

#include "base/in_parallel.h"

namespace depcheck {

namespace {

// The bytes names of `size` bytes hold at `place` in `listing`; none when no
// name is that long.
const FolderListing::Bytes& bytesAt(const FolderListing& listing, size_t size, size_t place) {
  static const FolderListing::Bytes kNone{};
  return size < listing.bytesAt.size() && place < listing.bytesAt[size].size()
             ? listing.bytesAt[size][place]
             : kNone;
}

// Calls `visit` with each byte of `bytes`.
template <typename Visit>
void forEachByte(const FolderListing::Bytes& bytes, const Visit& visit) {
  for (size_t word = 0; word < bytes.size(); ++word) {
    for (uint64_t bits = bytes[word]; bits != 0; bits &= bits - 1) {
      visit(static_cast<char>(64 * word + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
}

// How many names one edit away from a name of `length` bytes the listing
// could hold, as kept with it for the lengths of its names.
size_t probesFor(const FolderListing& listing, size_t length) {
  if (length < listing.probesOfLength.size()) return listing.probesOfLength[length];
  return countProbes(listing, length);
}

// The hashes of a name's beginnings and ends (nameHash), from which the hash
// of the name one edit away follows in a few steps: power[k] = base^k;
// before[i] hashes leaf[0, i), after[i] leaf[i, length); the hash of a + b
// is hash(a) * base^|b| + hash(b).
struct PartHashes {
  explicit PartHashes(const std::string& leaf)
      : power(leaf.size() + 2, 1), before(leaf.size() + 1, 0), after(leaf.size() + 1, 0) {
    const size_t length = leaf.size();
    for (size_t k = 1; k < power.size(); ++k) power[k] = power[k - 1] * kHashBase;
    for (size_t i = 0; i < length; ++i) {
      before[i + 1] = before[i] * kHashBase + static_cast<unsigned char>(leaf[i]);
    }
    for (size_t i = length; i-- > 0;) {
      after[i] = static_cast<unsigned char>(leaf[i]) * power[length - 1 - i] + after[i + 1];
    }
  }
  std::vector<uint64_t> power;
  std::vector<uint64_t> before;
  std::vector<uint64_t> after;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The hash of a name's shape: the name with each run of digits as one '0',
// so that 'tex_000006.mip' and 'tex_16.mip' have one shape, 'tex_0.mip'.
// Two names of one shape differ in their digits at most: each run of digits
// in one stands where a run of digits stands in the other, and the rest is
// the same. A numbered series ('wall_01.mip', 'wall_02.mip') is everyday in
// a game's assets, so its other members are no typo of a missing one.
// Shapes are told apart by their 64-bit hashes alone: in a folder of a
// million names, two shapes share one about once in ten million folders.
uint64_t shapeHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;
  bool inDigits = false;
  for (char c : name) {
    if (isDigit(c)) {
      if (inDigits) continue;
      inDigits = true;
      c = '0';
    } else {
      inDigits = false;
    }
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

bool hasDigit(std::string_view name) {
  for (const char c : name) {
    if (isDigit(c)) return true;
  }
  return false;
}

// Makes the shapes of the names of `listing`, unless the first thread that
// asked did; true when some name has a digit.
bool shapesOf(const FolderListing& listing) {
  if (listing.shapesMade.load(std::memory_order_acquire)) return !listing.shapes.empty();
  std::lock_guard<std::mutex> lock(listing.shapesMutex);
  if (!listing.shapesMade.load(std::memory_order_relaxed)) {
    const size_t count = listing.count();
    bool digits = false;
    for (size_t i = 0; i < count && !digits; ++i) digits = hasDigit(listing.name(i));
    if (digits) {
      listing.shapes.resize(count);
      listing.shapeRunEnds.resize(count);
      // A part at a time on the listing's threads, each run ended at its
      // part's end; then the runs that go on into the next part are joined,
      // from the last part back.
      constexpr size_t kNamesAPart = 16384;
      const size_t parts = (count + kNamesAPart - 1) / kNamesAPart;
      const auto partEnd = [&](size_t part) { return std::min(count, (part + 1) * kNamesAPart); };
      runInParallel(parts, listing.threads, [&](size_t part) {
        const size_t end = partEnd(part);
        for (size_t i = end; i-- > part * kNamesAPart;) {
          listing.shapes[i] = shapeHash(listing.name(i));
          const bool runGoesOn = i + 1 < end && listing.shapes[i + 1] == listing.shapes[i];
          listing.shapeRunEnds[i] =
              runGoesOn ? listing.shapeRunEnds[i + 1] : static_cast<uint32_t>(i + 1);
        }
      });
      for (size_t part = parts - 1; part-- > 0;) {
        const size_t end = partEnd(part);
        if (listing.shapes[end - 1] != listing.shapes[end]) continue;
        const uint32_t runEnd = listing.shapeRunEnds[end];
        for (size_t i = end; i-- > part * kNamesAPart && listing.shapeRunEnds[i] == end;)
          listing.shapeRunEnds[i] = runEnd;
      }
    }
    listing.shapesMade.store(true, std::memory_order_release);
  }
  return !listing.shapes.empty();
}

// The names of a listing of the shape of `leaf`: those that differ from it
// only in their digits.
class SameShape {
 public:
  SameShape(const FolderListing& listing, std::string_view leaf)
      : listing_(listing),
        // A name without a digit has no other of its shape but itself.
        any_(hasDigit(leaf) && shapesOf(listing)),
        shape_(any_ ? shapeHash(leaf) : 0) {}
  bool operator()(size_t file) const { return any_ && listing_.shapes[file] == shape_; }
  // The first name after `file`, of its shape, that is of another.
  size_t runEnd(size_t file) const { return listing_.shapeRunEnds[file]; }

 private:
  const FolderListing& listing_;
  bool any_;
  uint64_t shape_;
};

}  // namespace

bool oneEditAway(const FolderListing& listing, const std::string& leaf,
                 std::vector<uint32_t>& found) {
  const size_t length = leaf.size();
  if (probesFor(listing, length) > listing.count()) return false;
  const PartHashes hashes(leaf);
  const std::vector<uint64_t>& power = hashes.power;
  const std::vector<uint64_t>& before = hashes.before;
  const std::vector<uint64_t>& after = hashes.after;
  const uint64_t whole = before[length];
  const size_t mask = listing.byHash.size() - 1;
  std::string probe;
  // An edit that leaves the name's shape as it is (a digit changed to
  // another, dropped from or added to a run of digits, two digits swapped)
  // makes a name that the end drops as one of the leaf's numbered series:
  // it is not tried.
  const auto digitAt = [&](size_t at) { return at < length && isDigit(leaf[at]); };
  const auto digitBefore = [&](size_t at) { return at > 0 && digitAt(at - 1); };
  // Calls `tryName(hash, make)` for the hash of each name one edit away, and
  // `make` puts that name in `probe`.
  const auto eachEdit = [&](const auto& tryName) {
    for (size_t at = 0; at < length; ++at) {
      const uint64_t place = power[length - 1 - at];
      const auto own = static_cast<unsigned char>(leaf[at]);
      // leaf[at] dropped
      if (!(digitAt(at) && (digitBefore(at) || digitAt(at + 1)))) {
        tryName(before[at] * power[length - 1 - at] + after[at + 1], [&] {
          probe = leaf;
          probe.erase(at, 1);
        });
      }
      // leaf[at] and leaf[at + 1] swapped
      if (at + 1 < length && leaf[at] != leaf[at + 1] && !(digitAt(at) && digitAt(at + 1))) {
        const auto next = static_cast<unsigned char>(leaf[at + 1]);
        tryName(whole + (next - own) * place + (own - next) * power[length - 2 - at], [&] {
          probe = leaf;
          std::swap(probe[at], probe[at + 1]);
        });
      }
      // leaf[at] changed
      forEachByte(bytesAt(listing, length, at), [&](const char c) {
        if (c == leaf[at] || (isDigit(c) && digitAt(at))) return;
        tryName(whole + (static_cast<unsigned char>(c) - own) * place, [&] {
          probe = leaf;
          probe[at] = c;
        });
      });
    }
    // a byte added before leaf[at]
    for (size_t at = 0; at <= length; ++at) {
      forEachByte(bytesAt(listing, length + 1, at), [&](const char c) {
        if (isDigit(c) && (digitBefore(at) || digitAt(at))) return;
        tryName((before[at] * kHashBase + static_cast<unsigned char>(c)) * power[length - at] +
                    after[at],
                [&] {
                  probe = leaf;
                  probe.insert(at, 1, c);
                });
      });
    }
  };
  // The filter's words of every name tried are asked of memory first, all
  // at once, rather than one after another as each is tested.
  eachEdit([&](uint64_t hash, const auto&) {
    __builtin_prefetch(&listing.mayHave[filterBit(hash, listing.filterShift) / 64]);
  });
  // The files named `probe` (made only when its hash is there), by `hash`.
  eachEdit([&](uint64_t hash, const auto& make) {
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
  });
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  found.erase(std::remove_if(found.begin(), found.end(), SameShape(listing, leaf)), found.end());
  return true;
}

std::vector<uint32_t> similarNames(const FolderListing& listing, const std::string& leaf,
                                   bool noneOneEditAway) {
  int best = typoBound(leaf.size());
  std::vector<uint32_t> found;
  if (best == 0) return found;
  // Most typos are one edit: when some file is that close, no other is closer.
  if (!noneOneEditAway && oneEditAway(listing, leaf, found) && !found.empty()) return found;
  found.clear();
  const SameShape ofLeafsShape(listing, leaf);
  const size_t columns = leaf.size() + 1;
  std::vector<std::vector<int>> rows(1, std::vector<int>(columns));
  for (size_t j = 0; j < columns; ++j) rows[0][j] = static_cast<int>(j);
  std::string_view rowsOf;  // the file whose beginning the rows hold
  size_t validRows = 0;     // rows 1 .. validRows are for rowsOf
  const size_t end = listing.count();
  for (size_t next = 0; next != end;) {
    const size_t file = next++;
    if (ofLeafsShape(file)) {
      next = ofLeafsShape.runEnd(file);
      continue;
    }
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

}  // namespace depcheck
