// The I/O floor of a depcheck run: the work no implementation can avoid.
//   depcheck_io_floor [-j THREADS] MANIFEST
// Opens every file the manifest lists (written by depcheck_make_bench_tree;
// paths relative to the current directory, exactly as stored on disk), reads
// each model whole through a 64 KiB buffer, and closes it. Other files are
// opened and closed unread. With -j, THREADS threads (default 1) share the
// work, taking the manifest 64 KiB of lines at a time. Exits 1 when a listed
// file cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// Reads `fd` to its end through `buffer`; returns the bytes read.
long long drain(int fd, char* buffer, size_t size) {
  long long total = 0;
  for (ssize_t got; (got = ::read(fd, buffer, size)) > 0;) total += got;
  return total;
}

struct Totals {
  std::atomic<long long> opened{0}, failed{0}, bytes{0};
};

// Opens the files of the lines that start in the chunks taken from `next`;
// a chunk is kBufferBytes of the manifest.
void openLines(const std::string& manifest, std::atomic<size_t>& next, Totals& totals) {
  std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  long long opened = 0;
  long long failed = 0;
  long long bytes = 0;
  std::string path;
  for (;;) {
    const size_t chunk = next.fetch_add(1);
    size_t start = chunk * kBufferBytes;
    if (start >= manifest.size()) break;
    const size_t stop = start + kBufferBytes;
    // A line belongs to the chunk it starts in.
    if (start > 0) {
      start = manifest.find('\n', start - 1);
      if (start == std::string::npos) break;
      ++start;
    }
    while (start < stop && start + 2 < manifest.size()) {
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
      if (isModel) bytes += drain(fd, buffer.get(), kBufferBytes);
      ::close(fd);
    }
  }
  totals.opened += opened;
  totals.failed += failed;
  totals.bytes += bytes;
}

int usage() {
  std::fputs("usage: depcheck_io_floor [-j THREADS] MANIFEST\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 1;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-j") == 0) {
    char* end = nullptr;
    threads = static_cast<int>(std::strtol(argv[i + 1], &end, 10));
    if (*end != '\0' || threads < 1 || threads > 1024) return usage();
    i += 2;
  }
  if (i + 1 != argc) return usage();
  std::string manifest;
  const int list = ::open(argv[i], O_RDONLY | O_CLOEXEC);
  if (list < 0) {
    std::perror(argv[i]);
    return 2;
  }
  {
    std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
    for (ssize_t got; (got = ::read(list, buffer.get(), kBufferBytes)) > 0;) {
      manifest.append(buffer.get(), static_cast<size_t>(got));
    }
  }
  ::close(list);

  Totals totals;
  std::atomic<size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    pool.emplace_back(openLines, std::cref(manifest), std::ref(next), std::ref(totals));
  }
  openLines(manifest, next, totals);
  for (std::thread& thread : pool) thread.join();
  std::printf("opened %lld files, read %lld bytes of models, %lld not opened\n",
              totals.opened.load(), totals.bytes.load(), totals.failed.load());
  return totals.failed == 0 ? 0 : 1;
}
