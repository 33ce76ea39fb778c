/*
 * Gives tests a folder of their own and helpers to write, read and look up files in it by relative
 * path. The constructor creates the folder under a random name, the members resolve names against
 * it, and the destructor deletes the whole tree. A separate POSIX helper builds paths too deep to
 * be named in one call.
 */
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace depcheck {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("depcheck-test-" + std::to_string(random() % 1000000000));
    // False means the name is taken, perhaps by a test running alongside, so another is drawn;
    // other failures throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only files and folders made by a test must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // Done before the iterator moves on, so that a closed folder can be listed when it steps
    // inside.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

fs::path TempDir::file(const std::string& relative) const {
  // `relative` must not be absolute, as joining an absolute path would drop `path_`.
  return path_ / fs::path(relative).make_preferred();
}

std::string readFile(const fs::path& path) {
  // A file that cannot be opened yields no characters, so it looks the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this check covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void TempDir::write(const std::string& relative, const std::string& bytes) const {
  const fs::path target = file(relative);
  fs::create_directories(target.parent_path());
  writeFile(target, bytes);
}

std::string TempDir::read(const std::string& relative) const { return readFile(file(relative)); }

bool TempDir::exists(const std::string& relative) const { return fs::exists(file(relative)); }

void TempDir::makeDirectory(const std::string& relative) const {
  fs::create_directories(file(relative));
}

#ifndef _WIN32
bool writeDeepFile(const fs::path& root, const std::vector<std::string>& folders,
                   const std::string& leaf, const std::string& bytes) {
  int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (const std::string& name : folders) {
    // Covers the root as well as the folder opened in the round before.
    if (folder < 0) return false;
    // Each name is resolved against the open folder, so only one component is passed at a time. A
    // folder that already exists counts as a failure.
    const bool made = ::mkdirat(folder, name.c_str(), 0755) == 0;
    const int next = made ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    ::close(folder);
    folder = next;
  }
  if (folder < 0) return false;
  const int file = ::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::close(folder);
  if (file < 0) return false;
  const bool written =
      ::write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close comes first so that the descriptor is released even after a short write.
  return ::close(file) == 0 && written;
}
#endif

}  // namespace depcheck
