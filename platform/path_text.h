#ifndef DEPCHECK_PLATFORM_PATH_TEXT_H_
#define DEPCHECK_PLATFORM_PATH_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace depcheck {

namespace platform {

// The separator the system writes between folders: the paths the tool's
// messages and reports show use it.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Whether the system's own look-ups tell names apart by case. On Windows a
// name spelt in another case than on disk opens the file all the same, so
// such a spelling is no concern there; elsewhere a program that looks names
// up as they are written would not find it.
#ifdef _WIN32
constexpr bool kCaseCounts = false;
#else
constexpr bool kCaseCounts = true;
#endif

// A path as the asset tools write it, taken apart the way Windows takes it:
// '\' and '/' both separate, '.' is dropped, and '..' removes the component
// before it as text (so 'nonexist\..\x.mip' is 'x.mip', whether or not
// 'nonexist' exists). Only the '..' that nothing is left to remove stay, at
// the front; above the root there is nothing, so they are dropped there.
struct PathText {
  bool absolute = false;                // starts at the root ("/x", "\x")
  bool network = false;                 // a network path ("\\server\share\x"), absolute too
  std::string drive;                    // "C:" for a path that starts with a drive letter (Windows)
  int parents = 0;                      // leading '..' of a relative path
  std::vector<std::string> components;  // the rest, as written
  bool trailingSeparator = false;       // "textures\" names a directory only
};

bool isSeparator(char c);

// `name` as seen from `base` (a directory, as written; empty: the start
// directory). An absolute `name` ignores `base`.
PathText joinPath(std::string_view base, std::string_view name);

// The directory part of a model path, as its names are resolved against: the
// text before its last separator, "/" for a model in the root ('/ship.vxm'),
// "C:\" for 'C:\ship.vxm' (not 'C:', which is the drive's current
// directory), empty for a bare name.
std::string directoryPart(std::string_view path);
// The part after the last separator.
std::string_view leafPart(std::string_view path);

// The path as text again, with '/' between the components.
std::string pathString(const PathText& path);

// `path` with the system's separator wherever it has '\' or '/'.
std::string withSystemSeparators(std::string_view path);
// Names seen from one folder as paths from the start directory: what
// pathString(joinPath(base, name)) gives, with `separator` between the
// components. The folder's part is made once, and a plain name (no '.' or
// '..' component, no empty one, not absolute) is joined to it as it is, so
// that a report of a million names does not take each apart.
class PathJoiner {
 public:
  PathJoiner(std::string_view base, char separator);
  // Appends `name` seen from the base to `out`.
  void append(std::string& out, std::string_view name) const;
  std::string of(std::string_view name) const {
    std::string path;
    append(path, name);
    return path;
  }

 private:
  std::string base_;
  std::string prefix_;  // what every plain name follows
  char separator_;
};

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_PATH_TEXT_H_
