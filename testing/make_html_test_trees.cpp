// Writes the trees that the browser tests of the HTML report check:
//   depcheck_make_html_test_trees DIRECTORY
//
// DIRECTORY/hostile/hostile.vxm names files whose names are markup meant to
// run script if a page took them for markup (each would change the page's
// title or call alert), a name that is not UTF-8, and names with quotes;
// some of them exist.
//
// DIRECTORY/large/root.vxm names 100 group models, each naming 999 textures
// in a folder of its own: 100,001 files, every tenth texture missing.
//
// DIRECTORY/flat/flat.vxm names 20,000 textures itself, every tenth missing.
//
// DIRECTORY/hints/knight.vxm names props\chest.vxm (there as Props/chest.vxm),
// which names textures\gem_shine.mip as if names resolved from its own
// folder: the texture is at Props/Textures/gem_shine.mip, not at
// textures/gem_shine.mip beside knight.vxm, where it is looked for.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/model_writer.h"

using namespace depcheck;

namespace fs = std::filesystem;

namespace {

bool write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::cerr << "cannot write " << path << "\n";
  return static_cast<bool>(out);
}

// A model whose string table holds `names`; names with an extension need no
// record to be found.
std::string modelNaming(const std::vector<std::string>& names) {
  ModelWriter model;
  model.strings(names);
  return model.bytes();
}

bool writeHostile(const fs::path& root) {
  // Names are folded to lower case, so the script in them is lower case too:
  // it would still run.
  const std::vector<std::string> missing = {
      "<img src=x onerror=alert(1)>.mip",
      "<img src=x onerror=document.title='pwned'>.mip",
      "\"><svg onload=document.title='pwned'>.mip",
      "'><script>document.title='pwned'</script>.mip",
      "</code></li></ul><iframe>.mip",
  };
  const std::vector<std::string> present = {
      "<b onmouseover=alert(1)>bold</b>.mip",
      "caf\xE9.mip",  // Latin-1: not UTF-8
      "a&amp;b \"quoted\".mip",
  };
  std::vector<std::string> names = missing;
  names.insert(names.end(), present.begin(), present.end());
  if (!write(root / "hostile.vxm", modelNaming(names))) return false;
  for (const std::string& name : present) {
    if (!write(root / name, "texture")) return false;
  }
  return true;
}

bool writeLarge(const fs::path& root) {
  const int groups = 100;
  const int perGroup = 999;
  std::vector<std::string> groupNames;
  char text[64];
  for (int g = 0; g < groups; ++g) {
    std::snprintf(text, sizeof text, "g%02d.vxm", g);
    groupNames.push_back(text);
    std::vector<std::string> textures;
    for (int t = 0; t < perGroup; ++t) {
      std::snprintf(text, sizeof text, "t%02d\\tex_%04d.mip", g, t);
      textures.push_back(text);
      if (t % 10 == 0) continue;  // missing
      std::snprintf(text, sizeof text, "t%02d/tex_%04d.mip", g, t);
      if (!write(root / text, "")) return false;
    }
    if (!write(root / groupNames.back(), modelNaming(textures))) return false;
  }
  return write(root / "root.vxm", modelNaming(groupNames));
}

bool writeFlat(const fs::path& root) {
  std::vector<std::string> textures;
  char text[64];
  for (int t = 0; t < 20000; ++t) {
    std::snprintf(text, sizeof text, "tex/t%05d.mip", t);
    textures.push_back(text);
    if (t % 10 != 0 && !write(root / text, "")) return false;
  }
  return write(root / "flat.vxm", modelNaming(textures));
}

bool writeHints(const fs::path& root) {
  return write(root / "knight.vxm", modelNaming({"props\\chest.vxm"})) &&
         write(root / "Props" / "chest.vxm", modelNaming({"textures\\gem_shine.mip"})) &&
         write(root / "Props" / "Textures" / "gem_shine.mip", "texture");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: depcheck_make_html_test_trees DIRECTORY\n";
    return 2;
  }
  const fs::path directory = argv[1];
  return writeHostile(directory / "hostile") && writeLarge(directory / "large") &&
                 writeFlat(directory / "flat") && writeHints(directory / "hints")
             ? 0
             : 1;
}
