/*
 * Maps each absence reason to a fixed phrase; the literals live for the whole run, so callers
 * never free them.
 */
#include "platform/file_system.h"

namespace depcheck {

namespace platform {

const char* describeAbsence(Absence absence) {
  switch (absence) {
    case Absence::kNone:
      return "present";
    case Absence::kNotFound:
      return "not found";
    case Absence::kPermissionDenied:
      return "permission denied";
    case Absence::kNotRegularFile:
      return "not a regular file";
    case Absence::kDirectoryNotListable:
      return "directory not listable";
    case Absence::kSystemLimit:
      return "beyond a system limit";
  }
  // Reached only by a value that is no enumerator; without a `default`, compilers can warn of an
  // unhandled one.
  return "missing";
}

}  // namespace platform

}  // namespace depcheck
