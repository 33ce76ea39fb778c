#include "check/folder_verdicts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace depcheck {
namespace {

Examination foundAt(const std::string& resolved) {
  Examination examination;
  examination.found.exists = true;
  examination.found.resolved = resolved;
  return examination;
}

TEST(FolderVerdicts, KeepsTheFirstVerdictOfEachName) {
  FolderVerdicts verdicts;
  EXPECT_EQ(verdicts.find("a.mip"), nullptr);
  const Examination* kept = verdicts.remember("a.mip", foundAt("first"));
  EXPECT_EQ(verdicts.remember("a.mip", foundAt("second")), kept);
  EXPECT_EQ(verdicts.find("a.mip"), kept);
  EXPECT_EQ(kept->found.resolved, "first");
  // Names of every length, an empty one and those kept apart for their
  // length among them, each its own.
  const std::vector<std::string> names = {"", "b", std::string(256, 'c'), std::string(257, 'c'),
                                          std::string(5000, 'd')};
  for (const std::string& name : names) verdicts.remember(name, foundAt("at " + name));
  // Room made for many more keeps what is there.
  verdicts.reserve(100000);
  EXPECT_EQ(verdicts.find("a.mip"), kept);
  for (const std::string& name : names) {
    ASSERT_NE(verdicts.find(name), nullptr) << name.size();
    EXPECT_EQ(verdicts.find(name)->found.resolved, "at " + name);
  }
  EXPECT_EQ(verdicts.size(), 1 + static_cast<int64_t>(names.size()));
}

// Threads that add the same names at once, past many larger tables: each
// name keeps one verdict, which every thread is given and every look-up
// finds, and is visited once.
TEST(FolderVerdicts, ThreadsAddingTheSameNamesShareOneVerdictEach) {
  FolderVerdicts verdicts;
  constexpr int kThreads = 8;
  constexpr int kNames = 20000;
  std::vector<std::vector<const Examination*>> given(kThreads,
                                                     std::vector<const Examination*>(kNames));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready.load() < kThreads) {
      }
      // Half the threads from the end: both ends meet in every table.
      for (int i = 0; i < kNames; ++i) {
        const int name = t % 2 == 0 ? i : kNames - 1 - i;
        const std::string text = "textures/t" + std::to_string(name) + ".mip";
        const Examination* found = verdicts.find(text);
        given[t][name] = found != nullptr ? found : verdicts.remember(text, foundAt(text));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kNames; ++i) {
    const std::string text = "textures/t" + std::to_string(i) + ".mip";
    const Examination* kept = verdicts.find(text);
    ASSERT_NE(kept, nullptr) << text;
    EXPECT_EQ(kept->found.resolved, text);
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(given[t][i], kept) << text << " thread " << t;
  }
  std::map<std::string, int> visits;
  verdicts.forEach([&](std::string_view name, const platform::Found& found) {
    EXPECT_EQ(name, found.resolved);
    ++visits[std::string(name)];
  });
  EXPECT_EQ(visits.size(), static_cast<size_t>(kNames));
  for (const auto& [name, count] : visits) EXPECT_EQ(count, 1) << name;
  EXPECT_EQ(verdicts.size(), kNames);
}

}  // namespace
}  // namespace depcheck
