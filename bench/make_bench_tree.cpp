// Writes a tree of models and textures for timing depcheck:
//   depcheck_make_bench_tree DIRECTORY wide SCALE
//   depcheck_make_bench_tree DIRECTORY chain COUNT
//   depcheck_make_bench_tree DIRECTORY shared-offsets COUNT
//   depcheck_make_bench_tree DIRECTORY shared-offsets-late COUNT
//   depcheck_make_bench_tree DIRECTORY one-table COUNT
//   depcheck_make_bench_tree DIRECTORY flat COUNT
//   depcheck_make_bench_tree DIRECTORY big-texture MEGABYTES
//   depcheck_make_bench_tree DIRECTORY counted MEGABYTES
//   depcheck_make_bench_tree DIRECTORY roots COUNT
//   depcheck_make_bench_tree DIRECTORY planted COUNT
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
// all of them share. The walk takes one pass per model, and in the tree
// report each model sits one level below the one before.
//
// shared-offsets: root.vxm holds COUNT string tables of one name each, so
// every name stands at string offset 0, and each table is followed by a
// primitive-record chunk whose one texture record names offset 0: every name
// becomes a texture. shared-offsets-late: the same tables, all of them before
// the COUNT primitive-record chunks, so that COUNT bare names wait at offset
// 0 for the first record, which extends them all. one-table: the same COUNT
// names in a single string table, one texture record per name. Half the
// textures exist, in one folder. The models name the same files; only the
// layout of their tables differs, so the time of one against another shows
// what offsets shared by many names cost.
//
// flat: root.vxm names COUNT textures of one folder, a tenth of them missing:
// a single model with a report as long as one likes. The textures are empty
// files, so a million of them cost inodes, not data.
//
// big-texture: root.vxm names one texture, textures/big.mip, of MEGABYTES
// MiB of scrambled bytes (1 MiB of them, repeated): a pack whose time is
// that of reading, hashing and writing one big file.
//
// counted: root.vxm is about MEGABYTES MiB of primitive records with long
// counted tails (types 4, 16, 23, 31 and 32), which name nothing and which
// the tool only steps over, between a string table of a few names at the
// start and the records naming them at the very end: only a walk that
// counts every record right gives those names their extension.
//
// roots: COUNT root models (r00000.vxm, ...) in DIRECTORY that share a pool
// of 200 sub-models (pool/p0000.vxm, ...) and 4,000 textures
// (textures/t00000.mip, ...; one in twenty missing): each root names five
// pool models, one pool texture and a texture of its own (own/r00000.mip),
// and each pool model names twenty pool textures. No model names a root.
// Besides, COUNT / 2 textures and ten .srb files under unused/ are named by
// no model. DIRECTORY/roots.txt lists the roots, one a line, for
// --models-from. The facts printed are those of an audit of DIRECTORY.
//
// planted: root.vxm names COUNT / 1,000 group models, each of which names
// 100 models of 10 textures each: COUNT texture names, each named once, in
// folders of 1,000 (textures/f000, ...). The names are made of syllables
// ("toravimu_n.mip"), as artists name things, so few are near one another.
// A tenth are missing, and each missing one has a planted near-miss, in
// turn: the same stem as a .png in its folder (not converted yet), the same
// name under textures/moved/ (moved), or the name with one vowel made a 'y'
// in its folder (misspelt). No other name has a 'y'.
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
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "model/model_writer.h"

using namespace depcheck;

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
    return write(directory, name, std::vector<std::string_view>{bytes}, isModel, foldable);
  }

  // The same for a file made of `parts`, one after another: a model of a
  // gigabyte is written from a few repeated pieces, never held whole.
  bool write(const std::string& directory, const std::string& name,
             const std::vector<std::string_view>& parts, bool isModel, bool foldable) {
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
    bool written = true;
    for (const std::string_view part : parts) {
      written = written && std::fwrite(part.data(), 1, part.size(), file) == part.size();
      if (isModel) modelBytes_ += static_cast<long long>(part.size());
    }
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
  long long modelBytes() const { return modelBytes_; }

 private:
  std::filesystem::path root_;
  std::set<std::string> directories_;
  std::string manifest_;
  long long files_ = 0;
  long long models_ = 0;
  long long upperCase_ = 0;
  long long modelBytes_ = 0;
};

// What the report on the root model must hold.
struct Expected {
  long long lines = 0;
  long long missing = 0;
  long long namesRead = 0;  // names in all string tables together
  // The planted near-misses, by kind (planted shape only).
  bool planted = false;
  long long converted = 0, moved = 0, misspelt = 0;
};

long long greatestCommonDivisor(long long a, long long b) {
  while (b != 0) {
    const long long rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// A model whose string table holds `names`, each named by the record that
// `record` makes of its offset, after `geometry` (no chunk when empty).
template <typename Record>
std::string namingModel(const std::vector<std::string>& names, Record record,
                        const std::string& geometry = "") {
  ModelWriter model;
  if (!geometry.empty()) model.chunk(kTagXyzs, geometry);
  model.strings(names);
  std::vector<std::vector<int32_t>> records;
  for (const std::string& name : names) records.push_back(record(model.offsetOf(name)));
  model.primitives(records);
  return model.bytes();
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
    if (!tree.write("", "root.vxm", namingModel(names, subModelRecord), true, false)) return false;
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

// Offsets of `names` in the string table that ModelWriter::strings writes of
// them: packed one after another, each ended by a byte 0. (Asking offsetOf
// searches the names, which costs N squared on a table of a million.)
std::vector<int32_t> packedOffsets(const std::vector<std::string>& names) {
  std::vector<int32_t> offsets;
  offsets.reserve(names.size());
  int64_t offset = 0;
  for (const std::string& name : names) {
    offsets.push_back(static_cast<int32_t>(offset));
    offset += static_cast<int64_t>(name.size()) + 1;
  }
  return offsets;
}

// The bytes that `model` counts in its header: its chunks' declared sizes
// plus 12 each.
int64_t countedBytes(const ModelWriter& model) {
  const std::string bytes = model.bytes();
  uint32_t count = 0;
  for (int i = 3; i >= 0; --i) count = count << 8 | static_cast<unsigned char>(bytes[8 + i]);
  return static_cast<int32_t>(count);
}

// The chunks of `model`, without the file header.
std::string chunksOf(const ModelWriter& model) { return model.bytes().substr(12); }

// The textures of the two offset shapes: name `i` is missing when `i` is odd.
std::vector<std::string> offsetTextureNames(long long count) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (long long i = 0; i < count; ++i) names.push_back(format("textures\\s%07lld", i));
  return names;
}

bool writeOffsetTextures(TreeWriter& tree, long long count, Expected& expected) {
  for (long long i = 0; i < count; ++i) {
    if (i % 2 == 1) {
      ++expected.missing;
    } else if (!tree.write("textures", format("s%07lld.mip", i), "texture", false, true)) {
      return false;
    }
  }
  expected.lines = 1 + count;
  expected.namesRead = count;
  return true;
}

// With `tablesFirst`, every string table comes before every primitive-record
// chunk: the first record then extends all COUNT names at once, and the
// others find no bare name left.
bool writeSharedOffsets(TreeWriter& tree, long long count, bool tablesFirst, Expected& expected) {
  ModelWriter model;
  for (const std::string& name : offsetTextureNames(count)) {
    model.strings({name});
    if (!tablesFirst) model.primitives({textureRecord(0)});
  }
  for (long long i = 0; tablesFirst && i < count; ++i) model.primitives({textureRecord(0)});
  return tree.write("", "root.vxm", model.bytes(), true, false) &&
         writeOffsetTextures(tree, count, expected);
}

bool writeOneTable(TreeWriter& tree, long long count, Expected& expected) {
  const std::vector<std::string> names = offsetTextureNames(count);
  std::vector<std::vector<int32_t>> records;
  records.reserve(names.size());
  for (const int32_t offset : packedOffsets(names)) records.push_back(textureRecord(offset));
  ModelWriter model;
  model.strings(names);
  model.primitives(records);
  return tree.write("", "root.vxm", model.bytes(), true, false) &&
         writeOffsetTextures(tree, count, expected);
}

bool writeFlat(TreeWriter& tree, long long count, Expected& expected) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(count));
  for (long long t = 0; t < count; ++t) names.push_back(format("textures\\tex_%07lld", t));
  std::vector<std::vector<int32_t>> records;
  records.reserve(names.size());
  for (const int32_t offset : packedOffsets(names)) records.push_back(textureRecord(offset));
  ModelWriter model;
  model.strings(names);
  model.primitives(records);
  if (!tree.write("", "root.vxm", model.bytes(), true, false)) return false;
  for (long long t = 0; t < count; ++t) {
    if (mix(static_cast<uint32_t>(t) ^ 0x5A5A5A5Au) % 10 == 0) {
      ++expected.missing;
    } else if (!tree.write("textures", format("tex_%07lld.mip", t), "", false, true)) {
      return false;
    }
  }
  expected.lines = 1 + count;
  expected.namesRead = count;
  return true;
}

bool writeBigTexture(TreeWriter& tree, long long megabytes, Expected& expected) {
  if (!tree.write("", "root.vxm", namingModel({"textures\\big"}, textureRecord), true, false)) {
    return false;
  }
  const std::string block = geometry(0xB16u, 1 << 20);
  const std::vector<std::string_view> parts(static_cast<size_t>(megabytes), block);
  if (!tree.write("textures", "big.mip", parts, false, false)) return false;
  expected.lines = 2;
  expected.namesRead = 1;
  return true;
}

// One primitive-record chunk of exactly 1 MiB, head included, of records
// with counted tails of 2,048 to 4,095 groups.
ModelWriter countedBlock() {
  constexpr int64_t kChunkBytes = 1 << 20;
  struct Shape {
    int32_t type, fixedWords, groupWords;
  };
  static const Shape kShapes[] = {{4, 0, 1}, {16, 0, 1}, {23, 0, 1}, {31, 2, 3}, {32, 3, 4}};
  constexpr int64_t kLargest = 4 * (1 + 3 + 1 + 4095 * 4);
  std::vector<std::vector<int32_t>> records;
  int64_t bytes = 12 + 4;  // the chunk head and the uncounted first word
  for (uint32_t r = 0; bytes + kLargest + 8 <= kChunkBytes; ++r) {
    const Shape& shape = kShapes[r % 5];
    const int32_t groups = 2048 + static_cast<int32_t>(mix(r) % 2048);
    std::vector<int32_t> record{shape.type};
    for (int32_t w = 0; w < shape.fixedWords; ++w) record.push_back(static_cast<int32_t>(mix(w)));
    record.push_back(groups);
    for (int64_t w = 0; w < static_cast<int64_t>(groups) * shape.groupWords; ++w) {
      record.push_back(static_cast<int32_t>(mix(r * 7919u + static_cast<uint32_t>(w))));
    }
    bytes += 4 * static_cast<int64_t>(record.size());
    records.push_back(std::move(record));
  }
  // A last type-4 record fills the chunk up to its mebibyte.
  std::vector<int32_t> last{4, static_cast<int32_t>((kChunkBytes - bytes - 8) / 4)};
  last.resize(last.size() + static_cast<size_t>(last[1]), 0x4C4C4946);
  records.push_back(std::move(last));
  ModelWriter block;
  block.primitives(records);
  return block;
}

bool writeCounted(TreeWriter& tree, long long megabytes, Expected& expected) {
  std::vector<std::string> names;
  for (int i = 0; i < 16; ++i) names.push_back(format("Textures\\Counted_%02lld", i));
  ModelWriter strings;
  strings.strings(names);
  std::vector<std::vector<int32_t>> records;
  for (const std::string& name : names) records.push_back(textureRecord(strings.offsetOf(name)));
  ModelWriter naming;
  naming.primitives(records);
  const ModelWriter block = countedBlock();

  const int64_t counted =
      countedBytes(strings) + megabytes * countedBytes(block) + countedBytes(naming);
  const std::string header = ModelWriter().chunkBytes(static_cast<int32_t>(counted)).bytes();
  const std::string stringChunk = chunksOf(strings);
  const std::string blockChunk = chunksOf(block);
  const std::string namingChunk = chunksOf(naming);
  std::vector<std::string_view> parts{header, stringChunk};
  parts.insert(parts.end(), static_cast<size_t>(megabytes), blockChunk);
  parts.push_back(namingChunk);
  if (!tree.write("", "root.vxm", parts, true, false)) return false;

  for (int i = 0; i < 16; ++i) {
    if (i % 2 == 1) {
      ++expected.missing;
    } else if (!tree.write("textures", format("counted_%02lld.mip", i), "texture", false, true)) {
      return false;
    }
  }
  expected.lines = 1 + 16;
  expected.namesRead = 16;
  return true;
}

bool writeRoots(TreeWriter& tree, long long count, Expected& expected, long long& unreferenced) {
  const long long poolModels = 200;
  const long long poolTextures = 4000;
  const long long perPoolModel = poolTextures / poolModels;
  const auto textureName = [](long long t) { return format("textures\\t%05lld", t); };
  const auto isMissing = [](long long t) {
    return mix(static_cast<uint32_t>(t) ^ 0x5A5Au) % 20 == 0;
  };
  std::string roots;
  for (long long k = 0; k < count; ++k) {
    std::vector<std::string> names;
    for (long long j = 0; j < 5; ++j)
      names.push_back(format("pool\\p%04lld", (k * 5 + j) % poolModels));
    const std::string direct = textureName(mix(static_cast<uint32_t>(k)) % poolTextures);
    const std::string own = format("own\\r%05lld", k);
    names.push_back(direct);
    names.push_back(own);
    ModelWriter model;
    model.chunk(kTagXyzs, geometry(static_cast<uint32_t>(k), 1024));
    model.strings(names);
    std::vector<std::vector<int32_t>> records;
    for (long long j = 0; j < 5; ++j) records.push_back(subModelRecord(model.offsetOf(names[j])));
    records.push_back(textureRecord(model.offsetOf(direct)));
    records.push_back(textureRecord(model.offsetOf(own)));
    model.primitives(records);
    const std::string file = format("r%05lld.vxm", k);
    if (!tree.write("", file, model.bytes(), true, false)) return false;
    if (!tree.write("own", format("r%05lld.mip", k), "texture", false, false)) return false;
    roots += file + "\n";
    expected.namesRead += static_cast<long long>(names.size());
  }
  for (long long p = 0; p < poolModels; ++p) {
    std::vector<std::string> names;
    for (long long j = 0; j < perPoolModel; ++j) names.push_back(textureName(p * perPoolModel + j));
    ModelWriter model;
    model.chunk(kTagXyzs, geometry(static_cast<uint32_t>(p) ^ 0xBEEFu, 1536));
    model.strings(names);
    std::vector<std::vector<int32_t>> records;
    for (const std::string& name : names) records.push_back(textureRecord(model.offsetOf(name)));
    model.primitives(records);
    if (!tree.write("pool", format("p%04lld.vxm", p), model.bytes(), true, false)) return false;
    expected.namesRead += perPoolModel;
  }
  for (long long t = 0; t < poolTextures; ++t) {
    if (isMissing(t)) {
      ++expected.missing;
    } else if (!tree.write("textures", format("t%05lld.mip", t), "texture", false, false)) {
      return false;
    }
  }
  for (long long u = 0; u < count / 2; ++u) {
    if (!tree.write("unused", format("u%05lld.mip", u), "texture", false, false)) return false;
    ++unreferenced;
  }
  for (long long u = 0; u < 10; ++u) {
    if (!tree.write("unused", format("old%02lld.srb", u), "shader", false, false)) return false;
    ++unreferenced;
  }
  // Files checked by the audit: every root, pool model, pool texture (found
  // or not) and own texture, each once.
  expected.lines = 2 * count + poolModels + poolTextures;
  const std::string path = (tree.root() / "roots.txt").string();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(roots.data(), 1, roots.size(), file) == roots.size();
  return std::fclose(file) == 0 && written;
}

// The name of texture `t` of the planted shape, without extension: three
// syllables and a suffix, one name for each of 5 x 32^3 numbers, spread so
// that neighbouring textures do not share syllables.
std::string plantedName(long long t) {
  static const char* const kSyllables[32] = {"ba", "be", "bo", "da", "de", "di", "fa", "fo",
                                             "ga", "gu", "ka", "ki", "ko", "la", "li", "lu",
                                             "ma", "mi", "mu", "na", "ne", "no", "pa", "pi",
                                             "ra", "ri", "ro", "sa", "se", "ta", "to", "vu"};
  static const char* const kSuffixes[5] = {"_d", "_n", "_s", "_spec", "_glow"};
  const long long kNames = 5LL * 32 * 32 * 32;
  const long long i = (t * 7919 + 13) % kNames;  // 7919 is prime, so this is one to one
  return std::string(kSyllables[i % 32]) + kSyllables[i / 32 % 32] + kSyllables[i / 1024 % 32] +
         kSuffixes[i / 32768];
}

bool writePlanted(TreeWriter& tree, long long count, Expected& expected) {
  const long long models = count / 10;
  const long long groups = models / 100;
  const auto folderOf = [](long long t) { return format("f%03lld", t / 1000); };
  const auto isMissing = [](long long t) {
    return mix(static_cast<uint32_t>(t) ^ 0x3C3Cu) % 10 == 0;
  };
  std::vector<std::string> groupNames;
  for (long long g = 0; g < groups; ++g) groupNames.push_back(format("groups\\g%04lld", g));
  if (!tree.write("", "root.vxm", namingModel(groupNames, subModelRecord), true, false)) {
    return false;
  }
  expected.namesRead += groups;
  // Model i names textures 10i to 10i+9 of a spread order, so that one model
  // names textures of many folders.
  long long step = 1000003;
  if (greatestCommonDivisor(step, count) != 1) step = 1;
  for (long long g = 0; g < groups; ++g) {
    std::vector<std::string> members;
    for (long long m = 0; m < 100; ++m) {
      const long long i = g * 100 + m;
      std::vector<std::string> names;
      for (long long j = 0; j < 10; ++j) {
        const long long t = (10 * i + j) * step % count;
        names.push_back("textures\\" + folderOf(t) + "\\" + plantedName(t) +
                        (j % 2 == 0 ? ".mip" : ""));
      }
      const std::string file = format("m%06lld.vxm", i);
      const std::string bytes =
          namingModel(names, textureRecord, geometry(static_cast<uint32_t>(i), 1536));
      if (!tree.write(format("models/g%04lld", g), file, bytes, true, false)) return false;
      members.push_back(format("models\\g%04lld\\", g) + file.substr(0, file.size() - 4));
      expected.namesRead += 10;
    }
    const std::string bytes = namingModel(members, subModelRecord);
    if (!tree.write("groups", format("g%04lld.vxm", g), bytes, true, false)) return false;
    expected.namesRead += 100;
  }
  for (long long t = 0; t < count; ++t) {
    const std::string folder = "textures/" + folderOf(t);
    const std::string stem = plantedName(t);
    if (!isMissing(t)) {
      if (!tree.write(folder, stem + ".mip", "texture", false, false)) return false;
      continue;
    }
    ++expected.missing;
    bool written = true;
    switch (mix(static_cast<uint32_t>(t)) % 3) {
      case 0:
        ++expected.converted;
        written = tree.write(folder, stem + ".png", "texture", false, false);
        break;
      case 1:
        ++expected.moved;
        written = tree.write("textures/moved", stem + ".mip", "texture", false, false);
        break;
      default: {
        std::string misspelt = stem;
        misspelt[1] = 'y';  // every syllable ends in a vowel
        ++expected.misspelt;
        written = tree.write(folder, misspelt + ".mip", "texture", false, false);
        break;
      }
    }
    if (!written) return false;
  }
  expected.lines = 1 + groups + models + count;
  expected.planted = true;
  return true;
}

int usage() {
  std::cerr << "usage: depcheck_make_bench_tree DIRECTORY wide SCALE\n"
               "       depcheck_make_bench_tree DIRECTORY chain COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY shared-offsets COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY shared-offsets-late COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY one-table COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY flat COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY big-texture MEGABYTES\n"
               "       depcheck_make_bench_tree DIRECTORY counted MEGABYTES\n"
               "       depcheck_make_bench_tree DIRECTORY roots COUNT\n"
               "       depcheck_make_bench_tree DIRECTORY planted COUNT\n";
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
  long long unreferenced = -1;  // known for the roots shape only
  bool written = false;
  if (shape == "wide" && amount >= 1 && amount <= 50) {
    written = writeWide(tree, static_cast<int>(amount), expected);
  } else if (shape == "chain" && amount >= 1 && amount <= 999999) {
    written = writeChain(tree, amount, expected);
  } else if (shape == "shared-offsets" && amount >= 1 && amount <= 9999999) {
    written = writeSharedOffsets(tree, amount, false, expected);
  } else if (shape == "shared-offsets-late" && amount >= 1 && amount <= 9999999) {
    written = writeSharedOffsets(tree, amount, true, expected);
  } else if (shape == "one-table" && amount >= 1 && amount <= 9999999) {
    written = writeOneTable(tree, amount, expected);
  } else if (shape == "flat" && amount >= 1 && amount <= 9999999) {
    written = writeFlat(tree, amount, expected);
  } else if (shape == "big-texture" && amount >= 1 && amount <= 4096) {
    written = writeBigTexture(tree, amount, expected);
  } else if (shape == "counted" && amount >= 1 && amount <= 2000) {
    // The header counts the chunk bytes in a signed 32-bit word.
    written = writeCounted(tree, amount, expected);
  } else if (shape == "roots" && amount >= 40 && amount <= 99999) {
    // From 40 roots on, every pool model is named.
    unreferenced = 0;
    written = writeRoots(tree, amount, expected, unreferenced);
  } else if (shape == "planted" && amount >= 1000 && amount <= 150000 && amount % 1000 == 0) {
    // The names run out at 5 x 32^3 = 163,840; a model holds ten of them.
    written = writePlanted(tree, amount, expected);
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
            << "model bytes: " << tree.modelBytes() << "\n"
            << "upper-case files: " << tree.upperCaseFiles() << "\n"
            << "names read: " << expected.namesRead << "\n"
            << "report lines: " << expected.lines << "\n"
            << "missing: " << expected.missing << "\n";
  if (expected.planted) {
    std::cout << "converted: " << expected.converted << "\n"
              << "moved: " << expected.moved << "\n"
              << "misspelt: " << expected.misspelt << "\n";
  }
  if (unreferenced >= 0) {
    std::cout << "files checked: " << expected.lines << "\n"
              << "unreferenced: " << unreferenced << "\n";
  }
  return 0;
}
