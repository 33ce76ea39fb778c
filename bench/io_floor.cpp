// The I/O floor of a depcheck run: the work no implementation can avoid.
//   depcheck_io_floor MANIFEST
// Opens every file the manifest lists (written by depcheck_make_bench_tree;
// paths relative to the current directory, exactly as stored on disk), reads
// each model whole through a 64 KiB buffer, and closes it. Other files are
// opened and closed unread. Exits 1 when a listed file cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Reads `fd` to its end through `buffer`; returns the bytes read.
long long drain(int fd, char* buffer, size_t size) {
  long long total = 0;
  for (ssize_t got; (got = ::read(fd, buffer, size)) > 0;) total += got;
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: depcheck_io_floor MANIFEST\n", stderr);
    return 2;
  }
  static char buffer[64 * 1024];
  std::string manifest;
  const int list = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (list < 0) {
    std::perror(argv[1]);
    return 2;
  }
  for (ssize_t got; (got = ::read(list, buffer, sizeof buffer)) > 0;) {
    manifest.append(buffer, static_cast<size_t>(got));
  }
  ::close(list);

  long long opened = 0;
  long long failed = 0;
  long long bytes = 0;
  std::string path;
  for (size_t start = 0; start + 2 < manifest.size();) {
    size_t end = manifest.find('\n', start);
    if (end == std::string::npos) end = manifest.size();
    const bool isModel = manifest[start] == 'M';
    path.assign(manifest, start + 2, end - start - 2);
    start = end + 1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      ++failed;
      continue;
    }
    ++opened;
    if (isModel) bytes += drain(fd, buffer, sizeof buffer);
    ::close(fd);
  }
  std::printf("opened %lld files, read %lld bytes of models, %lld not opened\n", opened, bytes,
              failed);
  return failed == 0 ? 0 : 1;
}
