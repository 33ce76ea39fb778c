#ifndef DEPCHECK_TESTING_TEMP_DIR_H_
#define DEPCHECK_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <vector>

namespace depcheck {

// A whole file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Creates or replaces the file; throws when it cannot be written.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

#ifndef _WIN32
// Makes `folders` below `root`, each inside the one before, and in the last
// the file `leaf` holding `bytes`, a folder at a time: the whole path may be
// longer than the system takes. False when something cannot be made.
bool writeDeepFile(const std::filesystem::path& root, const std::vector<std::string>& folders,
                   const std::string& leaf, const std::string& bytes);
#endif

// A fresh directory for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` uses '/'; missing directories are created.
  std::filesystem::path file(const std::string& relative) const;
  void write(const std::string& relative, const std::string& bytes) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void makeDirectory(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace depcheck

#endif  // DEPCHECK_TESTING_TEMP_DIR_H_
