#ifndef DEPCHECK_PLATFORM_FILE_IDENTITY_H_
#define DEPCHECK_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>

namespace depcheck {

namespace platform {

// Which file a path leads to, whatever the path's spelling: the device (the
// volume on Windows) and the file's number on it. Two paths with equal
// identities are one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
};

inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.file == b.file;
}
inline bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_FILE_IDENTITY_H_
