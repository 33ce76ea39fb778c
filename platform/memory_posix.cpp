#include "platform/memory.h"

#include <cstdlib>  // says which C library this is
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace depcheck {

namespace platform {

void returnFreeMemory() {
#if defined(__GLIBC__)
  // glibc keeps what a thread freed in that thread's arena, and gives back
  // on its own only what lies at the arena's top.
  malloc_trim(0);
#endif
}

void boundHeapsOfThreads() {
#if defined(__GLIBC__)
  // Fixed, where glibc would raise it after every big block freed (up to
  // 32 MB), keeping the blocks below it in the heaps.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Instead of eight a processor: at -j 1024 the 120 heaps of a 15-core
  // machine held three times what 16 did.
  mallopt(M_ARENA_MAX, 16);
#endif
}

}  // namespace platform

}  // namespace depcheck
