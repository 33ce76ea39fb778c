#include "base/edit_distance.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace depcheck {

int editDistance(std::string_view a, std::string_view b, int atMost) {
  const int beyond = atMost + 1;
  const auto sizeGap = static_cast<long>(a.size()) - static_cast<long>(b.size());
  if (std::labs(sizeGap) > atMost) return beyond;
  // Three rows of the table: the one before the last, the last, and this one.
  const size_t width = b.size() + 1;
  std::vector<int> twoBack(width);
  std::vector<int> previous(width);
  std::vector<int> row(width);
  for (size_t j = 0; j < width; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    int least = row[0];
    for (size_t j = 1; j < width; ++j) {
      const int replaced = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      int best = std::min({previous[j] + 1, row[j - 1] + 1, replaced});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        best = std::min(best, twoBack[j - 2] + 1);
      }
      row[j] = best;
      least = std::min(least, best);
    }
    // Every way on goes through this row: none of it is within reach.
    if (least > atMost) return beyond;
    twoBack.swap(previous);
    previous.swap(row);
  }
  return std::min(previous[b.size()], beyond);
}

}  // namespace depcheck
