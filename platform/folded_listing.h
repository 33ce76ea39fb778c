#ifndef DEPCHECK_PLATFORM_FOLDED_LISTING_H_
#define DEPCHECK_PLATFORM_FOLDED_LISTING_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/hash_index.h"

namespace depcheck {

namespace platform {

// The names of one folder's listing, grouped by their spelling with ASCII
// case folded: on a file system that tells case apart, a name then finds
// every file it matches in one look, the exact spelling first, then the
// others in byte order. The names stay with their owner, which hands them
// over by number (`nameAt(i)` for the i-th of the listing) to `group` and
// to `matches`. Grouped once, then only read, by any thread.
class FoldedListing {
 public:
  // Groups the `count` names of a listing.
  template <typename NameAt>
  void group(size_t count, NameAt nameAt);

  // The numbers of the names that `name` matches under folding: the exact
  // spelling first, then the others in byte order. None when none does.
  template <typename NameAt>
  std::vector<int32_t> matches(std::string_view name, NameAt nameAt) const;

  // Forgets the listing.
  void clear() {
    order_.clear();
    groups_.clear();
    byFoldedName_ = HashIndex();
  }

 private:
  // The names of one group: `count` numbers of `order_` from `first`.
  struct Group {
    int32_t first;
    int32_t count;
  };
  std::vector<int32_t> order_;  // name numbers, group by group, each group in byte order
  std::vector<Group> groups_;
  HashIndex byFoldedName_;  // folded hash -> group
};

template <typename NameAt>
void FoldedListing::group(size_t count, NameAt nameAt) {
  clear();
  std::vector<int32_t> groupOf(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view name = nameAt(static_cast<int32_t>(i));
    const uint32_t hash = foldedHash(name);
    int32_t group = byFoldedName_.find(hash, [&](int32_t g) {
      return equalFolded(nameAt(groups_[static_cast<size_t>(g)].first), name);
    });
    if (group < 0) {
      group = static_cast<int32_t>(groups_.size());
      // `first` holds an example name until the groups are laid out.
      groups_.push_back(Group{static_cast<int32_t>(i), 0});
      byFoldedName_.insert(group, hash);
    }
    ++groups_[static_cast<size_t>(group)].count;
    groupOf[i] = group;
  }
  int32_t next = 0;
  std::vector<int32_t> fill(groups_.size());
  for (size_t g = 0; g < groups_.size(); ++g) {
    fill[g] = next;
    next += groups_[g].count;
  }
  order_.assign(count, 0);
  for (size_t i = 0; i < count; ++i) {
    order_[static_cast<size_t>(fill[static_cast<size_t>(groupOf[i])]++)] = static_cast<int32_t>(i);
  }
  for (size_t g = 0; g < groups_.size(); ++g) {
    Group& group = groups_[g];
    group.first = fill[g] - group.count;
    if (group.count > 1) {
      std::sort(order_.begin() + group.first, order_.begin() + group.first + group.count,
                [&](int32_t a, int32_t b) { return nameAt(a) < nameAt(b); });
    }
  }
}

template <typename NameAt>
std::vector<int32_t> FoldedListing::matches(std::string_view name, NameAt nameAt) const {
  std::vector<int32_t> found;
  const int32_t group = byFoldedName_.find(foldedHash(name), [&](int32_t g) {
    return equalFolded(nameAt(order_[static_cast<size_t>(groups_[static_cast<size_t>(g)].first)]),
                       name);
  });
  if (group < 0) return found;
  const Group& members = groups_[static_cast<size_t>(group)];
  for (int32_t i = 0; i < members.count; ++i) {
    const int32_t number = order_[static_cast<size_t>(members.first) + static_cast<size_t>(i)];
    if (nameAt(number) == name) {
      found.insert(found.begin(), number);
    } else {
      found.push_back(number);
    }
  }
  return found;
}

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_FOLDED_LISTING_H_
