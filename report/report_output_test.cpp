#include "report/report_output.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace depcheck {

namespace {

// Pieces made on several threads come out in order, each once, however
// long each takes to make; one that cannot be made stops the others, and
// the failure comes out of the call instead of a thread waiting for it.
TEST(ReportOutputTest, ParallelPiecesComeInOrderAndAFailureStopsThem) {
  const auto pieceText = [](size_t i) {
    return std::string(i % 7 * 1000 + 1, static_cast<char>('a' + i % 26)) + std::to_string(i) +
           "\n";
  };
  std::string expected;
  for (size_t i = 0; i < 300; ++i) expected += pieceText(i);
  for (const int jobs : {1, 2, 3, 8, 64}) {
    ReportOutput out;
    out.text() = "head\n";
    out.addPieces(300, jobs, [&](size_t i, std::string& text) {
      EXPECT_TRUE(text.empty());
      text = pieceText(i);
    });
    EXPECT_TRUE(out.text() == "head\n" + expected) << jobs << " jobs";
  }
  for (const int jobs : {1, 2, 8}) {
    ReportOutput out;
    EXPECT_THROW(out.addPieces(300, jobs,
                               [&](size_t i, std::string& text) {
                                 if (i == 40) throw std::bad_alloc();
                                 text = pieceText(i);
                               }),
                 std::bad_alloc)
        << jobs << " jobs";
  }
}

}  // namespace

}  // namespace depcheck
