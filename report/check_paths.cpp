/*
 * Builds the path of a file of a check from the input's folder and the file's spelling on disk, or
 * its recorded name where no such spelling is held.
 */
#include "report/check_paths.h"

namespace depcheck {

CheckPaths::CheckPaths(const Check& check, std::string_view input, char separator)
    : check_(check),
      input_(platform::leafPart(input)),
      joiner_(platform::directoryPart(input), separator) {}

void CheckPaths::append(std::string& out, int32_t slot) const {
  if (slot < 0) slot = 0;
  // The input is looked up by its leaf from its folder, as every name is.
  const std::string& diskPath = static_cast<size_t>(slot) < check_.findings.size()
                                    ? check_.findings[static_cast<size_t>(slot)].diskPath()
                                    : input_;
  if (!diskPath.empty()) {
    joiner_.append(out, diskPath);
  } else {
    // The entry is used unchecked: a slot above 0 without a disk path must have one.
    joiner_.append(out, slot == 0 ? input_ : check_.names.at(slot)->name);
  }
}

const std::string& CheckPaths::ofModel(int32_t slot) {
  // The reference returned holds this path only until a call for another slot rewrites it.
  if (slot != modelSlot_) {
    modelPath_.clear();
    append(modelPath_, slot);
    modelSlot_ = slot;
  }
  return modelPath_;
}

}  // namespace depcheck
