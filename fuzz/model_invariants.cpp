/*
 * Runs the model reader over arbitrary bytes, then checks its answer against the raw input with a
 * plain text search that shares none of the reader's parsing. The stream's own state is checked
 * first, then each name, and the first broken rule ends the check with its message.
 */
#include "fuzz/model_invariants.h"

#include <memory>

#include "base/ascii.h"
#include "model/model_reader.h"

namespace depcheck {

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size test comes first, as the subtraction would wrap round for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// True when `name` followed by a byte 0 occurs in the cleaned input.
bool isTerminatedNameOf(const std::string& cleaned, const std::string& name) {
  // Only the end is anchored: "hull" is also found in "big_hull" before a byte 0.
  return cleaned.find(name + '\0') != std::string::npos;
}

}  // namespace

std::string checkModelInvariants(const unsigned char* data, size_t size) {
  ModelStream stream(data, size);
  const NameList list = readModelReferences(stream);
  const NameList* names = &list;
  const ModelDamage& damage = stream.damage();
  // A position equal to `size` is fine: every byte was read.
  if (stream.position() > size) return "the walk read past the end of the input";
  if (stream.failed() && damage.kind == DamageKind::kNone) return "a failed read went unreported";

  // Names never hold 0xFF, and their letters are folded.
  std::string cleaned;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char byte = data[i];
    if (byte == 0xFF) continue;
    cleaned += static_cast<char>(byte);
  }
  foldToLowerCase(cleaned);
  for (int32_t slot = 0; slot < names->count(); ++slot) {
    const NameEntry* entry = names->at(slot);
    if (entry == nullptr) return "empty slot in slot " + std::to_string(slot);
    const std::string name(entry->name);
    if (isTerminatedNameOf(cleaned, name)) continue;
    bool extended = false;
    for (const char* extension : {".mip", ".srb", ".vxm"}) {
      if (!endsWith(name, extension)) continue;
      // Each extension listed is 4 bytes long: "hull.mip" leaves "hull". A dot still left, as in
      // "a.b" from "a.b.mip", rules the name out.
      const std::string bare = name.substr(0, name.size() - 4);
      extended =
          extended || (bare.find('.') == std::string::npos && isTerminatedNameOf(cleaned, bare));
    }
    if (!extended) return "name '" + name + "' is not a name of the input";
  }
  return "";
}

}  // namespace depcheck
