#ifndef DEPCHECK_EXAMPLES_EXAMPLE_TREE_H_
#define DEPCHECK_EXAMPLES_EXAMPLE_TREE_H_

#include <string>
#include <utility>
#include <vector>

namespace depcheck {

// The bundled example asset tree under examples/ship: every file as a path
// (with '/') and its bytes. Files that the models name but that are missing
// on purpose are simply not in the list.
std::vector<std::pair<std::string, std::string>> exampleTree();

}  // namespace depcheck

#endif  // DEPCHECK_EXAMPLES_EXAMPLE_TREE_H_
