#ifndef DEPCHECK_MODEL_MODEL_WRITER_H_
#define DEPCHECK_MODEL_MODEL_WRITER_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/model_reader.h"

namespace depcheck {

// Builds model files: the tool's tests, its bundled example and its fuzzing
// corpus are written with it instead of by hand.
//
//   ModelWriter model;
//   model.strings({"hull", "wheel"});
//   model.primitives({textureRecord(model.offsetOf("hull")),
//                     subModelRecord(model.offsetOf("wheel"))});
//   writeFile("ship.vxm", model.bytes());
class ModelWriter {
 public:
  // A string table of `names`, each ended by a byte 0, then filler to a
  // multiple of 4. The offsets of its names are remembered for `offsetOf`.
  ModelWriter& strings(const std::vector<std::string>& names);
  // A string table whose string data is `data` exactly.
  ModelWriter& rawStrings(const std::string& data);
  // A primitive-record chunk: the uncounted first word, then the records;
  // its declared size is the records' length.
  ModelWriter& primitives(const std::vector<std::vector<int32_t>>& records);
  // Any chunk with this tag and data, declaring the data's size or another.
  ModelWriter& chunk(int32_t tag, const std::string& data);
  ModelWriter& chunk(int32_t tag, const std::string& data, int32_t declaredSize);
  // Overrides the header's count of chunk bytes, which otherwise is what the
  // reader consumes: every chunk's declared size plus 12.
  ModelWriter& chunkBytes(int32_t count);

  // The string offset of `name` in the last string table that holds it.
  int32_t offsetOf(const std::string& name) const;

  std::string bytes() const;

 private:
  std::string chunks_;
  int64_t counted_ = 0;
  bool countOverridden_ = false;
  int32_t countOverride_ = 0;
  std::vector<std::pair<std::string, int32_t>> offsets_;
};

// Little-endian words, as in the file.
std::string wordBytes(std::initializer_list<int32_t> words);
std::string wordBytes(const std::vector<int32_t>& words);

// Records that name files by string offset.
std::vector<int32_t> srbRecord(int32_t offset);       // type 3
std::vector<int32_t> textureRecord(int32_t offset);   // type 5, kind 1
std::vector<int32_t> subModelRecord(int32_t offset);  // type 14

}  // namespace depcheck

#endif  // DEPCHECK_MODEL_MODEL_WRITER_H_
