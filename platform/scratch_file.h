#ifndef DEPCHECK_PLATFORM_SCRATCH_FILE_H_
#define DEPCHECK_PLATFORM_SCRATCH_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace depcheck {

namespace platform {

// A file of the run's own for what it holds that need not be in memory:
// it has no name (or loses it as it is made), so nothing of it is left
// behind, however the run ends.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Makes it in `folder` ("" for the current directory); false, with the
  // reason, when it cannot be made there.
  bool open(const std::string& folder, std::string& error);
  // Adds `size` bytes at its end, which were at `offset`.
  bool append(const char* data, size_t size, uint64_t& offset, std::string& error);
  // Reads `size` bytes from `offset`, all of them written before.
  bool read(uint64_t offset, char* data, size_t size, std::string& error) const;
  // The bytes from `offset` on for `size` are read for the last time: the
  // system may drop them (before they ever reach the disk).
  void release(uint64_t offset, uint64_t size);

 private:
  std::intptr_t handle_ = -1;
  uint64_t size_ = 0;
};

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_SCRATCH_FILE_H_
