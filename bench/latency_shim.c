// Makes a local disk answer like a network share: loaded with LD_PRELOAD,
// every call that looks a path up or opens a file or directory waits
// DEPCHECK_LATENCY_US microseconds (200 when unset) before the real call.
//   LD_PRELOAD=libdepcheck_latency_shim.so DEPCHECK_LATENCY_US=200 depcheck m.vxm
// Reads, writes and closes cost nothing extra: on a share the round trip
// that hurts is the one per name. The wait is a sleep, as a call blocked on
// the network would be, so threads that wait at once overlap. With
// DEPCHECK_LATENCY_US=0 every call goes straight to the real one.
//
// Calls glibc makes inside its own functions (fopen's open, opendir's
// open) do not come through here, so each call the program makes waits
// once.
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// The wait in nanoseconds; -1 until the environment has been read. Threads
// that read it at the same time all store the same value.
static _Atomic long long waitNs = -1;

static long long readWait(void) {
  long long ns = atomic_load_explicit(&waitNs, memory_order_relaxed);
  if (ns >= 0) return ns;
  const char* text = getenv("DEPCHECK_LATENCY_US");
  long long us = 200;
  if (text != NULL && *text != '\0') {
    char* end = NULL;
    us = strtoll(text, &end, 10);
    if (*end != '\0' || us < 0) us = 200;
  }
  ns = us * 1000;
  atomic_store_explicit(&waitNs, ns, memory_order_relaxed);
  return ns;
}

// Sleeps until the wait has passed, however often a signal wakes it. The
// kernel lets a sleep run late by the thread's timer slack (50 us by
// default), which would make every call a quarter slower than asked: each
// thread that waits gets a slack of 1 us first.
static void waitForShare(void) {
  const long long ns = readWait();
  if (ns == 0) return;
  static _Thread_local int slackSet = 0;
  if (!slackSet) {
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    slackSet = 1;
  }
  const int saved = errno;
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += (time_t)(ns / 1000000000);
  until.tv_nsec += (long)(ns % 1000000000);
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
  }
  errno = saved;
}

// The real function behind a name, looked up once. dlsym is thread-safe,
// and threads that look it up at the same time find the same address.
static void* realFunction(_Atomic(void*)* cache, const char* name) {
  void* function = atomic_load_explicit(cache, memory_order_acquire);
  if (function == NULL) {
    function = dlsym(RTLD_NEXT, name);
    if (function == NULL) abort();
    atomic_store_explicit(cache, function, memory_order_release);
  }
  return function;
}

// Defines NAME(PARAMS) to wait, then call the real NAME with ARGS.
#define DELAYED(result, name, params, args)                              \
  result name params {                                                   \
    static _Atomic(void*) real = NULL;                                   \
    result(*call) params = (result(*) params)realFunction(&real, #name); \
    waitForShare();                                                      \
    return call args;                                                    \
  }

// open and openat take their mode only when they create a file.
static int takesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

#define DELAYED_OPEN(name)                                          \
  int name(const char* path, int flags, ...) {                      \
    static _Atomic(void*) real = NULL;                              \
    int (*call)(const char*, int, ...) =                            \
        (int (*)(const char*, int, ...))realFunction(&real, #name); \
    mode_t mode = 0;                                                \
    if (takesMode(flags)) {                                         \
      va_list rest;                                                 \
      va_start(rest, flags);                                        \
      mode = va_arg(rest, mode_t);                                  \
      va_end(rest);                                                 \
    }                                                               \
    waitForShare();                                                 \
    return call(path, flags, mode);                                 \
  }

#define DELAYED_OPENAT(name)                                             \
  int name(int directory, const char* path, int flags, ...) {            \
    static _Atomic(void*) real = NULL;                                   \
    int (*call)(int, const char*, int, ...) =                            \
        (int (*)(int, const char*, int, ...))realFunction(&real, #name); \
    mode_t mode = 0;                                                     \
    if (takesMode(flags)) {                                              \
      va_list rest;                                                      \
      va_start(rest, flags);                                             \
      mode = va_arg(rest, mode_t);                                       \
      va_end(rest);                                                      \
    }                                                                    \
    waitForShare();                                                      \
    return call(directory, path, flags, mode);                           \
  }

DELAYED_OPEN(open)
DELAYED_OPEN(open64)
DELAYED_OPENAT(openat)
DELAYED_OPENAT(openat64)
// What open and openat become in a program built with _FORTIFY_SOURCE.
DELAYED(int, __open_2, (const char* path, int flags), (path, flags))
DELAYED(int, __open64_2, (const char* path, int flags), (path, flags))
DELAYED(int, __openat_2, (int directory, const char* path, int flags), (directory, path, flags))
DELAYED(int, __openat64_2, (int directory, const char* path, int flags), (directory, path, flags))

DELAYED(FILE*, fopen, (const char* path, const char* mode), (path, mode))
DELAYED(FILE*, fopen64, (const char* path, const char* mode), (path, mode))

DELAYED(int, access, (const char* path, int mode), (path, mode))
DELAYED(int, faccessat, (int directory, const char* path, int mode, int flags),
        (directory, path, mode, flags))

DELAYED(int, stat, (const char* path, struct stat* info), (path, info))
DELAYED(int, stat64, (const char* path, struct stat64* info), (path, info))
DELAYED(int, lstat, (const char* path, struct stat* info), (path, info))
DELAYED(int, lstat64, (const char* path, struct stat64* info), (path, info))
// fstatat is the system call newfstatat.
DELAYED(int, fstatat, (int directory, const char* path, struct stat* info, int flags),
        (directory, path, info, flags))
DELAYED(int, fstatat64, (int directory, const char* path, struct stat64* info, int flags),
        (directory, path, info, flags))
DELAYED(int, statx,
        (int directory, const char* path, int flags, unsigned int mask, struct statx* info),
        (directory, path, flags, mask, info))
// The stat functions of programs built against a glibc before 2.33.
DELAYED(int, __xstat, (int version, const char* path, struct stat* info), (version, path, info))
DELAYED(int, __xstat64, (int version, const char* path, struct stat64* info), (version, path, info))
DELAYED(int, __lxstat, (int version, const char* path, struct stat* info), (version, path, info))
DELAYED(int, __lxstat64, (int version, const char* path, struct stat64* info),
        (version, path, info))
DELAYED(int, __fxstatat,
        (int version, int directory, const char* path, struct stat* info, int flags),
        (version, directory, path, info, flags))
DELAYED(int, __fxstatat64,
        (int version, int directory, const char* path, struct stat64* info, int flags),
        (version, directory, path, info, flags))

DELAYED(DIR*, opendir, (const char* path), (path))
DELAYED(DIR*, fdopendir, (int directory), (directory))
