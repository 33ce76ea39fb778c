#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "base/sha256.h"

namespace depcheck {

namespace {

// libcrypto's allocations, made to fail once a count runs out.
std::atomic<int> allocationsLeft{-1};  // -1: no limit

bool mayAllocate() {
  int left = allocationsLeft.load();
  while (left >= 0) {
    if (left == 0) return false;
    if (allocationsLeft.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}
void* limitedMalloc(size_t size, const char*, int) {
  return mayAllocate() ? std::malloc(size) : nullptr;
}
void* limitedRealloc(void* old, size_t size, const char*, int) {
  return mayAllocate() ? std::realloc(old, size) : nullptr;
}
void limitedFree(void* block, const char*, int) { std::free(block); }

// Whenever libcrypto runs out of memory making or finishing a digest, the
// digest throws std::bad_alloc (the run's one line), never aborts, and the
// next one works.
TEST(Sha256OpensslTest, AllocationFailuresThrowBadAlloc) {
  if (CRYPTO_set_mem_functions(limitedMalloc, limitedRealloc, limitedFree) != 1) {
    GTEST_SKIP() << "libcrypto allocated before this test (not run in a process of its own)";
  }
  const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(sha256Hex("abc"), kAbc) << "the library set up";
  int thrown = 0;
  bool enough = false;
  for (int allowed = 0; allowed < 64 && !enough; ++allowed) {
    allocationsLeft = allowed;
    try {
      const std::string digest = sha256Hex("abc");
      allocationsLeft = -1;
      EXPECT_EQ(digest, kAbc) << allowed << " allocations";
      enough = true;
    } catch (const std::bad_alloc&) {
      allocationsLeft = -1;
      ++thrown;
    }
  }
  allocationsLeft = -1;
  EXPECT_TRUE(enough);
  EXPECT_GE(thrown, 1) << "no allocation failed: the test shows nothing";
  EXPECT_EQ(sha256Hex("abc"), kAbc) << "afterwards";
}

}  // namespace

}  // namespace depcheck
