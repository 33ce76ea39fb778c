/*
 * Checks how command lines turn into values, positionals and usage errors, using a small set of
 * options declared on a real OptionParser. A helper builds a new parser for each command line,
 * lets it write into a result struct and returns that struct, so no state passes from one case to
 * the next. The first table holds command lines that must parse without error, the second those
 * that must give an exact message. The last test covers what a stopping option hides and what it
 * keeps.
 */
#include "cli/option_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depcheck {

namespace {

// A parser with one option of each kind, as a tool would declare them.
struct Parsed {
  std::string error;
  std::vector<std::string> positionals;
  bool quiet = false;
  bool stopped = false;
  std::string output;
  // Stays 0 when no -j is taken; 0 lies outside the accepted range of 1 to 64, so it cannot be
  // mistaken for a parsed value.
  int jobs = 0;
  std::vector<std::string> includes;
};

// The parser is created here because parse() may be called only once on it. The add calls take the
// fields of `parsed` by reference, so that struct has to exist before the options are declared and
// through the whole parse; the values are already in place when parse() returns.
Parsed parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  OptionParser parser;
  parser.addFlag("-q", "--quiet", parsed.quiet);
  parser.addStop(nullptr, "--stop", parsed.stopped);
  parser.addPath("-o", "--output", parsed.output);
  parser.addInteger("-j", "--jobs", parsed.jobs, 1, 64);
  // With a null long name the option has only its short spelling, the reverse of --stop above;
  // together they cover both one-sided declarations.
  parser.addList("-I", nullptr, parsed.includes);
  parsed.error = parser.parse(arguments, parsed.positionals);
  return parsed;
}

// Brackets keep empty arguments and blanks visible in a failure message: {"-o", ""} becomes "[-o]
// [] ".
std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "] ";
  return text;
}

TEST(OptionParserTest, Values) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> positionals;
    std::string output;
    int jobs;
    std::vector<std::string> includes;
  };
  // In {"-qj", "8", "-qj9"} the j closing the first group takes the next argument, 8, while in the
  // second group it takes the rest of its own text, 9; the later value wins, so jobs is 9.
  const Case cases[] = {
      {{"a", "-j", "4", "b"}, {"a", "b"}, "", 4, {}},
      {{"-j4", "--jobs=64", "--jobs", "1"}, {}, "", 1, {}},
      {{"-qj", "8", "-qj9"}, {}, "", 9, {}},
      {{"-I", "x", "a", "-Iy", "-I", "x"}, {"a"}, "", 0, {"x", "y", "x"}},
      {{"-o", "one", "--output=two", "-othree"}, {}, "three", 0, {}},
      {{"--output=a=b"}, {}, "a=b", 0, {}},
      // Joined by the first '=': the value is all that follows it.
      {{"--output=="}, {}, "=", 0, {}},
      {{"--output=a="}, {}, "a=", 0, {}},
      {{"--output==="}, {}, "==", 0, {}},
      // A value is taken as it stands, even when it looks like an option.
      {{"-o", "--stop", "-I", "--", "-I", "-q"}, {}, "--stop", 0, {"--", "-q"}},
      {{"-I", "--output="}, {}, "", 0, {"--output="}},
      {{"-o", "-x.txt", "-I", "---foo", "-I", "-5.5", "-I-q-", "-qI", "-v-"},
       {},
       "-x.txt",
       0,
       {"---foo", "-5.5", "-q-", "-v-"}},
      {{"-j", "+7"}, {}, "", 7, {}},
      // After "--" everything is positional, "--" too.
      {{"a", "--", "-o", "x", "--jobs=3", "--", "--stop", "--q=", "---foo", "-5.5", "-q-"},
       {"a", "-o", "x", "--jobs=3", "--", "--stop", "--q=", "---foo", "-5.5", "-q-"},
       "",
       0,
       {}},
      // Texts that are no options, and are kept whole.
      {{"-", "", "[a,b]", "/art/ship.vxm", "a b"},
       {"-", "", "[a,b]", "/art/ship.vxm", "a b"},
       "",
       0,
       {}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    const std::string row = describe(c.arguments);
    EXPECT_EQ(parsed.error, "") << row;
    EXPECT_EQ(parsed.positionals, c.positionals) << row;
    EXPECT_EQ(parsed.output, c.output) << row;
    EXPECT_EQ(parsed.jobs, c.jobs) << row;
    EXPECT_EQ(parsed.includes, c.includes) << row;
  }
}

TEST(OptionParserTest, Flags) {
  EXPECT_TRUE(parse({"a", "-q"}).quiet);
  // Meeting a flag again leaves it set rather than toggling it, whether it is repeated as a word
  // or inside one group.
  EXPECT_TRUE(parse({"--quiet", "--quiet", "a"}).quiet);
  EXPECT_TRUE(parse({"-qq"}).quiet);
  EXPECT_FALSE(parse({"a"}).quiet);
}

TEST(OptionParserTest, Errors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The part of the message between the spelling and the rejected text; its bounds must match
  // those given to addInteger in parse() above.
  const std::string range = " needs a whole number from 1 to 64, not ";
  // A group is named from its first unknown letter on: "-qx5" gives '-x5' because q is known, but
  // "-xq" stays whole. A group with a stray '-' or '=' such as "-q-" is also quoted whole. Long
  // names are not completed from a prefix, so "--jo" is an error with a suggestion. 4294967297 is
  // 2^32 + 1, which would wrap to an acceptable 1 in 32 bits, so it must be refused by its true
  // size.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"a", "-x"}, "unknown option '-x'"},
      {{"-qx"}, "unknown option '-x'"},
      {{"-xq"}, "unknown option '-xq'"},
      {{"--jo", "1"}, "unknown option '--jo' (did you mean '--jobs'?)"},
      {{"--bogus="}, "unknown option '--bogus='"},
      {{"--bogus=1"}, "unknown option '--bogus=1'"},
      // Whatever starts with '-' before "--" is an option, named as typed.
      {{"---foo", "a"}, "unknown option '---foo'"},
      {{"---output", "x"}, "unknown option '---output' (did you mean '--output'?)"},
      {{"---"}, "unknown option '---'"},
      {{"--=x"}, "unknown option '--=x'"},
      {{"--quiet-"}, "unknown option '--quiet-' (did you mean '--quiet'?)"},
      {{"-5.5"}, "unknown option '-5.5'"},
      {{"-1e3"}, "unknown option '-1e3'"},
      {{"-0x10"}, "unknown option '-0x10'"},
      {{"-.5"}, "unknown option '-.5'"},
      {{"-q-"}, "unknown option '-q-'"},
      {{"-q-", "--bogus", "a"}, "unknown option '-q-'"},
      {{"-q-x"}, "unknown option '-q-x'"},
      {{"-q=1"}, "unknown option '-q=1'"},
      {{"-qx5"}, "unknown option '-x5'"},
      {{"a", "-o"}, "option '-o' needs a value"},
      {{"--output"}, "option '--output' needs a value"},
      {{"-qo"}, "option '-o' needs a value"},
      {{"-I"}, "option '-I' needs a value"},
      {{"--output="}, "option '--output=' needs a file name"},
      {{"--output=", "a"}, "option '--output=' needs a file name"},
      {{"--output", ""}, "option '--output' needs a file name"},
      {{"-o", ""}, "option '-o' needs a file name"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"a", "--quiet="}, "option '--quiet' takes no value"},
      {{"-j", "0"}, "option '-j'" + range + "'0'"},
      {{"-j65"}, "option '-j'" + range + "'65'"},
      {{"--jobs=-1"}, "option '--jobs'" + range + "'-1'"},
      {{"--jobs", "x"}, "option '--jobs'" + range + "'x'"},
      {{"--jobs="}, "option '--jobs='" + range + "''"},
      {{"-j", " 3"}, "option '-j'" + range + "' 3'"},
      {{"-j", "3x"}, "option '-j'" + range + "'3x'"},
      {{"-j", "-"}, "option '-j'" + range + "'-'"},
      {{"-j", "4294967297"}, "option '-j'" + range + "'4294967297'"},
      {{"-j", "99999999999999999999"}, "option '-j'" + range + "'99999999999999999999'"},
      // The first error in the command line is the one reported.
      {{"--bogus", "-j", "0"}, "unknown option '--bogus'"},
      {{"-j", "0", "--bogus"}, "option '-j'" + range + "'0'"},
      {{"--bogus", "-o"}, "unknown option '--bogus'"},
      {{"--bogus", "--quiet=1"}, "unknown option '--bogus'"},
      {{"-x", "--y"}, "unknown option '-x'"},
      {{"---foo", "-j", "0"}, "unknown option '---foo'"},
      {{"-j", "0", "---foo"}, "option '-j'" + range + "'0'"},
      {{"-o", "-5", "-5"}, "unknown option '-5'"},
      {{"-5", "-o"}, "unknown option '-5'"},
      {{"-qo", "-", "-q-"}, "unknown option '-q-'"},
  };
  for (const Case& c : cases) {
    // The whole message is compared, so a change to its wording, quoting or suggestion has to be
    // made in the table too.
    EXPECT_EQ(parse(c.arguments).error, c.error) << describe(c.arguments);
  }
}

// A stopping option ends the parse: what comes after it does not count,
// what came before it does.
TEST(OptionParserTest, StopEndsTheParse) {
  // After --stop come an unknown option, a number out of range and an option lacking its value;
  // any of them would be an error if it were read, so the empty error shows that none was.
  const Parsed stopped = parse({"-q", "a", "--stop", "--bogus", "-j", "0", "b", "-o"});
  EXPECT_EQ(stopped.error, "");
  EXPECT_TRUE(stopped.stopped);
  EXPECT_TRUE(stopped.quiet);
  EXPECT_EQ(stopped.jobs, 0);
  EXPECT_EQ(parse({"--bogus", "--stop"}).error, "unknown option '--bogus'");
  // An error met first ends the parse before --stop can set its target.
  EXPECT_FALSE(parse({"--bogus", "--stop"}).stopped);
  EXPECT_EQ(parse({"-j", "0", "--stop"}).error,
            "option '-j' needs a whole number from 1 to 64, not '0'");
  // Behind "--" the text is a positional argument, so the stopping option is never met.
  EXPECT_FALSE(parse({"--", "--stop"}).stopped);
  // These malformed spellings are errors when they come first, as the next check shows for "-q-",
  // but behind --stop they must not be reported.
  EXPECT_EQ(parse({"--stop", "---foo", "-q-"}).error, "");
  EXPECT_EQ(parse({"-q-", "--stop"}).error, "unknown option '-q-'");
  EXPECT_FALSE(parse({"-q-", "--stop"}).stopped);
}

}  // namespace

}  // namespace depcheck
