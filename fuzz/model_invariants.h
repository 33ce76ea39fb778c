#ifndef DEPCHECK_FUZZ_MODEL_INVARIANTS_H_
#define DEPCHECK_FUZZ_MODEL_INVARIANTS_H_

#include <cstddef>
#include <string>

namespace depcheck {

// Reads `size` bytes as a model, as the tool does, and checks what must hold
// for any input: the walk stays within the bytes, and every name it returns
// is a name of the input (0xFF bytes dropped, folded to lower case, ended by a
// byte 0) with at most one extension added. Returns what went wrong, or an
// empty string.
std::string checkModelInvariants(const unsigned char* data, size_t size);

}  // namespace depcheck

#endif  // DEPCHECK_FUZZ_MODEL_INVARIANTS_H_
