#include "platform/memory.h"

#include <cstdlib>  // says which C library this is
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void returnFreeMemory() {
#if defined(__GLIBC__)
  // glibc keeps what a thread freed in that thread's arena, and gives back
  // on its own only what lies at the arena's top.
  malloc_trim(0);
#endif
}

void keepBigBlocksApart() {
#if defined(__GLIBC__)
  // Fixed, where glibc would raise it after every big block freed (up to
  // 32 MB), keeping the blocks below it in the heaps.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

}  // namespace platform
