// How many workers a check's pool may run, from the look-ups it timed.
#include "check/look_up_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>

namespace depcheck {

namespace {

using std::chrono::microseconds;

// `slow` look-ups of a millisecond (a network share), the rest of `fast`.
LookupTimes timed(int slow, int all, microseconds fast = microseconds(3)) {
  LookupTimes times;
  for (int i = 0; i < all; ++i) times.note(i < slow ? microseconds(1000) : fast);
  return times;
}

// The pool doubles, up to the most, while at least half the look-ups a
// worker timed waited on the file system and more names wait than the
// workers allowed take at once; otherwise it stays as it is, never fewer.
TEST(LookupPaceTest, SlowLookupsWithNamesWaitingDoubleThePool) {
  constexpr size_t kBatch = 16;
  struct Case {
    const char* what;
    size_t allowed;
    size_t most;
    LookupTimes times;
    size_t waiting;
    size_t expected;
  };
  const Case cases[] = {
      {"every look-up slow", 15, 64, timed(16, 16), 90000, 30},
      {"half of them slow", 15, 64, timed(8, 16), 90000, 30},
      {"the second step", 30, 64, timed(16, 16), 90000, 60},
      {"up to the most", 60, 64, timed(16, 16), 90000, 64},
      {"at the most", 64, 64, timed(16, 16), 90000, 64},
      {"a number of jobs given (the most is the jobs)", 4, 4, timed(16, 16), 90000, 4},
      {"a pool of two", 2, 64, timed(16, 16), 1000, 4},
      // The first names of a big folder wait for its listing.
      {"fewer than half slow", 15, 64, timed(7, 16), 90000, 15},
      {"every look-up from the cache", 15, 64, timed(0, 16), 90000, 15},
      {"just under the threshold", 15, 64, timed(0, 16, microseconds(99)), 90000, 15},
      {"at the threshold", 15, 64, timed(0, 16, microseconds(100)), 90000, 30},
      {"too few timed for a verdict", 15, 64, timed(15, 15), 90000, 15},
      {"no more names than the workers allowed take", 15, 64, timed(16, 16), 15 * kBatch - 1, 15},
      {"names for every worker allowed", 15, 64, timed(16, 16), 15 * kBatch, 30},
      // Threads refused: fewer run than were allowed, and the names for
      // those allowed count.
      {"fewer workers than allowed", 30, 64, timed(16, 16), 30 * kBatch - 1, 30},
  };
  for (const Case& row : cases) {
    EXPECT_EQ(workersAllowed(row.allowed, row.most, row.times, row.waiting, kBatch), row.expected)
        << row.what;
  }
}

// A verdict needs LookupTimes::kAtOnce look-ups; each starts from nothing.
TEST(LookupPaceTest, EachVerdictStartsFromNothing) {
  LookupTimes times = timed(16, 16);
  EXPECT_TRUE(times.full());
  EXPECT_TRUE(times.slow());
  times.clear();
  EXPECT_FALSE(times.full());
  EXPECT_FALSE(times.slow());
  for (int i = 0; i < LookupTimes::kAtOnce; ++i) times.note(microseconds(2));
  EXPECT_TRUE(times.full());
  EXPECT_FALSE(times.slow());
}

}  // namespace

}  // namespace depcheck
