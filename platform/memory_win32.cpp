#include "platform/memory.h"

namespace depcheck {

namespace platform {

// The Windows heap gives back large free blocks as they are freed.
void returnFreeMemory() {}
void boundHeapsOfThreads() {}

}  // namespace platform

}  // namespace depcheck
