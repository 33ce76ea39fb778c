// A preloaded library that changes what folder listings give, as some file
// systems would, for the tests that run the tool on them. LISTING_SHIM says
// how: "untyped" leaves every entry's type unknown (as some file systems
// list them), "failing" makes every listing fail at once with an I/O error.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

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
