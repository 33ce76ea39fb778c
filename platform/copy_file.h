#ifndef DEPCHECK_PLATFORM_COPY_FILE_H_
#define DEPCHECK_PLATFORM_COPY_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace depcheck {

namespace platform {

// Receives every byte of a file as it is read, in order.
using ByteSink = std::function<void(const unsigned char* data, size_t size)>;

// What a copy or a read learnt of its source.
struct CopiedFile {
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970, for an archive's entries
};

// A folder that is filled with copies, and nothing outside it is written;
// several threads may copy into one tree at once.
// Every folder below it is made or entered without following a link, so a
// link planted inside cannot lead a copy elsewhere; a file already at a
// target is an error, never replaced; each file appears whole, under its
// name, or not at all.
class OutputTree {
 public:
  OutputTree() = default;
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // Makes the folder `path` (its parent must exist), or takes it when it is
  // an empty folder already; anything else is refused with the reason.
  bool open(const std::string& path, std::string& error);
  // Copies the regular file `source` (a real path, as realPath gives it) to
  // `place` ('/' between folders) below the tree, making the folders on the
  // way, keeping the modification time; `sink` sees every byte copied. The
  // source is opened as readFile opens it.
  bool copy(const std::string& source, const std::string& place, const ByteSink& sink,
            CopiedFile& copied, std::string& error);
  // Writes a new file `place` holding `bytes`.
  bool write(const std::string& place, const std::string& bytes, std::string& error);
  // Writes a new file `place` holding what `produce` hands its sink, piece
  // by piece (a large manifest is never held whole).
  bool write(const std::string& place, const std::function<void(const ByteSink&)>& produce,
             std::string& error);

 private:
  // The folder that holds `place`, made when missing; its handle.
  bool enterFolderOf(const std::string& place, std::intptr_t& folder, std::string& leaf,
                     std::string& error);

  std::string path_;
  std::intptr_t root_ = -1;  // POSIX: the tree's folder, open
};

// Reads the regular file `source` whole, piece by piece, into `sink`;
// `opened` learns its size and time first (an archive's entry header comes
// before its bytes). `source` is a real path (as realPath gives it), and
// the file opened is the one there: on POSIX it is opened a folder at a
// time, whatever its length, and a link anywhere on the way (one swapped in
// since the path was found) is refused; on Windows the opened file's own
// final path must be `source`.
bool readFile(const std::string& source, const std::function<void(const CopiedFile&)>& opened,
              const ByteSink& sink, CopiedFile& read, std::string& error);

// Where the file or folder `path` (a path the system takes, of any length)
// really is: absolute, '/' between folders, every link on the way replaced
// by what it leads to (on Windows folded to lower case, as resolved paths
// are). False, with the reason, when it cannot be followed to its end.
bool realPath(const std::string& path, std::string& real, std::string& error);
// The same for `leaf` in the folder `realFolder`, a real path already: only
// the leaf is looked at, unless it is a link (files of one folder cost one
// look each).
bool realPathIn(const std::string& realFolder, const std::string& leaf, std::string& real,
                std::string& error);

// Receives the bytes of a file being written; false once a write failed.
using WriteSink = std::function<bool(const unsigned char* data, size_t size)>;
// Writes the new file `path`, whole or not at all, with what `produce`
// hands its sink (false when `produce` failed of itself, having said why
// where its caller sees it). A file that appears at `path` meanwhile is
// never replaced, where the system can tell (Linux; Windows).
bool writeNewFile(const std::string& path, const std::function<bool(const WriteSink&)>& produce,
                  std::string& error);

// Whether something is at `path` (not following a final link).
bool pathExists(const std::string& path);
// What is at `path`, for a folder to be made or filled there.
enum class FolderTarget {
  kAbsent,           // nothing there
  kEmptyFolder,      // an empty folder (not a link)
  kNotEmpty,         // a folder with something in it
  kLink,             // a symbolic link, wherever it leads
  kOther,            // a file, a device, a folder that cannot be read
  kParentNotFolder,  // a folder on the way is a file
};
FolderTarget folderTargetAt(const std::string& path);
// True when nothing is at `path` or it is an empty folder (not a link).
bool isAbsentOrEmptyFolder(const std::string& path);

// An absolute `path` of an existing file as its names are spelt on disk:
// unchanged on POSIX, where resolved paths are spelt so already; on Windows,
// whose resolved paths are folded to lower case, each name looked up.
std::string spelledOnDisk(const std::string& path);

// The process's current directory, absolute, with '/' between folders (on
// Windows folded to lower case, as resolved paths are); empty when unknown.
std::string currentDirectory();

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_COPY_FILE_H_
