#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <map>

#include "base/ascii.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace depcheck {

namespace platform {
namespace {

HANDLE toHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Paths from the asset tools are in the ANSI code page, as the narrow API
// takes them.
std::wstring wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring converted(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &converted[0], size);
  return converted;
}

std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string converted(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &converted[0], size, nullptr, nullptr);
  converted.pop_back();
  return converted;
}

// The path with '\' between its components, as the system writes it.
std::string systemText(const PathText& path) {
  std::string text = pathString(path);
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  if (!path.drive.empty() && !path.absolute && text.size() == 2) text += '.';
  return text;
}

Absence absenceOf(DWORD error, const std::wstring& path) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: {
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Absence::kNotRegularFile;
      }
      return Absence::kPermissionDenied;
    }
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_TOO_MANY_OPEN_FILES:
      return Absence::kSystemLimit;
    default:
      return Absence::kNotFound;
  }
}

// The spelling on disk of `name` seen from `base`, component by component;
// true (with `spelled` set) when it differs from `name`.
bool diskSpelling(const std::string& base, const std::string& name, std::string& spelled) {
  std::string prefix = base;
  if (!prefix.empty() && !isSeparator(prefix.back())) prefix += '\\';
  std::string current;
  bool differs = false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    const std::string component = name.substr(start, end - start);
    const bool isDrive = start == 0 && component.size() == 2 && component[1] == ':';
    const bool absolute = start == 0 && !name.empty() && isSeparator(name[0]);
    if (component.empty() || component == "." || component == ".." || isDrive) {
      current += component;
    } else {
      WIN32_FIND_DATAW found;
      const std::string probe = (absolute || isDrive ? "" : prefix) + current + component;
      const HANDLE search = FindFirstFileW(wide(probe).c_str(), &found);
      if (search == INVALID_HANDLE_VALUE) return false;
      FindClose(search);
      const std::string onDisk = narrow(found.cFileName);
      differs = differs || component != onDisk;
      current += onDisk;
    }
    if (end < name.size()) current += name[end];
    if (start == 0 && absolute) prefix.clear();
    start = end + 1;
  }
  if (differs) spelled = current;
  return differs;
}

}  // namespace

std::wstring windowsPathForm(const std::string& path) {
  std::wstring text = wide(path);
  // The plain form works up to MAX_PATH; beyond it the system takes only
  // absolute paths in the long form, which it does not normalise.
  if (text.size() < MAX_PATH - 12) return text;
  const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  if (size == 0) return text;
  std::wstring full(size, L'\0');
  const DWORD written = GetFullPathNameW(text.c_str(), size, &full[0], nullptr);
  full.resize(written);
  if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The system looks names up itself, without regard to case.
struct FileSystem::State {};

FileSystem::FileSystem() : state_(std::make_unique<State>()) {}
FileSystem::~FileSystem() = default;

Found FileSystem::openFile(std::string_view base, std::string_view name,
                           const LookupOptions& options, InputFile& file) {
  file.close();
  Found found;
  const PathText path = joinPath(base, name);
  if (path.components.empty() || path.trailingSeparator) return found;
  const std::wstring systemPath = windowsPathForm(systemText(path));
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  const HANDLE handle = CreateFileW(systemPath.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    found.absence = absenceOf(GetLastError(), systemPath);
    // Not read, but reached: the file is named as a readable one would be.
    if (found.absence == Absence::kPermissionDenied) found.resolved = foldedCopy(pathString(path));
    return found;
  }
  // Devices (NUL, CON, COM1) and pipes are not files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    found.absence = Absence::kNotRegularFile;
    return found;
  }
  file.handle_ = reinterpret_cast<std::intptr_t>(handle);
  found.exists = true;
  found.absence = Absence::kNone;
  found.resolved = foldedCopy(pathString(path));
  if (options.wantSpelling) diskSpelling(std::string(base), std::string(name), found.spelling);
  return found;
}

Found FileSystem::testFile(std::string_view base, std::string_view name,
                           const LookupOptions& options) {
  InputFile file;
  return openFile(base, name, options, file);
}

// The system's own look-ups ignore case: there is no listing to make.
void FileSystem::setListingThreads(int) {}

void FileSystem::prefetch(std::string_view, std::string_view, bool) {}

void FileSystem::listAhead(std::string_view, std::string_view) {}
void FileSystem::listAheadLater(std::string_view, std::vector<std::string>) {}
void FileSystem::stopListingAhead() {}

bool FileSystem::resolveForCreation(std::string_view path, std::string& resolved) {
  resolved = std::string(path);
  return !path.empty();
}

namespace {

// The entries of the folder `path` (system form), files and folders only,
// in byte order of their names.
bool listEntries(const std::string& path, std::vector<FolderEntry>& entries) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(windowsPathForm(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::string name = narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link to a folder may lead out of the tree, or round in a circle.
    if (folder && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    entries.push_back(FolderEntry{name, folder});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return true;
}

}  // namespace

bool FileSystem::listFolder(std::string_view base, std::string_view folder,
                            std::vector<FolderEntry>& entries) {
  return listEntries(systemText(joinPath(base, folder)), entries);
}

// No listing is kept here: the entries come as `listFolder` gives them.
bool FileSystem::listFolderUnsorted(std::string_view base, std::string_view folder,
                                    std::vector<FolderEntry>& entries) {
  return listFolder(base, folder, entries);
}

// The folders are listed one by one here, whatever `threads` offers.
bool FileSystem::listTree(std::string_view folder, std::vector<TreeFile>& files, int,
                          std::vector<std::string>* unlisted) {
  files.clear();
  const std::string root = systemText(joinPath("", folder));
  std::vector<FolderEntry> entries;
  if (!listEntries(root, entries)) return false;
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = std::move(pending.back());
    pending.pop_back();
    if (!listEntries(relative.empty() ? root : root + "\\" + relative, entries)) {
      if (unlisted != nullptr) unlisted->push_back(relative);
      continue;
    }
    for (const FolderEntry& entry : entries) {
      const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
      if (entry.folder) {
        pending.push_back(path);
      } else {
        files.push_back(TreeFile{foldedCopy(pathString(joinPath(folder, path))), path});
      }
    }
  }
  std::sort(files.begin(), files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.relative < b.relative; });
  return true;
}

bool FileSystem::listTree(std::string_view folder, const std::function<void(TreeFile&)>& visit, int,
                          std::vector<std::string>* unlisted) {
  // The whole list first: it comes in path order only once sorted.
  std::vector<TreeFile> files;
  if (!listTree(folder, files, 1, unlisted)) return false;
  for (TreeFile& file : files) visit(file);
  return true;
}

bool FileSystem::listTreeFolders(std::string_view folder,
                                 const std::function<void(const TreeFolder&)>& visit, int) {
  std::vector<TreeFile> files;
  if (!listTree(folder, files)) return false;
  // In path order, a folder's files come together once its subfolders' are
  // set apart: grouped by the folder part of their paths.
  std::map<std::string_view, TreeFolder> folders;
  for (const TreeFile& file : files) {
    const size_t cut = file.relative.rfind('/');
    const size_t leaf = cut == std::string::npos ? 0 : cut + 1;
    TreeFolder& at = folders[std::string_view(file.relative).substr(0, leaf)];
    at.relative = std::string_view(file.relative).substr(0, leaf);
    // The resolved path is the folded path: its name takes as many bytes.
    at.resolved = std::string_view(file.resolved)
                      .substr(0, file.resolved.size() - (file.relative.size() - leaf));
    at.files.push_back(std::string_view(file.relative).substr(leaf));
  }
  for (const auto& [relative, at] : folders) visit(at);
  return true;
}

bool FileSystem::resolveFolder(std::string_view path, std::string& resolved) {
  const PathText text = joinPath("", path);
  const DWORD attributes = GetFileAttributesW(windowsPathForm(systemText(text)).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  resolved = foldedCopy(pathString(text));
  if (resolved == ".") {
    resolved.clear();
  } else if (resolved.back() != '/') {
    resolved += '/';
  }
  return true;
}

int FileSystem::listingsRead() const { return 0; }

InputFile::~InputFile() { close(); }

void InputFile::close() {
  if (handle_ == kClosed) return;
  CloseHandle(toHandle(handle_));
  handle_ = kClosed;
}

size_t InputFile::read(unsigned char* buffer, size_t size) {
  DWORD got = 0;
  if (!ReadFile(toHandle(handle_), buffer, static_cast<DWORD>(size), &got, nullptr)) {
    readFailed_ = true;
    return 0;
  }
  return got;
}

namespace {

FileIdentity identityIn(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{info.dwVolumeSerialNumber,
                      static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

}  // namespace

bool InputFile::identity(FileIdentity& identity) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle_ == kClosed || !GetFileInformationByHandle(toHandle(handle_), &info)) return false;
  identity = identityIn(info);
  return true;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  const bool standardInput = path == "-";
  const HANDLE handle =
      standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                    : CreateFileW(windowsPathForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open it (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  for (;;) {
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      // A pipe whose writer is done reads as broken: that is its end.
      ok = GetLastError() == ERROR_BROKEN_PIPE;
      if (!ok) error = "read failed (error " + std::to_string(GetLastError()) + ")";
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  if (!standardInput) CloseHandle(handle);
  return ok;
}

namespace {

// What the system says of the file or folder `path` names, asked through a
// handle that may not read it.
bool fileInformation(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const HANDLE handle = CreateFileW(windowsPathForm(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool told = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  return told;
}

}  // namespace

bool identifyFile(const std::string& path, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!fileInformation(path, info)) return false;
  identity = identityIn(info);
  return true;
}

bool mayHaveOtherNames(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  return !fileInformation(path, info) || info.nNumberOfLinks > 1;
}

bool identifyEntry(const std::string& path, EntryIdentity& entry) {
  // The reparse point itself, not what it leads to.
  const HANDLE handle = CreateFileW(
      windowsPathForm(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool told = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!told) return false;
  entry.identity = identityIn(info);
  entry.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  entry.regularFile = !entry.link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  entry.otherNames = entry.regularFile && info.nNumberOfLinks > 1;
  return true;
}

void writeStandardError(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool standardErrorTakesColour() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) == 0) return true;  // a file or a pipe
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
  // Consoles before Windows 10 refuse it: they would show the sequences.
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

EntryKind entryKindAt(const std::string& path) {
  const std::wstring systemPath = windowsPathForm(path);
  const DWORD attributes = GetFileAttributesW(systemPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::kFolder;
  }
  // Devices (NUL, CON, COM1) and pipes have no attributes of their own: what
  // an open handle is tells them apart.
  const HANDLE handle =
      CreateFileW(systemPath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return attributes == INVALID_FILE_ATTRIBUTES ? EntryKind::kNothing : EntryKind::kOther;
  }
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  switch (type) {
    case FILE_TYPE_DISK:
      return EntryKind::kRegularFile;
    case FILE_TYPE_CHAR:
      return EntryKind::kCharacterDevice;
    case FILE_TYPE_PIPE:
      return EntryKind::kPipe;
    default:
      return EntryKind::kOther;
  }
}

}  // namespace platform

}  // namespace depcheck
