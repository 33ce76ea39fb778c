#include "testing/golden_trees.h"

#include <algorithm>
#include <stdexcept>

#include "examples/example_tree.h"
#include "model/model_writer.h"
#include "testing/temp_dir.h"

namespace depcheck {

namespace fs = std::filesystem;

namespace {

const std::string kTexture = "texture";

// `relative` uses '/' between folders; anything else (a backslash too) is
// part of a name.
void put(const fs::path& root, const std::string& relative, const std::string& bytes) {
  const fs::path target = root / fs::path(relative);
  fs::create_directories(target.parent_path());
  writeFile(target, bytes);
}

// A model whose string table holds `names`; a name with an extension needs
// no record to be looked up.
std::string modelNaming(const std::vector<std::string>& names) {
  ModelWriter model;
  model.strings(names);
  return model.bytes();
}

// The bundled example as committed under examples/ship (a test keeps the
// two the same), without the reports a run there may have left.
void writeExample(const fs::path& folder) {
  for (const auto& [path, bytes] : exampleTree()) put(folder, path, bytes);
}

void writeHostile(const fs::path& root) {
  const std::vector<std::string> present = {
      "tab\there.mip",
      "bell\x07.mip",
      "esc\x1b[31mred.mip",
      "it's.mip",
      "say \"hi\".mip",
      "caf\xE9.mip",                    // Latin-1: not UTF-8
      "na\xC3\xAFve.mip",               // UTF-8
      "<script>alert(1)</script>.mip",  // a folder '<script>alert(1)<' on disk
      "100%.mip",
      "%s%n%x.mip",
      "a,b.mip",
      "c:d.mip",
      "sub\\dir\\back.mip",
      "&amp;<i>part.vxm",
  };
  const std::vector<std::string> missing = {
      "nl\nline.mip",
      "cr\rret.mip",
      "del\x7F.mip",
      "\xFF\xFE.mip",
      "trunc\xC3.mip",
      "<img src=x onerror=alert(1)>.mip",
      "\"><svg onload=alert(1)>.mip",
      "%41%00.mip",
      "50%,done.mip",
      "x:y\\z,w.mip",
      "it'z.mip",     // one edit from it's.mip
      "caf\xE8.mip",  // one edit from caf\xE9.mip
      "C:\\abs.mip",
      "\\\\server\\share\\unc.mip",
  };
  std::vector<std::string> names = present;
  names.insert(names.end(), missing.begin(), missing.end());
  names.push_back("..\\outside.mip");  // there, beside the folder
  put(root, "hostile/hostile.vxm", modelNaming(names));
  for (const std::string& name : present) {
    std::string onDisk = name;
    std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
    if (name != "&amp;<i>part.vxm") put(root / "hostile", onDisk, kTexture);
  }
  put(root / "hostile", "&amp;<i>part.vxm",
      modelNaming({"it's.mip",
                   "\x01"
                   "ctl.mip",
                   "say \"hi\".mip", "<b>\t</b>.srb"}));
  put(root, "outside.mip", kTexture);
  // Given on the command line: a model path of the same kind.
  put(root / "hostile", "odd 'name',%s:\x01.vxm", modelNaming({"it's.mip", "odd\\<u>.mip"}));
  // Files no model names, for the audit; the second has a backslash in its
  // name, which only a Linux file system holds.
  put(root / "hostile", "stray\tname.mip", kTexture);
  put(root / "hostile", "back\\slash.mip", kTexture);
  put(root / "hostile", "unused\xE9.srb", kTexture);
}

}  // namespace

// The damaged models of the fuzzing corpus, and three sound ones; named here
// rather than listed from the folder, so that an input added to the corpus
// does not change these outputs.
const std::vector<std::string> kDamagedModels = {
    "cut-at-3.vxm",
    "cut-at-11.vxm",
    "cut-at-12.vxm",
    "cut-at-20.vxm",
    "cut-at-30.vxm",
    "cut-at-45.vxm",
    "cut-at-60.vxm",
    "cut-at-576.vxm",
    "cut-at-1151.vxm",
    "negative-size-1212239428.vxm",
    "negative-size-1247104587.vxm",
    "negative-size-1347569997.vxm",
    "negative-size-1398035022.vxm",
    "huge-size-1212239428.vxm",
    "huge-size-1247104587.vxm",
    "huge-size-1347569997.vxm",
    "huge-size-1398035022.vxm",
    "negative-header-count.vxm",
    "huge-header-count.vxm",
    "huge-count-type-4.vxm",
    "huge-count-type-5.vxm",
    "huge-count-type-31.vxm",
    "huge-count-type-2081.vxm",
    "unknown-tag.vxm",
    "unknown-type.vxm",
    "unknown-kind.vxm",
    "records-past-chunk.vxm",
    "valid-every-chunk-and-record.vxm",
    "valid-strings-with-ff.vxm",
    "valid-empty.vxm",
};

namespace {

std::string corpusModel(const fs::path& sourceDir, const std::string& name) {
  const fs::path path = sourceDir / "fuzz" / "corpus" / name;
  if (!fs::is_regular_file(path)) throw std::runtime_error("no corpus model " + path.string());
  return readFile(path);
}

void writeDamaged(const fs::path& sourceDir, const fs::path& root) {
  std::vector<std::string> names = kDamagedModels;
  names.push_back("hull.mip");
  put(root, "damaged/root.vxm", modelNaming(names));
  for (const std::string& model : kDamagedModels) {
    put(root, "damaged/" + model, corpusModel(sourceDir, model));
  }
  put(root, "damaged/hull.mip", kTexture);
  put(root, "damaged/rim.mip", kTexture);
}

void writeClash(const fs::path& root) {
  put(root, "clash/clash.vxm",
      modelNaming(
          {"tex\\a.mip", "same.mip", "paint.mip", "folder\\sub\\x.mip", "Part.VXM", "gone.mip"}));
  put(root, "clash/Tex/a.mip", kTexture);  // the folder in two spellings
  put(root, "clash/tex/a.mip", kTexture);
  put(root, "clash/Same.mip", kTexture);  // the file in two spellings
  put(root, "clash/same.mip", kTexture);
  put(root, "clash/Paint.mip", kTexture);
  put(root, "clash/Folder/SUB/X.mip", kTexture);
  put(root, "clash/part.vxm", modelNaming({"PAINT.MIP", "TEX\\A.MIP", "Gone.Mip", "paint.srb"}));
  put(root, "clash/GONE.png", "image");
  put(root, "clash/Paint.SRB", "shader");
}

void writeArt(const fs::path& sourceDir, const fs::path& root) {
  writeExample(root / "art");
  put(root, "art/Textures/unused.mip", kTexture);
  put(root, "art/old/spare.mip", kTexture);
  put(root, "art/ui/icon.mip", kTexture);
  put(root, "art/ui/cursor.SRB", "shader");
  put(root, "art/boat.vxm", corpusModel(sourceDir, "unknown-type.vxm"));
  put(root, "art/loop/a.vxm", modelNaming({"b.vxm", "sail.mip"}));
  put(root, "art/loop/b.vxm", modelNaming({"a.vxm"}));
}

// A project as the audit's entries, --affected-by and hint marks see it:
// the levels name the knight and the bat, both name shared textures; the
// knight misses a texture that sits misspelt beside the others, and one
// that moved into textures/old; a level misses a texture that was deleted.
void writeProject(const fs::path& root) {
  put(root, "project/castle.vxm",
      modelNaming({"knight.vxm", "Textures\\stone.mip", "Textures\\shared.mip"}));
  put(root, "project/cave.vxm",
      modelNaming({"bat.vxm", "Textures\\stone.mip", "Textures\\gone.mip"}));
  put(root, "project/knight.vxm",
      modelNaming({"Textures\\shared.mip", "Textures\\plate_rust.mip", "Textures\\helmet.mip"}));
  put(root, "project/bat.vxm", modelNaming({"Textures\\bat.mip", "Textures\\shared.mip"}));
  // Named by nothing: a root of its own unless entries say otherwise.
  put(root, "project/Old/knight_v1.vxm", modelNaming({"..\\Textures\\knight_v1.mip"}));
  for (const char* texture : {"stone.mip", "shared.mip", "bat.mip", "plate_rsut.mip",
                              "old/helmet.mip", "knight_v1.mip", "unused.srb"}) {
    put(root / "project" / "textures", texture, kTexture);
  }
  put(root, "project/ui/icon.mip", kTexture);
}

}  // namespace

const std::vector<GoldenTree>& goldenTrees() {
  static const std::vector<GoldenTree> trees = {
      {"ship", false}, {"hostile", true}, {"damaged", false},
      {"clash", true}, {"art", false},    {"project", false},
  };
  return trees;
}

void writeGoldenTree(const std::string& name, const fs::path& sourceDir, const fs::path& root) {
  if (name == "ship") return writeExample(root / "ship");
  if (name == "hostile") return writeHostile(root);
  if (name == "damaged") return writeDamaged(sourceDir, root);
  if (name == "clash") return writeClash(root);
  if (name == "art") return writeArt(sourceDir, root);
  if (name == "project") return writeProject(root);
  throw std::runtime_error("no golden tree " + name);
}

}  // namespace depcheck
