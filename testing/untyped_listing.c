// A preloaded library that makes every folder listing leave the type of its
// entries unknown, as some file systems do: the tests run the tool on such a
// listing to see that it tells links apart without the listing's help.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stddef.h>

struct dirent* readdir(DIR* folder) {
  static struct dirent* (*next)(DIR*);
  if (next == NULL) next = (struct dirent * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir");
  struct dirent* entry = next(folder);
  if (entry != NULL) entry->d_type = DT_UNKNOWN;
  return entry;
}

struct dirent64* readdir64(DIR* folder) {
  static struct dirent64* (*next)(DIR*);
  if (next == NULL) next = (struct dirent64 * (*)(DIR*)) dlsym(RTLD_NEXT, "readdir64");
  struct dirent64* entry = next(folder);
  if (entry != NULL) entry->d_type = DT_UNKNOWN;
  return entry;
}
