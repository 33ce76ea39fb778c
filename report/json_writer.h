#ifndef DEPCHECK_REPORT_JSON_WRITER_H_
#define DEPCHECK_REPORT_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii.h"

namespace depcheck {

// Writes one JSON document as text, piece by piece, onto the end of a buffer
// that the caller owns and may empty (flush to a file) between any two calls,
// so a report of any size costs the memory of one element.
//
// The text is pretty-printed the way nlohmann's dump(2, ' ', false, replace)
// prints it, byte for byte: two blanks per level, each array element and
// object member on a line of its own, `"key": value`, empty containers as
// `[]` and `{}`, and no newline after the last closing bracket. Texts are
// bytes: valid UTF-8 passes through unchanged (DEL included), `"`, `\` and
// control bytes are escaped, and invalid UTF-8 becomes U+FFFD: one for each
// byte that cannot start a sequence, and one for a sequence's start and the
// continuation bytes that fit it when a byte that does not fit (read again
// on its own) or the end of the text cuts it short.
//
// Calls must form one document: inside an object, every value follows its
// key(); inside an array, values follow each other.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}
  // A writer of elements of the array (or members of the object) that
  // `outer` has open, into `out`, which is to follow what `outer` wrote and
  // the elements written apart before it: `first` when none come before.
  // `outer` is told of them with elementsWrittenApart().
  JsonWriter(std::string& out, const JsonWriter& outer, bool first)
      : out_(out), depth_(outer.depth_), empty_(first) {}
  // Elements of the open container were written apart, by writers made as
  // above.
  void elementsWrittenApart() { empty_ = false; }

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();

  // The name of the next object member.
  void key(std::string_view text);

  void string(std::string_view text);
  // A string of the text's bytes as lower-case hex, two digits a byte.
  void hexString(std::string_view text);
  void number(int64_t value);
  void boolean(bool value);
  void null();

  // A member of an object that flatObject() writes whole: a string's text
  // (`quoted`), or the text of another value as it stands ("12", "true").
  struct Member {
    std::string_view key;
    std::string_view text;
    bool quoted;
  };
  // Whether `text` is printable ASCII (DEL included), which a string holds
  // as it is but for a '\\' before each '"' and '\\'.
  static bool isAscii(std::string_view text);
  // An object of `count` members, as beginObject(), then key() and a value
  // for each, then endObject() write it, in one step: every key and string
  // must be printable ASCII (isAscii).
  void flatObject(const Member* members, size_t count);

 private:
  // Starts a value: after a key nothing, otherwise the separator and the
  // indentation of a new array element (nothing for the document itself).
  void beginValue();
  // Starts a new element of the current container on its own line.
  void newElement();
  void open(char bracket);
  void close(char bracket);

  std::string& out_;
  int depth_ = 0;
  bool empty_ = true;      // the innermost open container has no element yet
  bool afterKey_ = false;  // a key was written, its value is due
};

// Appends `text` as the inside of a JSON string (without the quotes).
void appendJsonEscaped(std::string& out, std::string_view text);

// Looks at the multi-byte sequence that starts at text[i] (a byte of 0x80 or
// more). Returns n > 0 when its n bytes are well-formed UTF-8; otherwise -n,
// where n is the number of bytes that one U+FFFD stands for: a byte that
// cannot start a sequence stands alone; a start byte and the continuation
// bytes that fit it go together, and the first byte that does not fit (or
// the end of the text) ends them and is read again as a start of its own.
int utf8SequenceAt(std::string_view text, size_t i);

// True when `text` is well-formed UTF-8: shortest forms only, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view text);

// `text` with U+FFFD in place of each bad sequence, as string() writes it.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace depcheck

#endif  // DEPCHECK_REPORT_JSON_WRITER_H_
