#ifndef DEPCHECK_PLATFORM_FILE_SYSTEM_H_
#define DEPCHECK_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace depcheck {

// The only place that talks to the operating system's file API. Paths use
// Windows conventions everywhere: '\' and '/' both separate directories, '..'
// is taken as text, and names are looked up without regard to ASCII case. On
// Windows the system does the lookup; on POSIX systems every path is resolved
// component by component against cached directory listings, through
// directory handles, so that no path is too long.
namespace platform {

// Why a file counts as missing.
enum class Absence : uint8_t {
  kNone,
  kNotFound,
  kPermissionDenied,
  kNotRegularFile,        // a directory, a device, a pipe
  kDirectoryNotListable,  // a folder on the way may be entered but not listed
  kSystemLimit,           // beyond a limit of the system (too long, too many open files)
};
// In words: "permission denied".
const char* describeAbsence(Absence absence);

// A regular file opened for reading only.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool isOpen() const { return handle_ != kClosed; }
  // Reads up to `size` bytes; returns how many were read, 0 at the end of the
  // file or on an error, which `readFailed` then tells apart.
  size_t read(unsigned char* buffer, size_t size);
  bool readFailed() const { return readFailed_; }
  // The identity of the open file; false when the system cannot tell.
  bool identity(FileIdentity& identity) const;
  void close();

 private:
  friend class FileSystem;
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;
  bool readFailed_ = false;
  // The identity, when the open learnt it already (POSIX).
  FileIdentity identity_;
  bool identityKnown_ = false;
};

// What a look-up found.
struct Found {
  bool exists = false;
  Absence absence = Absence::kNotFound;
  // The file's path as spelt on disk, relative to the base directory, when
  // asked for and different from the name ("Textures/Hull.mip").
  std::string spelling;
  // When asked for: the on-disk spellings of every file the name matches, if
  // it matches more than one (folders or files whose names differ only in
  // case, which a case-sensitive disk lets stand side by side).
  std::vector<std::string> clashes;
  // The file the name reached, the same text for every name that reaches it;
  // for a missing one, the regular file it reached that could not be read,
  // if any (empty when it found none).
  std::string resolved;
  // Its own name is a symbolic link (the file may have any other name);
  // only the POSIX build tells.
  bool link = false;
};

struct LookupOptions {
  bool wantSpelling = false;  // fill `spelling` and `clashes`
  // The caller opens the file next, and the open tells whether it may be
  // read: a regular file that a listing shows is taken as there without
  // asking the system first (one call less for every model on a share).
  bool openedNext = false;
};

// An entry of a folder: a regular file or a folder.
struct FolderEntry {
  std::string name;  // as on disk
  bool folder = false;
};

// A regular file found below a folder.
struct TreeFile {
  std::string resolved;  // as `Found::resolved` gives it for the same file
  std::string relative;  // below the folder, as spelt on disk, with '/'
  bool link = false;     // a symbolic link: the file it leads to may lie outside the folder
};

// One folder of a tree, as `FileSystem::listTreeFolders` hands it over; the
// texts are valid during the call.
struct TreeFolder {
  // What `Found::resolved` gives the folder's files, less their names: the
  // same for the folder whichever tree it is reached from.
  std::string_view resolved;
  std::string_view relative;            // below the tree's folder: "" or "sub/dir/"
  std::vector<std::string_view> files;  // its regular files (and links to files), as on disk
};

// The file system as the check sees it: listings of directories, cached for
// the whole run and shared by every check and every thread that uses the
// object. Names are resolved against a base directory given as text, and the
// base against the directory the process was in when the object was made;
// nothing changes the process's current directory.
class FileSystem {
 public:
  FileSystem();
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Whether `name`, seen from `base`, is a regular file that could be opened
  // for reading (cheaper than opening it).
  Found testFile(std::string_view base, std::string_view name, const LookupOptions& options);
  // Opens `name`, seen from `base`, for reading; it must be a regular file.
  // Opening never blocks, whatever is there.
  Found openFile(std::string_view base, std::string_view name, const LookupOptions& options,
                 InputFile& file);

  // Up to `threads` threads may list one big folder at once, and group its
  // names as it is listed (1, as made: the thread that needs the listing
  // alone): for a run of that many jobs. Cheap when it changes nothing.
  void setListingThreads(int threads);

  // Readies a look-up of `name`, seen from `base`, that this thread makes
  // soon: the memory it reads is asked for without waiting, first the
  // folder's index, then (`entryToo`, asked again a little later) the entry
  // found there. Called a few names ahead of the look-ups, their reads
  // overlap. Only for a name in the folder of the thread's last look-up,
  // written alike, once that folder is listed; otherwise it does nothing,
  // or asks for memory no look-up reads (it never changes an answer).
  void prefetch(std::string_view base, std::string_view name, bool entryToo);

  // Lists the folder of `name`, seen from `base`, unless it is listed or
  // being listed: for a thread with nothing else to do, ahead of the
  // look-ups that will need the listing. (The Windows build keeps no
  // listings: there it does nothing.)
  void listAhead(std::string_view base, std::string_view name);
  // The same for the folders of `names`, on a thread of the object's own,
  // one after another: the caller goes on at once (a model read to its
  // end need not wait for the listing of the folders its names are in).
  void listAheadLater(std::string_view base, std::vector<std::string> names);
  // Drops the folders still waiting to be listed ahead and waits for that
  // thread to end; listAheadLater does nothing after it. For an object kept
  // to the end of the process, whose destructor does it otherwise.
  void stopListingAhead();

  // For a file about to be created at `path`: its directory must exist; an
  // existing file of another spelling is reused, otherwise the last
  // component is kept as written. `resolved` is a path the system takes.
  bool resolveForCreation(std::string_view path, std::string& resolved);

  // The files and folders in `folder` seen from `base`, by name, from the
  // cached listing; false when it is not a folder that can be listed.
  bool listFolder(std::string_view base, std::string_view folder,
                  std::vector<FolderEntry>& entries);
  // The same entries in no set order (as the cache holds them): for a
  // caller that sorts them its own way, so that a big folder is not sorted
  // twice, once on one thread.
  bool listFolderUnsorted(std::string_view base, std::string_view folder,
                          std::vector<FolderEntry>& entries);
  // Every regular file below `folder` (seen from the start directory), in
  // byte order of their paths. Links to files count; links to folders are not
  // followed, so that the walk stays inside the tree and ends. With more than
  // one thread, the folders are listed on up to `threads` at once ahead of
  // the walk, whose first files come out before a big folder below them is
  // listed, and a big folder is sorted on them (on POSIX systems; the Windows
  // build lists them one by one).
  // False when `folder` itself cannot be listed; a folder below it that
  // cannot be is left out, its path below `folder` ("sub/dir") added to
  // `unlisted` when that is given.
  bool listTree(std::string_view folder, std::vector<TreeFile>& files, int threads = 1,
                std::vector<std::string>* unlisted = nullptr);
  // The same, each file handed to `visit` in that order (which may keep what
  // it wants of it): for a caller that keeps less of each file than the list.
  bool listTree(std::string_view folder, const std::function<void(TreeFile&)>& visit,
                int threads = 1, std::vector<std::string>* unlisted = nullptr);
  // The same files, a folder at a time in no set order, without a path made
  // for each file: for a caller that keeps a big tree's names and sorts the
  // few it wants.
  bool listTreeFolders(std::string_view folder, const std::function<void(const TreeFolder&)>& visit,
                       int threads = 1);

  // The folder `path` (seen from the start directory) as `Found::resolved`
  // begins for the files inside it: "" for the start directory, otherwise
  // ending in '/'. False when it is not a folder.
  bool resolveFolder(std::string_view path, std::string& resolved);

  // How many directories were listed so far (for tests that count them).
  int listingsRead() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Reads a whole file named by `path` as given ("-": standard input), such
// as a list of models; false (with the system's reason in `error`) when it
// cannot be read.
bool readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// The identity of what `path` names (following links); false when nothing.
bool identifyFile(const std::string& path, FileIdentity& identity);
// Whether the file `path` names may have other names than this one (hard
// links): false only when the system says it has one.
bool mayHaveOtherNames(const std::string& path);

// What is at a path itself, a final link not followed: what replacing the
// path would replace.
struct EntryIdentity {
  FileIdentity identity;     // of the link itself, for a link
  bool link = false;         // a symbolic link
  bool regularFile = false;  // a regular file (not through a link)
  bool otherNames = false;   // a file with other hard links
};
// False when nothing is at `path`.
bool identifyEntry(const std::string& path, EntryIdentity& entry);

#ifdef _WIN32
// The form in which the system takes `path`: the long form (\\?\, absolute)
// when it is too long for the plain one.
std::wstring windowsPathForm(const std::string& path);
#endif

// Writes to standard error, bytes unchanged.
void writeStandardError(const std::string& text);

// True when standard error is a terminal.
bool standardErrorIsTerminal();

// Readies standard error for the terminal's colour sequences: a Windows
// console is asked to take them (virtual-terminal processing); false when
// it is one and will not. True anywhere else, where whoever reads the
// bytes (a terminal, a pipe, a file) makes of them what it will.
bool standardErrorTakesColour();

// What a path names, a link followed: for telling a user what an input is
// when it is no file to read.
enum class EntryKind : uint8_t {
  kNothing,  // nothing, or nothing the system will say
  kRegularFile,
  kFolder,
  kCharacterDevice,
  kBlockDevice,
  kPipe,
  kSocket,
  kOther,
};
EntryKind entryKindAt(const std::string& path);

}  // namespace platform

}  // namespace depcheck

#endif  // DEPCHECK_PLATFORM_FILE_SYSTEM_H_
