#ifndef DEPCHECK_CLI_OPTION_PARSER_H_
#define DEPCHECK_CLI_OPTION_PARSER_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace depcheck {

// Options in the GNU manner, read by CLI11 but answered in this tool's own
// words: options may come before, between and after the positional
// arguments, "--" ends them, "-oVALUE", "-o VALUE", "--name VALUE" and
// "--name=VALUE" all give a value, and short flags combine ("-vo FILE").
// Before "--", an argument that starts with '-' ("-" alone aside) is an
// option declared here or the value of the option before it; any other is an
// unknown option, named as it was typed ("---foo", "-5.5", "-v-"), or by its
// own letter in a group of short flags ("-x" of "-vx"), and followed by the
// long option it probably meant, if one is close (cli/suggestion.h).
//
// Arguments are taken in order and the first thing that decides the run
// wins: a usage error, or a stopping option such as --help, ends the parse,
// and nothing after it is looked at. A repeated option is taken each time it
// is met, so for a single value the last one counts.
//
// Each option is declared by one call, with a short spelling ("-o"), a long
// one ("--output") or both; either may be null.
class OptionParser {
 public:
  // Receives a value and the option's spelling as typed ("-o", "--output",
  // or "--output=" for an empty value joined by '='); returns a usage error,
  // or an empty string when the value is taken.
  using ValueHandler =
      std::function<std::string(const std::string& value, const std::string& spelling)>;

  OptionParser();
  ~OptionParser();
  OptionParser(const OptionParser&) = delete;
  OptionParser& operator=(const OptionParser&) = delete;

  // A flag without a value; sets `target`.
  void addFlag(const char* shortName, const char* longName, bool& target);
  // A flag without a value that runs `action` each time it is met (flags
  // that undo one another, the last one given winning).
  void addFlagAction(const char* shortName, const char* longName, std::function<void()> action);
  // A flag that ends the parse when it is met (help, version).
  void addStop(const char* shortName, const char* longName, bool& target);
  // An option with one value, handed to `handler`.
  void addValue(const char* shortName, const char* longName, const ValueHandler& handler);
  // A file name, which must not be empty; the last one given counts.
  void addPath(const char* shortName, const char* longName, std::string& target);
  // A value that may be given many times; every one is kept, in order.
  void addList(const char* shortName, const char* longName, std::vector<std::string>& target);
  // A whole number from `minimum` to `maximum`; the last one given counts.
  void addInteger(const char* shortName, const char* longName, int& target, int minimum,
                  int maximum);

  // Reads `arguments` (without the program name); the positional ones go to
  // `positionals` in order. Returns the first usage error, or an empty
  // string. Called once for a parser.
  std::string parse(const std::vector<std::string>& arguments,
                    std::vector<std::string>& positionals);

 private:
  void declare(const char* shortName, const char* longName, bool takesValue);

  // The arguments as CLI11 is to read them: the first one before "--" that
  // starts with '-' and is neither an option declared here nor the value of
  // the option before it ends them, and its name for the message goes to
  // `unknown`, which stays empty when there is none. CLI11 alone would read
  // some of them as something else ("---foo" or "-5.5" as a positional, the
  // '-' of "-v-" as the start of "--").
  std::vector<std::string> readable(const std::vector<std::string>& arguments,
                                    std::string& unknown) const;

  // The message's ending that names the long option `unknown` probably
  // meant, or "".
  std::string suggestionFor(const std::string& unknown) const;

  std::unique_ptr<CLI::App> app_;
  std::map<std::string, bool> takesValue_;  // by spelling ("-o", "--output")
};

}  // namespace depcheck

#endif  // DEPCHECK_CLI_OPTION_PARSER_H_
