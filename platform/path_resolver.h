#ifndef DEPCHECK_PLATFORM_PATH_RESOLVER_H_
#define DEPCHECK_PLATFORM_PATH_RESOLVER_H_

#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

// Finds files the way Windows does on a case-sensitive file system: each
// component of a path is matched exactly when such an entry exists, otherwise
// against the entry whose name is equal under ASCII case folding. '\' and '/'
// both separate; '.' and '..' are taken textually, as Windows does. Every
// directory is listed at most once; the listings live until `forget`.
class PathResolver {
 public:
  enum class Kind { kFile, kDirectory };

  // Sets `resolved` to the spelling of `path` on disk. False when nothing of
  // the wanted kind matches; a directory never matches a file. `caseFolded`,
  // when given, tells whether some component matched only under folding.
  bool resolve(std::string_view path, Kind kind, std::string& resolved, bool* caseFolded = nullptr);
  // Like `resolve` for a file about to be created: its directory must exist,
  // an existing file of another spelling is reused, otherwise the last
  // component is kept as written.
  bool resolveForCreation(std::string_view path, std::string& resolved);
  // Records that `resolved` (as returned above) now exists as a file.
  void noteCreated(const std::string& resolved);
  // Drops the listings, for instance after the current directory changed.
  void forget();

  int listingsRead() const { return listingsRead_; }

 private:
  enum class Type : unsigned char { kUnknown, kFile, kDirectory, kOther };
  struct Entry {
    std::string name;
    Type type;  // kUnknown until looked at, for links and some file systems
  };
  struct Listing {
    bool readable = false;
    std::unordered_multimap<std::string, Entry> byFoldedName;
  };

  Listing& listing(const std::string& directory);
  bool findComponent(const std::string& directory, std::string_view component, Kind kind,
                     std::string& found);
  static bool hasKind(const std::string& directory, Entry& entry, Kind kind);

  std::unordered_map<std::string, Listing> listings_;
  int listingsRead_ = 0;
};

}  // namespace platform

#endif  // DEPCHECK_PLATFORM_PATH_RESOLVER_H_
