#include "depcheck/baseline.h"

#include <gtest/gtest.h>

namespace {

TEST(BaselineTest, Placeholder) {}

}  // namespace
