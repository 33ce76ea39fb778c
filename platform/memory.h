#ifndef DEPCHECK_PLATFORM_MEMORY_H_
#define DEPCHECK_PLATFORM_MEMORY_H_

namespace depcheck {

namespace platform {

// Gives the system back the free pages the heap holds, wherever they lie:
// for a thread that has just made something big out of many growing
// buffers, which leave it holding about as much free memory as it made,
// for the rest of the run. Costs a walk of the heap: only worth it then.
void returnFreeMemory();

// From now on, has every block of a megabyte or more mapped on its own, and
// given back whole when it is freed, and shares at most 16 heaps among all
// threads: for a run whose many threads each make and free big things
// in turn (a check each), whose heaps would otherwise each keep what their
// threads freed, so that what they hold would grow with the threads.
void boundHeapsOfThreads();

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_MEMORY_H_
