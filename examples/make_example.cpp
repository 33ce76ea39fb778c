// Writes the bundled example tree into a directory:
//   depcheck_make_example examples/ship
#include <filesystem>
#include <fstream>
#include <iostream>

#include "examples/example_tree.h"

using namespace depcheck;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: depcheck_make_example DIRECTORY\n";
    return 2;
  }
  for (const auto& [path, bytes] : exampleTree()) {
    const std::filesystem::path target = std::filesystem::path(argv[1]) / path;
    // A path such as Textures/Hull.mip needs its directory first; one that is already there is no
    // error.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // This catches a failed open too, since a stream that did not open is already in a failed
    // state.
    if (!out) {
      std::cerr << "cannot write " << target << "\n";
      return 1;
    }
  }
  return 0;
}
