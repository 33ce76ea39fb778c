// Writes a tree of models and textures for timing depcheck:
//   depcheck_make_bench_tree DIRECTORY wide SCALE
//   depcheck_make_bench_tree DIRECTORY chain COUNT
//
// wide, at SCALE 1: root.vxm names 100 group models, each group names a
// shader and 100 models, and each of those 10,000 models names 10 textures
// (100,000 texture names), every texture named by two models. A tenth of the
// textures are missing; a third of the files that exist are stored with an
// upper-case name, so only a case-insensitive lookup finds them. Textures
// live in ten folders, textures/a to textures/j. SCALE multiplies every count.
//
// chain: root.vxm names model 1, which names model 2, and so on, COUNT models
// in all; each names a texture of its own (one in ten missing) and one that
// all of them share. The walk takes one pass per model.
//
// Besides the tree, DIRECTORY/manifest.txt lists every file that exists, one
// a line: "M path" for a model, "F path" for any other file, with the path as
// stored on disk, relative to DIRECTORY. The program prints the root model
// and what depcheck's report on it should hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "model/model_writer.h"

namespace {

// Scrambles a counter into a well-spread number.
uint32_t mix(uint32_t x) { return numberHash(static_cast<int32_t>(x)); }

std::string upperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string format(const char* pattern, long long value) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Vertex and normal data: bytes the tool reads past, as in a real model.
std::string geometry(uint32_t seed, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(mix(seed + static_cast<uint32_t>(i)));
  return data;
}

class TreeWriter {
 public:
  explicit TreeWriter(std::filesystem::path root) : root_(std::move(root)) {}

  // Writes `bytes` at `directory`/`name`; a third of the files get their
  // name in upper case when `foldable`.
  bool write(const std::string& directory, const std::string& name, const std::string& bytes,
             bool isModel, bool foldable) {
    const bool upper = foldable && mix(static_cast<uint32_t>(files_) * 2654435761u + 17u) % 3 == 0;
    const std::string stored = directory.empty()
                                   ? (upper ? upperCase(name) : name)
                                   : directory + "/" + (upper ? upperCase(name) : name);
    if (!directory.empty() && directories_.insert(directory).second) {
      std::filesystem::create_directories(root_ / directory);
    }
    const std::string path = (root_ / stored).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      std::perror(path.c_str());
      return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
      std::perror(path.c_str());
      return false;
    }
    manifest_ += isModel ? "M " : "F ";
    manifest_ += stored;
    manifest_ += '\n';
    ++files_;
    if (isModel) ++models_;
    if (upper) ++upperCase_;
    return true;
  }

  bool writeManifest() {
    const std::string path = (root_ / "manifest.txt").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written =
        std::fwrite(manifest_.data(), 1, manifest_.size(), file) == manifest_.size();
    return std::fclose(file) == 0 && written;
  }

  const std::filesystem::path& root() const { return root_; }
  long long files() const { return files_; }
  long long models() const { return models_; }
  long long upperCaseFiles() const { return upperCase_; }

 private:
  std::filesystem::path root_;
  std::set<std::string> directories_;
  std::string manifest_;
  long long files_ = 0;
  long long models_ = 0;
  long long upperCase_ = 0;
};

// What the report on the root model must hold.
struct Expected {
  long long lines = 0;
  long long missing = 0;
  long long namesRead = 0;  // names in all string tables together
};

long long greatestCommonDivisor(long long a, long long b) {
  while (b != 0) {
    const long long rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

bool writeWide(TreeWriter& tree, int scale, Expected& expected) {
  const long long groups = 100LL * scale;
  const long long perGroup = 100;
  const long long models = groups * perGroup;
  const long long textures = models * 5;  // 10 names a model, each texture named twice
  // Spreads the two models that share a texture over the whole tree.
  long long step = 1000003;
  if (greatestCommonDivisor(step, textures) != 1) step = 1;

  std::vector<bool> missing(static_cast<size_t>(textures));
  for (long long t = 0; t < textures; ++t) {
    missing[static_cast<size_t>(t)] = mix(static_cast<uint32_t>(t) ^ 0xA5A5A5A5u) % 10 == 0;
  }

  // The root model.
  {
    std::vector<std::string> names;
    for (long long g = 0; g < groups; ++g) names.push_back(format("groups\\g%04lld", g));
    ModelWriter model;
    model.strings(names);
    std::vector<std::vector<int32_t>> records;
    for (const std::string& name : names) records.push_back(subModelRecord(model.offsetOf(name)));
    model.primitives(records);
    if (!tree.write("", "root.vxm", model.bytes(), true, false)) return false;
    expected.namesRead += static_cast<long long>(names.size());
  }

  long long modelIndex = 0;
  for (long long g = 0; g < groups; ++g) {
    const std::string groupDirectory = format("models/g%04lld", g);
    const std::string groupFolder = format("models\\g%04lld", g);
    std::vector<std::string> memberNames;
    for (long long m = 0; m < perGroup; ++m) {
      const long long i = modelIndex++;
      // Model i names textures 5i to 5i+9 of the spread order, in four spellings.
      std::vector<std::string> names;
      for (long long j = 0; j < 10; ++j) {
        const long long t = ((5 * i + j) % textures) * step % textures;
        const char letter = static_cast<char>('a' + t % 10);
        const std::string number = format("%06lld", t);
        switch ((i + j) % 4) {
          case 0:
            names.push_back(std::string("textures\\") + letter + "\\tex_" + number);
            break;
          case 1:
            names.push_back(std::string("Textures\\") + upperCase(std::string(1, letter)) +
                            "\\Tex_" + number);
            break;
          case 2:
            names.push_back(std::string("textures\\") + letter + "\\TEX_" + number);
            break;
          default:
            names.push_back(std::string("textures\\") + letter + "\\tex_" + number + ".mip");
            break;
        }
      }
      ModelWriter model;
      model.chunk(kTagXyzs, geometry(static_cast<uint32_t>(i), 1536));
      model.strings(names);
      std::vector<std::vector<int32_t>> records;
      for (const std::string& name : names) records.push_back(textureRecord(model.offsetOf(name)));
      model.primitives(records);
      model.chunk(kTagNorm, geometry(static_cast<uint32_t>(i) ^ 0x5555u, 768));
      const std::string file = format("m%06lld.vxm", i);
      if (!tree.write(groupDirectory, file, model.bytes(), true, true)) return false;
      memberNames.push_back(groupFolder + "\\" + file.substr(0, file.size() - 4));
      expected.namesRead += 10;
    }

    // The group model: its shader and its members.
    const std::string shader = format("shaders\\g%04lld", g);
    std::vector<std::string> names = memberNames;
    names.push_back(shader);
    ModelWriter model;
    model.strings(names);
    std::vector<std::vector<int32_t>> records;
    records.push_back(srbRecord(model.offsetOf(shader)));
    for (const std::string& name : memberNames) {
      records.push_back(subModelRecord(model.offsetOf(name)));
    }
    model.primitives(records);
    model.chunk(kTagXyzs, geometry(static_cast<uint32_t>(g) ^ 0xF00Du, 1024));
    if (!tree.write("groups", format("g%04lld.vxm", g), model.bytes(), true, true)) return false;
    if (!tree.write("shaders", format("g%04lld.srb", g), "shader", false, true)) return false;
    expected.namesRead += static_cast<long long>(names.size());
  }

  for (long long t = 0; t < textures; ++t) {
    if (missing[static_cast<size_t>(t)]) {
      ++expected.missing;
      continue;
    }
    const std::string directory = std::string("textures/") + static_cast<char>('a' + t % 10);
    if (!tree.write(directory, format("tex_%06lld.mip", t), "texture", false, true)) return false;
  }
  expected.lines = 1 + groups * 2 + models + textures;
  return true;
}

bool writeChain(TreeWriter& tree, long long count, Expected& expected) {
  for (long long k = 0; k < count; ++k) {
    std::vector<std::string> names;
    const std::string next = format("models\\c%06lld", k + 1);
    const std::string own = format("tex\\t%06lld", k);
    const std::string shared = k % 2 == 0 ? "tex\\common" : "Tex\\Common";
    if (k + 1 < count) names.push_back(next);
    names.push_back(own);
    names.push_back(shared);
    ModelWriter model;
    model.chunk(kTagXyzs, geometry(static_cast<uint32_t>(k), 1536));
    model.strings(names);
    std::vector<std::vector<int32_t>> records;
    if (k + 1 < count) records.push_back(subModelRecord(model.offsetOf(next)));
    records.push_back(textureRecord(model.offsetOf(own)));
    records.push_back(textureRecord(model.offsetOf(shared)));
    model.primitives(records);
    const bool written =
        k == 0 ? tree.write("", "root.vxm", model.bytes(), true, false)
               : tree.write("models", format("c%06lld.vxm", k), model.bytes(), true, true);
    if (!written) return false;
    expected.namesRead += static_cast<long long>(names.size());
    if (k % 10 == 9) {
      ++expected.missing;
    } else if (!tree.write("tex", format("t%06lld.mip", k), "texture", false, true)) {
      return false;
    }
  }
  if (!tree.write("tex", "common.mip", "texture", false, true)) return false;
  expected.lines = count * 2 + 1;
  return true;
}

int usage() {
  std::cerr << "usage: depcheck_make_bench_tree DIRECTORY wide SCALE\n"
               "       depcheck_make_bench_tree DIRECTORY chain COUNT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string shape = argv[2];
  char* end = nullptr;
  const long long amount = std::strtoll(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0') return usage();

  std::filesystem::create_directories(argv[1]);
  TreeWriter tree(argv[1]);
  Expected expected;
  bool written = false;
  if (shape == "wide" && amount >= 1 && amount <= 50) {
    written = writeWide(tree, static_cast<int>(amount), expected);
  } else if (shape == "chain" && amount >= 1 && amount <= 999999) {
    written = writeChain(tree, amount, expected);
  } else {
    return usage();
  }
  if (!written || !tree.writeManifest()) {
    std::cerr << "depcheck_make_bench_tree: cannot write the tree in " << argv[1] << "\n";
    return 1;
  }
  std::cout << "root: " << (tree.root() / "root.vxm").string() << "\n"
            << "manifest: " << (tree.root() / "manifest.txt").string() << "\n"
            << "files: " << tree.files() << "\n"
            << "models: " << tree.models() << "\n"
            << "upper-case files: " << tree.upperCaseFiles() << "\n"
            << "names read: " << expected.namesRead << "\n"
            << "report lines: " << expected.lines << "\n"
            << "missing: " << expected.missing << "\n";
  return 0;
}
