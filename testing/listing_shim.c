// A preloaded library that changes what the file system gives, as some file
// systems would, for the tests that run the tool on them. LISTING_SHIM says
// how: "untyped" leaves every folder entry's type unknown (as some file
// systems list them), "failing" makes every listing fail at once with an
// I/O error, "failing-models" does the same to every read of a file whose
// name ends in ".vxm", "failing-textures" to one whose name ends in ".mip"
// (which a check never reads, and a pack does), and "no-tmpfile" makes every
// file without a name (O_TMPFILE) unsupported, as on file systems that make
// none (NFS, SMB, FUSE). "slow-look-ups" makes every test of a path
// (access, stat and their kin) wait a millisecond, as on a network share,
// and writes to the file LISTING_SHIM_REPORT names, as the process ends,
// the most tests that waited at once.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int mode(const char* name) {
  const char* wanted = getenv("LISTING_SHIM");
  return wanted != NULL && strcmp(wanted, name) == 0;
}

struct dirent* readdir(DIR* folder) {
  static struct dirent* (*next)(DIR*);
  if (next == NULL) next = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir");
  if (mode("failing")) {
    errno = EIO;
    return NULL;
  }
  struct dirent* entry = next(folder);
  if (entry != NULL && mode("untyped")) entry->d_type = DT_UNKNOWN;
  return entry;
}

struct dirent64* readdir64(DIR* folder) {
  static struct dirent64* (*next)(DIR*);
  if (next == NULL) next = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
  if (mode("failing")) {
    errno = EIO;
    return NULL;
  }
  struct dirent64* entry = next(folder);
  if (entry != NULL && mode("untyped")) entry->d_type = DT_UNKNOWN;
  return entry;
}

// Whether `fd` is open on a file whose name ends in `suffix` (4 bytes).
static int endsIn(int fd, const char* suffix) {
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 4) return 0;
  path[length] = '\0';
  return strcmp(path + length - 4, suffix) == 0;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ssize_t (*next)(int, void*, size_t);
  if (next == NULL) next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if ((mode("failing-models") && endsIn(fd, ".vxm")) ||
      (mode("failing-textures") && endsIn(fd, ".mip"))) {
    errno = EIO;
    return -1;
  }
  return next(fd, buffer, size);
}

// The mode a new file is made with, when `flags` make one.
static mode_t modeOf(int flags, va_list more) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, mode_t) : 0;
}

static int noTmpfile(int flags) {
  if (!mode("no-tmpfile") || (flags & O_TMPFILE) != O_TMPFILE) return 0;
  errno = EOPNOTSUPP;
  return 1;
}

int openat(int folder, const char* path, int flags, ...) {
  static int (*next)(int, const char*, int, ...);
  if (next == NULL) next = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat");
  va_list more;
  va_start(more, flags);
  const mode_t made = modeOf(flags, more);
  va_end(more);
  if (noTmpfile(flags)) return -1;
  return next(folder, path, flags, made);
}

int openat64(int folder, const char* path, int flags, ...) {
  static int (*next)(int, const char*, int, ...);
  if (next == NULL) next = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64");
  va_list more;
  va_start(more, flags);
  const mode_t made = modeOf(flags, more);
  va_end(more);
  if (noTmpfile(flags)) return -1;
  return next(folder, path, flags, made);
}

static atomic_int inFlight;
static atomic_int mostInFlight;

// In "slow-look-ups", a test of a path waits a millisecond, counted among
// those that wait at once.
static void lookUpBegins(void) {
  if (!mode("slow-look-ups")) return;
  const int now = atomic_fetch_add(&inFlight, 1) + 1;
  int most = atomic_load(&mostInFlight);
  while (now > most && !atomic_compare_exchange_weak(&mostInFlight, &most, now)) {
  }
  const int saved = errno;
  const struct timespec wait = {0, 1000000};
  nanosleep(&wait, NULL);
  errno = saved;
}

static void lookUpEnds(void) {
  if (mode("slow-look-ups")) atomic_fetch_sub(&inFlight, 1);
}

__attribute__((destructor)) static void reportInFlight(void) {
  const char* report = getenv("LISTING_SHIM_REPORT");
  if (!mode("slow-look-ups") || report == NULL) return;
  FILE* file = fopen(report, "w");
  if (file == NULL) return;
  fprintf(file, "%d\n", atomic_load(&mostInFlight));
  fclose(file);
}

// The tests of a path, each passed on to the real one after its wait.
#define SLOW_LOOK_UP(result, name, parameters, arguments)                   \
  result name parameters {                                                  \
    static result(*next) parameters;                                        \
    if (next == NULL) next = (result(*) parameters)dlsym(RTLD_NEXT, #name); \
    lookUpBegins();                                                         \
    const result answer = next arguments;                                   \
    lookUpEnds();                                                           \
    return answer;                                                          \
  }

SLOW_LOOK_UP(int, access, (const char* path, int how), (path, how))
SLOW_LOOK_UP(int, faccessat, (int folder, const char* path, int how, int flags),
             (folder, path, how, flags))
SLOW_LOOK_UP(int, stat, (const char* path, struct stat* info), (path, info))
SLOW_LOOK_UP(int, lstat, (const char* path, struct stat* info), (path, info))
SLOW_LOOK_UP(int, fstatat, (int folder, const char* path, struct stat* info, int flags),
             (folder, path, info, flags))
SLOW_LOOK_UP(int, stat64, (const char* path, struct stat64* info), (path, info))
SLOW_LOOK_UP(int, lstat64, (const char* path, struct stat64* info), (path, info))
SLOW_LOOK_UP(int, fstatat64, (int folder, const char* path, struct stat64* info, int flags),
             (folder, path, info, flags))
SLOW_LOOK_UP(int, statx,
             (int folder, const char* path, int flags, unsigned int mask, struct statx* info),
             (folder, path, flags, mask, info))
