// Writes the seed corpus of the model fuzzers into a directory:
//   depcheck_make_corpus fuzz/corpus
// Valid models of every chunk kind and record type, and damaged ones: cut at
// the interesting places, negative and huge sizes and counts, unknown tags,
// types and kinds, records running past their chunk.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "model/model_writer.h"

using namespace depcheck;

namespace {

using Records = std::vector<std::vector<int32_t>>;

// One record of every type and type-5 kind, with references to offsets 0,
// 5 and 10 and counts of 2 (and 0 and negative for some).
Records everyRecord() {
  // The first word of a record is its type and, for type 5, the third is its kind. So {5, 1, 17,
  // 2, 0, 5} is a texture list, kind 17, with a count of 2 and references to offsets 0 and 5.
  return {
      {3, 1, 1, 0, 1, 1},
      {2563, 1, 1, 5, 1, 1},
      {4, 2, 1, 1},
      {5, 1, 1, 0},
      {5, 1, 4, 1},
      {5, 1, 5, 5, 1},
      {5, 1, 8, 1, 1, 1},
      {5, 1, 12, 1, 1, 1, 1},
      {5, 1, 13, 10, 1, 1, 1},
      {5, 1, 17, 2, 0, 5},
      {5, 1, 32, 1},
      {5, 1, 36, 1, 1},
      {5, 1, 44, 1, 1, 1, 1},
      {6, 1, 1},
      {20, 1, 1},
      {7, 1, 1, 1},
      {11, 1, 1, 1},
      {2069, 1, 1, 1},
      {8, 1, 1, 1, 1, 1},
      {9, 1, 1, 1, 1},
      {10, 1, 1, 1, 1},
      {13, 1, 1, 1, 1, 1, 1, 1, 1},
      {19, 1, 1, 1, 1, 1, 1, 1, 1},
      {22, 1, 1, 1, 1, 1, 1, 1, 1},
      {14, 10, 1},
      {15, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {16, 0},
      {17, 1, 1, 1, 2, 1, 1, 1, 1},
      {23, -3},
      {25, 1, 1, 1, 1, 1, 1, 1, 1, 1},
      {31, 1, 1, 0},
      {32, 1, 1, 1, 1, 1, 1, 1, 1},
      {33, 1, 1, 1, 1, 1, 1, 1},
      {2075, 1, 1, 1},
      {2076, 1, 1, 1, 1},
      {2077, 1, 2, 1, 1, 1, 1},
      {2078, 1, 1, 1, 1, 1},
      {2079, 1, 1, 1, 1, 1, 1},
      {2080, 1, 1, 1, 1, 1, 1, 1},
      {2081, 1, 1, -1},
  };
}

// String and primitive chunks each come twice, with "rim" in both string chunks, and one data
// chunk is empty, so a reader has to cope with repeated and empty chunks.
std::string fullModel() {
  ModelWriter model;
  model.chunk(kTagHand, std::string(8, '\x11')).strings({"Hull", "rim", "Wheel"});
  model.primitives(everyRecord()).chunk(kTagNorm, "").strings({"second\xFF.MIP", "rim"});
  model.primitives({{5, 1, 1, 0}, {14, 7, 1}}).chunk(kTagPlan, "abcd").chunk(kTagXyzs, "xyz!");
  return model.bytes();
}

// Each name becomes a file name in main, so it must be unique: of two seeds with one name, only
// the later would be left on disk.
std::vector<std::pair<std::string, std::string>> seeds() {
  std::vector<std::pair<std::string, std::string>> out;
  const auto add = [&](const std::string& name, const std::string& bytes) {
    out.emplace_back(name + ".vxm", bytes);
  };
  const std::string full = fullModel();
  add("valid-every-chunk-and-record", full);
  for (const int32_t tag : {kTagHand, kTagNorm, kTagPlan, kTagXyzs}) {
    add("valid-data-chunk-" + std::to_string(tag), ModelWriter().chunk(tag, "12345678").bytes());
  }
  add("valid-strings-only", ModelWriter().strings({"a.mip", "", "B.SRB", "c"}).bytes());
  add("valid-strings-with-ff", ModelWriter().rawStrings("\xFFx\xFF\0y\xFFz\0").bytes());
  add("valid-long-name", ModelWriter().strings({std::string(300, 'n')}).bytes());
  add("valid-empty", ModelWriter().bytes());
  add("valid-primitives-only", ModelWriter().primitives(everyRecord()).bytes());
  add("valid-size-4-primitives", ModelWriter().chunk(kTagPrim, wordBytes({0, 9}), 4).bytes());

  // The last two cuts depend on the length of the full model. Adding a record to everyRecord
  // therefore changes their file names, and the files of the old names stay in the directory until
  // removed by hand.
  for (size_t cut : {size_t{3}, size_t{11}, size_t{12}, size_t{20}, size_t{30}, size_t{45},
                     size_t{60}, full.size() / 2, full.size() - 1}) {
    add("cut-at-" + std::to_string(cut), full.substr(0, cut));
  }
  // Each tag gets a negative size after a sound string chunk, and a huge size over just four bytes
  // of data. 0x7FFFFFF0 is 15 below the largest signed 32-bit value, so adding 16 or more to it in
  // that type overflows.
  for (const int32_t tag : {kTagHand, kTagStrn, kTagPrim, 0x4A554E4B}) {
    const std::string name = std::to_string(tag);
    add("negative-size-" + name, ModelWriter().strings({"a"}).chunk(tag, "", -4).bytes());
    add("huge-size-" + name, ModelWriter().chunk(tag, "abcd", 0x7FFFFFF0).bytes());
  }
  // The string chunk is ordinary in both, which leaves the header count as the only damage.
  add("negative-header-count", ModelWriter().strings({"a"}).chunkBytes(-1).bytes());
  add("huge-header-count", ModelWriter().strings({"a"}).chunkBytes(0x7FFFFFFF).bytes());
  add("unknown-tag", ModelWriter().chunk(0x4A554E4B, "junk").strings({"after"}).bytes());
  // A known record stands on each side of the unknown type, so the input covers what is read
  // before it as well as what follows.
  add("unknown-type",
      ModelWriter().strings({"a"}).primitives({{14, 0, 1}, {999, 1, 1}, {6, 1, 1}}).bytes());
  add("unknown-kind", ModelWriter().strings({"a"}).primitives({{5, 1, 99, 1}, {14, 0, 1}}).bytes());
  // Type 8 has five words after its type, as in everyRecord, but a size of 8 bytes has room for
  // only two words. The string chunk behind it comes after the overrun.
  add("records-past-chunk", ModelWriter()
                                .strings({"a"})
                                .chunk(kTagPrim, wordBytes({0, 8, 1, 1, 1, 1, 1}), 8)
                                .strings({"b"})
                                .bytes());
  // Taken as words of four bytes, a count of 2000000000 means 8000000000 bytes, far past the
  // signed 32-bit limit of 2147483647. Only the type goes into the file name, so a second record
  // of one type here would replace the first.
  for (const auto& record : Records{{4, 2000000000},
                                    {5, 1, 17, 2000000000, 0},
                                    {31, 1, 1, 0x7FFFFFFF},
                                    {2081, 1, 1, -2000000000}}) {
    add("huge-count-type-" + std::to_string(record[0]),
        ModelWriter().strings({"a"}).primitives({record}).bytes());
  }
  return out;
}

}  // namespace

// Files of the same name are overwritten and others are left alone, so inputs added to the
// directory by other means survive a new run.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: depcheck_make_corpus DIRECTORY\n";
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  for (const auto& [name, bytes] : seeds()) {
    std::ofstream out(std::filesystem::path(argv[1]) / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << name << "\n";
      return 1;
    }
  }
  return 0;
}
