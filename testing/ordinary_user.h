#ifndef DEPCHECK_TESTING_ORDINARY_USER_H_
#define DEPCHECK_TESTING_ORDINARY_USER_H_

#include <gtest/gtest.h>

#include <string>

#include "testing/run_tool.h"

namespace depcheck {

#ifndef _WIN32

// For a test that needs an ordinary user (a file it may not read, a folder
// it may only enter), which root is not: when the tests run as root, runs
// the current test again in a child process as an ordinary user, expects
// it to pass, and returns true (the caller returns then); false when this
// process is an ordinary user already, and runs the test itself.
//
//   TEST_F(FileSystemTest, ...) {
//     if (rerunAsOrdinaryUser()) return;
//     ...
inline bool rerunAsOrdinaryUser() {
  if (!runningAsRoot()) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const ToolRun child = runTestAsOrdinaryUser(name);
  EXPECT_EQ(child.status, 0) << name << " as an ordinary user:\n" << child.out << child.err;
  // The filter found the test: it ran, and passed.
  EXPECT_NE(child.out.find("[  PASSED  ] 1 test."), std::string::npos) << child.out << child.err;
  return true;
}
#endif

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_ORDINARY_USER_H_
