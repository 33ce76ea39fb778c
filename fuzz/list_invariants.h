#ifndef DEPCHECK_FUZZ_LIST_INVARIANTS_H_
#define DEPCHECK_FUZZ_LIST_INVARIANTS_H_

#include <cstddef>
#include <string>

namespace depcheck {

// Reads `size` bytes as a list file (--models-from, --affected-from,
// --keep-from, --entries-from), as the tool does, and checks what must hold
// for any input: the lines are those of a plain reading of the text (a byte
// order mark at its start dropped, split at line feeds, one '\r' before each
// dropped, blank lines skipped), up to the first line with a NUL byte, which
// is refused by its number; the keep and entry patterns are those lines less
// the comments; and a set of the lines' patterns matches each line as the
// patterns one by one do, and names the patterns that match it. Returns
// what went wrong, or an empty string.
std::string checkListInvariants(const unsigned char* data, size_t size);

}  // namespace depcheck

#endif  // DEPCHECK_FUZZ_LIST_INVARIANTS_H_
