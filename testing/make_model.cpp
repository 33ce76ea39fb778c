// Writes a model naming the names of a file, for the tests that drive the
// tool from a script:
//   depcheck_make_model MODEL NAMES
//
// NAMES holds one name a line, in UTF-8. Each is written as the system's
// narrow API spells names, as a model made there would hold it: UTF-8 on
// POSIX, the ANSI code page on Windows.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "model/model_writer.h"

namespace {

std::string systemSpelling(const std::string& utf8) {
#ifdef _WIN32
  const int length = static_cast<int>(utf8.size());
  const int wideSize = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(wideSize), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], wideSize);
  const int size =
      WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
  std::string spelt(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, &spelt[0], size, nullptr, nullptr);
  return spelt;
#else
  return utf8;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: depcheck_make_model MODEL NAMES\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "depcheck_make_model: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(systemSpelling(line));
  }
  depcheck::ModelWriter model;
  model.strings(names);
  const std::string bytes = model.bytes();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "depcheck_make_model: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
