#ifndef DEPCHECK_PLATFORM_MEMORY_H_
#define DEPCHECK_PLATFORM_MEMORY_H_

namespace platform {

// Gives the system back the free pages the heap holds, wherever they lie:
// for a thread that has just made something big out of many growing
// buffers, which leave it holding about as much free memory as it made,
// for the rest of the run. Costs a walk of the heap: only worth it then.
void returnFreeMemory();

}  // namespace platform

#endif  // DEPCHECK_PLATFORM_MEMORY_H_
