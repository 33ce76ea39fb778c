// libFuzzer target: any bytes read as a model, through the tool's own stream
// layer and reader.
#include <cstdio>
#include <cstdlib>

#include "fuzz/model_invariants.h"

using namespace depcheck;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::string problem = checkModelInvariants(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
