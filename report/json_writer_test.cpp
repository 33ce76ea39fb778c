#include "report/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace depcheck {

namespace {

using Json = nlohmann::ordered_json;

// The text the JSON report has always had: nlohmann's pretty print with
// invalid UTF-8 replaced.
std::string nlohmannText(const Json& document) {
  return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

bool nlohmannAcceptsUtf8(const std::string& text) {
  try {
    Json(text).dump();
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

// Drives the writer through `value`, as a report renderer would. With
// `flushEachCall`, the buffer is emptied after every call, as a caller that
// writes it to a file does; what was flushed goes to `flushed`.
class Streamer {
 public:
  explicit Streamer(bool flushEachCall) : flushEachCall_(flushEachCall) {}

  std::string text(const Json& value) {
    write(value);
    flushed_ += buffer_;
    buffer_.clear();
    return flushed_;
  }

 private:
  void write(const Json& value) {
    switch (value.type()) {
      case Json::value_t::object:
        writer_.beginObject();
        flush();
        for (const auto& member : value.items()) {
          writer_.key(member.key());
          flush();
          write(member.value());
        }
        writer_.endObject();
        break;
      case Json::value_t::array:
        writer_.beginArray();
        flush();
        for (const Json& element : value) write(element);
        writer_.endArray();
        break;
      case Json::value_t::string:
        writer_.string(value.get_ref<const std::string&>());
        break;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
        writer_.number(value.get<int64_t>());
        break;
      case Json::value_t::boolean:
        writer_.boolean(value.get<bool>());
        break;
      case Json::value_t::null:
        writer_.null();
        break;
      default:
        ADD_FAILURE() << "the writer has no call for this value: " << value.type_name();
    }
    flush();
  }

  void flush() {
    if (!flushEachCall_) return;
    flushed_ += buffer_;
    buffer_.clear();
  }

  bool flushEachCall_;
  std::string buffer_;
  std::string flushed_;
  JsonWriter writer_{buffer_};
};

std::string written(const Json& value, bool flushEachCall = false) {
  return Streamer(flushEachCall).text(value);
}

Json nested(int levels) {
  Json value = Json::array();
  for (int level = 0; level < levels; ++level) {
    value = Json::array({value, Json::object({{"level", level}})});
  }
  return value;
}

TEST(JsonWriterTest, DocumentsAsNlohmannPrintsThem) {
  struct Case {
    const char* name;
    Json document;
  };
  const char kEveryEscape[] = "\"\\\b\f\n\r\t\x01\x1f\x7f/ \0end";
  const std::string everyEscape(kEveryEscape, sizeof kEveryEscape - 1);
  const Case cases[] = {
      {"empty object", Json::object()},
      {"empty array", Json::array()},
      {"string", Json("abc")},
      {"empty string", Json("")},
      {"zero", Json(int64_t{0})},
      {"negative", Json(int64_t{-42})},
      {"smallest", Json(std::numeric_limits<int64_t>::min())},
      {"largest", Json(std::numeric_limits<int64_t>::max())},
      {"true", Json(true)},
      {"false", Json(false)},
      {"null", Json(nullptr)},
      {"one member", Json::object({{"a", 1}})},
      {"one element", Json::array({1})},
      {"every kind of value", Json::object({{"s", "x"},
                                            {"n", -7},
                                            {"z", 0},
                                            {"t", true},
                                            {"f", false},
                                            {"null", nullptr},
                                            {"o", Json::object()},
                                            {"a", Json::array()}})},
      {"empty containers in an array",
       Json::array({Json::object(), Json::array(), Json::object(), Json::array({Json::array()})})},
      {"objects in arrays in objects",
       Json::object({{"files", Json::array({Json::object({{"name", "a.mip"}, {"depth", 1}}),
                                            Json::object({{"name", "b.vxm"}, {"kids", {1, 2}}})})},
                     {"missing", 2}})},
      {"escapes in keys and values", Json::object({{everyEscape, everyEscape}})},
      {"empty key", Json::object({{"", ""}})},
      {"non-ASCII and DEL pass through", Json::array({"caf\xC3\xA9", "\xF0\x9F\x99\x82", "\x7f"})},
      {"invalid UTF-8 in keys and values",
       Json::object({{"caf\xE9", "\xFF\xC3"}, {"\xED\xA0\x80", "\xF4\x90\x80\x80"}})},
      {"deeper than nlohmann's first indent buffer", nested(300)},
      {"keys of the short way's length and longer",
       Json::object({{std::string(64, 'k'), 1}, {std::string(65, 'k'), 2}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(written(c.document), nlohmannText(c.document)) << c.name;
    EXPECT_EQ(written(c.document, true), nlohmannText(c.document)) << c.name << ", flushed";
  }
}

TEST(JsonWriterTest, ReportShapedDocument) {
  // The calls a report renderer makes, written out, and the document the
  // report used to build for the same file.
  std::string out;
  JsonWriter writer(out);
  writer.beginObject();
  writer.key("input");
  writer.string("caf\xE9.vxm");
  writer.key("inputHex");
  writer.hexString("caf\xE9.vxm");
  writer.key("files");
  writer.beginArray();
  writer.beginObject();
  writer.key("name");
  writer.string("hull.mip");
  writer.key("exists");
  writer.boolean(false);
  writer.key("namedBy");
  writer.null();
  writer.key("depth");
  writer.number(3);
  writer.endObject();
  writer.endArray();
  writer.key("missing");
  writer.number(1);
  writer.endObject();
  const Json document = {
      {"input", "caf\xE9.vxm"},
      {"inputHex", "636166e92e76786d"},
      {"files",
       Json::array(
           {{{"name", "hull.mip"}, {"exists", false}, {"namedBy", nullptr}, {"depth", 3}}})},
      {"missing", 1}};
  EXPECT_EQ(out, nlohmannText(document));
}

TEST(JsonWriterTest, AppendsToWhatTheBufferHolds) {
  std::string out = "kept";
  JsonWriter writer(out);
  writer.beginArray();
  writer.number(1);
  writer.endArray();
  EXPECT_EQ(out, "kept[\n  1\n]");
}

TEST(JsonWriterTest, HexBytes) {
  EXPECT_EQ(hexBytes(""), "");
  EXPECT_EQ(hexBytes("caf\xE9.mip"), "636166e92e6d6970");
  EXPECT_EQ(hexBytes(std::string("\x00\x0f\x10\xff", 4)), "000f10ff");
  std::string out = "x";
  appendHexBytes(out, "AZ");
  EXPECT_EQ(out, "x415a");
}

std::string hexOf(const std::string& bytes) { return bytes.empty() ? "(empty)" : hexBytes(bytes); }

// Compares the writer with nlohmann on one byte string, as a string value,
// as an object key and in the verdict on its validity; returns what differs,
// in hex, since the differences are bytes that a terminal does not show.
std::string differenceFromNlohmann(const std::string& bytes) {
  std::string difference;
  const Json asString(bytes);
  const std::string stringText = written(asString);
  if (stringText != nlohmannText(asString)) {
    difference +=
        " as a string, " + hexOf(stringText) + " instead of " + hexOf(nlohmannText(asString));
  }
  const Json asKey = Json::object({{bytes, 0}});
  const std::string keyText = written(asKey);
  if (keyText != nlohmannText(asKey)) {
    difference += " as a key, " + hexOf(keyText) + " instead of " + hexOf(nlohmannText(asKey));
  }
  if (isValidUtf8(bytes) != nlohmannAcceptsUtf8(bytes)) {
    difference += isValidUtf8(bytes) ? " taken as valid UTF-8" : " taken as invalid UTF-8";
  }
  if (difference.empty()) return difference;
  return "input " + hexOf(bytes) + ":" + difference;
}

// Checks every input and fails with the first few that differ.
void expectSameAsNlohmann(const std::vector<std::string>& inputs) {
  size_t failures = 0;
  std::string shown;
  for (const std::string& input : inputs) {
    const std::string difference = differenceFromNlohmann(input);
    if (difference.empty()) continue;
    if (++failures <= 10) shown += difference + "\n";
  }
  EXPECT_EQ(failures, 0u) << "of " << inputs.size() << " inputs; the first:\n" << shown;
}

TEST(JsonWriterTest, EveryStringOfOneOrTwoBytes) {
  std::vector<std::string> inputs;
  for (int first = 0; first < 256; ++first) {
    inputs.push_back(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      inputs.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  expectSameAsNlohmann(inputs);
}

// The bytes where UTF-8's rules change, and a few plain ones.
const unsigned char kBoundaryBytes[] = {0x00, 0x0a, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x8f, 0x90,
                                        0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1,
                                        0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5,
                                        0xf7, 0xf8, 0xfb, 0xfc, 0xfe, 0xff};

TEST(JsonWriterTest, EveryStringOfThreeOrFourBoundaryBytes) {
  std::vector<std::string> inputs;
  for (const unsigned char a : kBoundaryBytes) {
    for (const unsigned char b : kBoundaryBytes) {
      for (const unsigned char c : kBoundaryBytes) {
        const std::string three = {static_cast<char>(a), static_cast<char>(b),
                                   static_cast<char>(c)};
        inputs.push_back(three);
        // Four-byte strings that start a four-byte sequence.
        if (a >= 0xf0 && a <= 0xf4) {
          for (const unsigned char d : kBoundaryBytes)
            inputs.push_back(three + static_cast<char>(d));
        }
      }
    }
  }
  expectSameAsNlohmann(inputs);
}

// `codePoint` in the UTF-8 pattern of `length` bytes (1 to 6), whether or
// not that is its shortest form or a code point at all: overlong forms,
// surrogates and code points above U+10FFFF come out too.
std::string encode(uint32_t codePoint, int length) {
  if (length == 1) return std::string(1, static_cast<char>(codePoint & 0x7f));
  static const unsigned char kLeadMarks[] = {0, 0, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc};
  std::string bytes(static_cast<size_t>(length), '\0');
  for (int k = length - 1; k > 0; --k) {
    bytes[static_cast<size_t>(k)] = static_cast<char>(0x80 | (codePoint & 0x3f));
    codePoint >>= 6;
  }
  bytes[0] = static_cast<char>(kLeadMarks[length] | (codePoint & (0x7fu >> length)));
  return bytes;
}

// A piece of a random test string: mostly the kinds of bytes where an
// escaping or a UTF-8 decoder goes wrong.
std::string randomPiece(std::mt19937& random) {
  auto below = [&random](uint32_t bound) {
    return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random);
  };
  auto between = [&random](uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random);
  };
  switch (below(10)) {
    case 0:
      return std::string(1, static_cast<char>(below(256)));
    case 1:
      return std::string(1, static_cast<char>(below(0x80)));
    case 2:
      return std::string(1, static_cast<char>(between(0x80, 0xbf)));  // a lone continuation
    case 3: {
      // A valid sequence, near the edges of its length's range half the time.
      static const uint32_t kRanges[][2] = {
          {0x80, 0x7ff}, {0x800, 0xd7ff}, {0xe000, 0xffff}, {0x10000, 0x10ffff}};
      const auto& range = kRanges[below(4)];
      uint32_t codePoint = between(range[0], range[1]);
      if (below(2) == 0) codePoint = below(2) == 0 ? range[0] + below(3) : range[1] - below(3);
      const int length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
      return encode(codePoint, length);
    }
    case 4: {
      // A valid sequence cut short.
      const int length = static_cast<int>(between(2, 4));
      const uint32_t codePoint = length == 2   ? between(0x80, 0x7ff)
                                 : length == 3 ? between(0x800, 0xffff)
                                               : between(0x10000, 0x10ffff);
      return encode(codePoint, length).substr(0, between(1, static_cast<uint32_t>(length - 1)));
    }
    case 5: {
      // An overlong form.
      const int length = static_cast<int>(between(2, 4));
      const uint32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      return encode(below(shortest), length);
    }
    case 6:
      return encode(between(0xd800, 0xdfff), 3);  // a surrogate
    case 7: {
      // Above U+10FFFF, in four, five or six bytes.
      const int length = static_cast<int>(between(4, 6));
      const uint32_t top = length == 4 ? 0x1fffff : length == 5 ? 0x3ffffff : 0x7fffffff;
      return encode(between(0x110000, top), length);
    }
    case 8:
      return std::string(1, "\"\\\b\f\n\r\t\x7f"[below(8)]);
    default:
      return std::string(1, static_cast<char>(between(0xf5, 0xff)));
  }
}

TEST(JsonWriterTest, RandomByteStrings) {
  std::mt19937 random(20261221);
  std::vector<std::string> inputs;
  for (int n = 0; n < 20000; ++n) {
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(1, 12)(random);
    for (int piece = 0; piece < pieces; ++piece) input += randomPiece(random);
    inputs.push_back(input);
  }
  expectSameAsNlohmann(inputs);
}

// Replacing the bad sequences first changes nothing in what the writer
// writes, and leaves valid UTF-8.
TEST(JsonWriterTest, ReplaceInvalidUtf8AsTheWriterDoes) {
  std::mt19937 random(20261222);
  for (int n = 0; n < 20000; ++n) {
    std::string input;
    const int pieces = std::uniform_int_distribution<int>(1, 12)(random);
    for (int piece = 0; piece < pieces; ++piece) input += randomPiece(random);
    const std::string replaced = replaceInvalidUtf8(input);
    std::string direct;
    std::string afterReplacing;
    appendJsonEscaped(direct, input);
    appendJsonEscaped(afterReplacing, replaced);
    ASSERT_EQ(afterReplacing, direct) << hexOf(input);
    ASSERT_TRUE(isValidUtf8(replaced)) << hexOf(input);
    if (isValidUtf8(input)) {
      ASSERT_EQ(replaced, input) << hexOf(input);
    }
  }
  EXPECT_EQ(replaceInvalidUtf8("caf\xE9.mip"), "caf\xEF\xBF\xBD.mip");
}

TEST(JsonWriterTest, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {std::string("a\0b", 3), true},
      {"caf\xC3\xA9", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"caf\xE9", false},           // Latin-1
      {"\xC0\x80", false},          // overlong NUL
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},          // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << hexOf(c.text);
}

// An object written in one step is the text of the same object written
// member by member: as the document itself, as an element (first or not),
// as a member's value, deep enough that its lines outgrow the indentation
// kept at hand, with '"' and '\\' in its texts, and with no member.
TEST(JsonWriterTest, FlatObjectIsTheObjectWrittenMemberByMember) {
  const JsonWriter::Member members[] = {
      {"name", "tex\\a \"b\".mip", true},
      {"exists", "true", false},
      {"namedBy", "null", false},
      {"depth", "12", false},
      {"reason", "", true},
  };
  const auto byMember = [&](JsonWriter& json, size_t count) {
    json.beginObject();
    for (size_t i = 0; i < count; ++i) {
      json.key(members[i].key);
      if (members[i].quoted) {
        json.string(members[i].text);
      } else if (members[i].text == "null") {
        json.null();
      } else if (members[i].text == "true") {
        json.boolean(true);
      } else {
        json.number(std::stoll(std::string(members[i].text)));
      }
    }
    json.endObject();
  };
  for (const size_t count : {size_t{0}, size_t{1}, size_t{5}}) {
    for (const int depth : {0, 1, 3, 40}) {
      for (const int before : {0, 1, 2}) {
        if (depth == 0 && before > 0) continue;
        std::string expected;
        std::string got;
        for (std::string* out : {&expected, &got}) {
          JsonWriter json(*out);
          for (int level = 0; level < depth; ++level) json.beginArray();
          for (int i = 0; i < before; ++i) json.number(i);
          if (out == &expected) {
            byMember(json, count);
          } else {
            json.flatObject(members, count);
          }
          json.beginObject();
          json.key("after");
          if (out == &expected) {
            byMember(json, count);
          } else {
            json.flatObject(members, count);
          }
          json.endObject();
          for (int level = 0; level < depth; ++level) json.endArray();
        }
        EXPECT_EQ(got, expected) << count << " members, depth " << depth << ", " << before
                                 << " before";
      }
    }
  }
  EXPECT_TRUE(JsonWriter::isAscii("tex\\a \"b\".mip\x7f"));
  EXPECT_FALSE(JsonWriter::isAscii("caf\xc3\xa9"));
  EXPECT_FALSE(JsonWriter::isAscii("a\tb"));
}

}  // namespace

}  // namespace depcheck
