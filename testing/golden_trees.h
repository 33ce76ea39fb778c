#ifndef DEPCHECK_TESTING_GOLDEN_TREES_H_
#define DEPCHECK_TESTING_GOLDEN_TREES_H_

#include <filesystem>
#include <string>
#include <vector>

namespace depcheck {

// The asset trees the golden outputs are recorded on, each written the same
// way on every machine (models by the model writer, the bundled example and
// the fuzzing corpus copied from the source tree):
//   ship     examples/ship, as shipped, in ship/
//   hostile  hostile/: names with control bytes, quotes, backslashes, bytes
//            that are not UTF-8, markup, '%', ',' and ':' (plus outside.mip
//            beside the folder, reached through '..')
//   damaged  damaged/: the models of the fuzzing corpus in kDamagedModels,
//            and root.vxm naming them all
//   clash    clash/: two files and two folders differing only in case, and
//            names spelt in another case than on disk
//   art      art/: the example with unreferenced files, a damaged model and a
//            cycle of models no root reaches, to be audited
//   project  project/: a game's levels (castle.vxm, cave.vxm, the entries),
//            a character both use, a stale model (Old/knight_v1.vxm) with a
//            texture of its own, shared textures, textures that hints offer
//            for missing names, and files nothing uses
struct GoldenTree {
  std::string name;
  // The names that only a Linux file system holds (control bytes, ':', two
  // spellings of one name): the Windows build cannot be run on this tree.
  bool linuxOnly = false;
};

const std::vector<GoldenTree>& goldenTrees();

// Writes the tree `name` below `root`; throws when it cannot.
void writeGoldenTree(const std::string& name, const std::filesystem::path& sourceDir,
                     const std::filesystem::path& root);

// The file names of the corpus models in damaged/.
extern const std::vector<std::string> kDamagedModels;

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_GOLDEN_TREES_H_
