#include "base/thread_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "base/in_parallel.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace depcheck {

namespace {

TEST(ThreadGroupTest, FailureOfAThreadIsThrownWhereTheOwnerAsks) {
  ThreadGroup group;
  std::atomic<int> ran{0};
  ASSERT_EQ(group.start(3,
                        [&] {
                          ++ran;
                          throw std::runtime_error("thread failed");
                        }),
            3u);
  group.join();
  EXPECT_EQ(ran.load(), 3);
  EXPECT_THROW(group.rethrowFailure(), std::runtime_error);
  group.rethrowFailure();  // thrown once
}

TEST(ThreadGroupTest, InParallelThrowsTheFirstFailureOnceAllAreDone) {
  std::atomic<int> ran{0};
  EXPECT_THROW(inParallel(6,
                          [&] {
                            if (ran++ == 2) throw std::runtime_error("one failed");
                          }),
               std::runtime_error);
  EXPECT_EQ(ran.load(), 6);
}

// What a thread of a group keeps goes when the thread ends.
TEST(ThreadGroupTest, WhatAThreadKeepsGoesWithIt) {
  static std::atomic<int> alive{0};
  struct Counted {
    Counted() { ++alive; }
    ~Counted() { --alive; }
  };
  std::atomic<int> kept{0};
  ThreadGroup group;
  const size_t started = group.start(4, [&] {
    keepUntilThreadEnds(std::make_unique<Counted>());
    keepUntilThreadEnds(std::make_unique<Counted>());
    kept += 2;
  });
  group.join();
  EXPECT_EQ(kept.load(), static_cast<int>(2 * started));
  EXPECT_EQ(alive.load(), 0);
}

#ifndef _WIN32
// A process that may start no thread at all (a user at the limit of the
// processes and threads allowed) still does every share of the work, on the
// thread that asked, and counts the threads refused.
TEST(ThreadGroupTest, RefusedThreadsLeaveTheWorkToTheCaller) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As root, the limit binds only another user: one of this process's own.
    const uid_t user = static_cast<uid_t>(40000 + getpid() % 20000);
    if (geteuid() == 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(3);
    const rlimit none{1, 1};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
    ThreadGroup::resetTally();
    std::atomic<int> runs{0};
    inParallel(8, [&] { ++runs; });
    if (runs != 8) _exit(5);
    const ThreadGroup::Tally tally = ThreadGroup::tally();
    if (tally.asked != 7 || tally.refused != 7 || tally.mostAtOnce != 1) _exit(6);
    ThreadGroup group;
    if (group.start(4, [] {}) != 0 || group.size() != 0) _exit(7);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no other user, 4: no limit, 5: runs, 6: tally, 7: group";
}
#endif

}  // namespace

}  // namespace depcheck
