// libFuzzer target: a whole dependency check of a small tree on disk, whose
// models are the fuzzer's bytes: m.vxm holds the input, sub/s.vxm its second
// half, and a.mip exists.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "check/check.h"
#include "check/check_settings.h"
#include "check/walk.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "report/tree_report.h"

using namespace depcheck;

namespace {

// Truncating matters because the same paths are written for each input: a short one must not keep
// the tail of a longer one.
void writeFile(const std::filesystem::path& path, const unsigned char* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The tree lives as long as the fuzzing process.
struct Tree {
  Tree()
      : root(std::filesystem::temp_directory_path() /
             ("depcheck-fuzz-" + std::to_string(std::random_device()()))) {
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "a.mip") << "texture";
  }
  // The error_code form reports a failed removal instead of throwing, and an exception leaving a
  // destructor would end the process.
  ~Tree() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  const std::filesystem::path root;
};

// The tree is made on the first call and shared by later inputs, which replace only the two
// models.
const std::filesystem::path& treeRoot() {
  static const Tree tree;
  return tree.root;
}

int countLines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  const std::filesystem::path& root = treeRoot();
  writeFile(root / "m.vxm", data, size);
  // For 5 bytes the half starts at offset 2 and has 3 bytes; an empty input gives two empty
  // models.
  writeFile(root / "sub" / "s.vxm", data + size / 2, size - size / 2);

  static platform::FileSystem files;
  CheckSettings settings;
  settings.wantSpellings = true;
  const Check check = runCheck(files, (root / "m.vxm").string(), settings);
  ReportOutput text;
  renderTextReport(check, ReportOptions(), text);
  // A line feed inside a name is escaped and a null slot has a line too, so lines and slots must
  // agree in number.
  if (countLines(text.text()) != check.names.count()) __builtin_trap();
  for (int32_t slot = 0; slot < check.names.count(); ++slot) {
    const NameEntry* entry = check.names.at(slot);
    if (entry == nullptr || entry->processed != 1 || entry->existence == Existence::kNotExamined)
      __builtin_trap();
  }
  // These two reports are only run, and their text is not compared with anything.
  ReportOutput tree;
  renderTreeReport(check, ReportOptions(), tree);
  ReportOutput json;
  renderJsonReport(check, ReportOptions(), json);
  return 0;
}
