#ifndef DEPCHECK_PLATFORM_PATH_RESOLVER_H_
#define DEPCHECK_PLATFORM_PATH_RESOLVER_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "namelist/hash_index.h"

namespace platform {

// Finds files the way Windows does on a case-sensitive file system: each
// component of a path is matched exactly when such an entry exists, otherwise
// against the entry whose name is equal under ASCII case folding. '\' and '/'
// both separate; '.' and '..' are taken textually, as Windows does. Every
// directory is listed at most once; the listings live until `forget`.
class PathResolver {
 public:
  enum class Kind { kFile, kDirectory };

  struct Details {
    bool caseFolded = false;    // some component matched only under folding
    bool listedAsFile = false;  // the directory listing says it is a regular file
    // When not -1, an open descriptor of the file's directory, in which the
    // file is `leaf`: opening it there spares the system the path walk.
    int directoryFd = -1;
    const char* leaf = nullptr;
  };

  PathResolver() = default;
  ~PathResolver();
  PathResolver(const PathResolver&) = delete;
  PathResolver& operator=(const PathResolver&) = delete;

  // Sets `resolved` to the spelling of `path` on disk. False when nothing of
  // the wanted kind matches; a directory never matches a file.
  bool resolve(std::string_view path, Kind kind, std::string& resolved, Details* details = nullptr);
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
    int fd = -1;  // kept open for opening the files in it
    std::vector<Entry> entries;
    HashIndex byName;  // of `entries`
  };

  // A directory part of a path as written ("Textures\\", "" for the current
  // directory), resolved once.
  struct Directory {
    std::string written;
    bool found = false;
    bool caseFolded = false;
    std::string path;  // on disk, "" for the current directory
    Listing* listing = nullptr;
  };

  Listing& listing(const std::string& directory);
  // The entry of `component` in `directory`, whose listing is `entries`,
  // or null.
  const Entry* findComponent(const std::string& directory, Listing& entries,
                             std::string_view component, Kind kind);
  static bool hasKind(const std::string& directory, Entry& entry, Kind kind);
  const Directory& directoryOf(std::string_view written);
  bool walk(std::string_view path, Kind kind, std::string& current, bool& caseFolded);

  std::unordered_map<std::string, Listing> listings_;
  std::vector<Directory> directories_;
  HashIndex directoriesByWritten_;
  Entry unlisted_;  // what an unreadable directory is taken to hold
  int listingsRead_ = 0;
  int directoriesOpen_ = 0;
};

}  // namespace platform

#endif  // DEPCHECK_PLATFORM_PATH_RESOLVER_H_
