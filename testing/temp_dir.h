#ifndef DEPCHECK_TESTING_TEMP_DIR_H_
#define DEPCHECK_TESTING_TEMP_DIR_H_

#include <filesystem>
#include <string>

// A whole file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Creates or replaces the file; throws when it cannot be written.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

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

#endif  // DEPCHECK_TESTING_TEMP_DIR_H_
