// libFuzzer target: any bytes as a list file (--models-from, --affected-from,
// --keep-from, --entries-from), read as the tool reads one, and its lines as
// a set of --keep or --entry patterns.
#include <cstddef>
#include <string>

#include "fuzz/list_invariants.h"

using namespace depcheck;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (!checkListInvariants(data, size).empty()) __builtin_trap();
  return 0;
}
