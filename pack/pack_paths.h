#ifndef DEPCHECK_PACK_PACK_PATHS_H_
#define DEPCHECK_PACK_PACK_PATHS_H_

#include <string>
#include <string_view>

namespace depcheck {

// Where the manifest goes in a pack: "pack.json" at its top.
constexpr char kPackManifestName[] = "pack.json";

// Whether `path` starts with a drive letter and a colon ("c:").
bool hasDrive(std::string_view path);
// `resolved` (from the start directory, '..' leading, or absolute) made
// absolute against `currentDirectory`.
std::string absoluteFrom(const std::string& currentDirectory, const std::string& resolved);
// `path` (absolute) as the user would give it from `currentDirectory`:
// relative when it is the directory, an ancestor or below it.
std::string relativeFrom(const std::string& currentDirectory, const std::string& path);
// Whether `path` is `folder` or below it, name by name (both absolute and
// spelt alike, as real paths are).
bool isWithinFolder(const std::string& folder, const std::string& path);
// Whether the place `place` in a pack is the manifest's or below a folder
// of its name, in any case.
bool takesManifestPlace(std::string_view place);

// Whether a pack to `destination` is a zip archive: it ends in ".zip".
bool isArchivePath(const std::string& destination);

}  // namespace depcheck

#endif  // DEPCHECK_PACK_PACK_PATHS_H_
