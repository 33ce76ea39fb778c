/*
 * Assembles a model file in memory. Each chunk goes onto one growing string and into a running
 * byte count, and bytes() puts the header in front of them. A string table has to be written
 * before offsetOf() can supply the offsets that the record helpers take.
 */
#include "model/model_writer.h"

#include <utility>

namespace depcheck {

namespace {

// Shifting the unsigned value puts the low byte first, for negative words too: -2 becomes FE FF FF
// FF.
void appendWord(std::string& out, int32_t word) {
  const auto value = static_cast<uint32_t>(word);
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string wordBytes(const std::vector<int32_t>& words) {
  std::string out;
  for (const int32_t word : words) appendWord(out, word);
  return out;
}

std::string wordBytes(std::initializer_list<int32_t> words) {
  return wordBytes(std::vector<int32_t>(words));
}

ModelWriter& ModelWriter::chunk(int32_t tag, const std::string& data) {
  return chunk(tag, data, static_cast<int32_t>(data.size()));
}

ModelWriter& ModelWriter::chunk(int32_t tag, const std::string& data, int32_t declaredSize) {
  appendWord(chunks_, tag);
  appendWord(chunks_, 0);
  appendWord(chunks_, declaredSize);
  chunks_ += data;
  // Summed in 64 bits, since a caller may declare sizes far beyond the data it passes.
  counted_ += static_cast<int64_t>(declaredSize) + 12;
  return *this;
}

ModelWriter& ModelWriter::rawStrings(const std::string& data) {
  // The size word counts the string data; the filler comes on top.
  std::string padded = data;
  // The outer remainder turns a filler of 4 into none: 10 bytes get 2, 8 bytes get 0.
  padded.append((4 - data.size() % 4) % 4, '\0');
  return chunk(kTagStrn, padded, static_cast<int32_t>(data.size()));
}

ModelWriter& ModelWriter::strings(const std::vector<std::string>& names) {
  std::string data;
  for (const std::string& name : names) {
    // Taken before the name is appended, so it is where the name starts: "hull" and "wheel" get 0
    // and 5.
    offsets_.emplace_back(name, static_cast<int32_t>(data.size()));
    data += name;
    data += '\0';
  }
  return rawStrings(data);
}

ModelWriter& ModelWriter::primitives(const std::vector<std::vector<int32_t>>& records) {
  std::string data = wordBytes({0});
  for (const auto& record : records) data += wordBytes(record);
  return chunk(kTagPrim, data, static_cast<int32_t>(data.size()) - 4);
}

ModelWriter& ModelWriter::chunkBytes(int32_t count) {
  countOverridden_ = true;
  countOverride_ = count;
  return *this;
}

int32_t ModelWriter::offsetOf(const std::string& name) const {
  // Searching backwards lets a later table win over an earlier one.
  for (auto it = offsets_.rbegin(); it != offsets_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return -1;
}

std::string ModelWriter::bytes() const {
  std::string out;
  appendWord(out, 0);
  appendWord(out, 0);
  appendWord(out, countOverridden_ ? countOverride_ : static_cast<int32_t>(counted_));
  return out + chunks_;
}

// With the type word as word 0, the offset is word 3 in the first two records and word 1 in the
// last, where the layouts in primitive_walk.cpp expect the reference.
std::vector<int32_t> srbRecord(int32_t offset) { return {3, 0, 0, offset, 0, 0}; }
std::vector<int32_t> textureRecord(int32_t offset) { return {5, 0, 1, offset}; }
std::vector<int32_t> subModelRecord(int32_t offset) { return {14, offset, 0}; }

}  // namespace depcheck
