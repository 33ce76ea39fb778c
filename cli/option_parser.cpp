#include "cli/option_parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/suggestion.h"

namespace depcheck {

namespace {

// Thrown from inside CLI11's parse: a usage error, or a stopping option. Both
// end the parse at once, so that nothing after them is looked at.
struct Refusal {
  std::string message;
};
struct Stop {};

// CLI11 reads "--name=" as a bare "--name": a flag would be taken without a
// word, and an option would take the next argument as its value. So an
// option's "--name=" goes in with this byte after the '=', which CLI11 hands
// back as the value (or refuses, for a flag). Nothing else is marked, so
// "--name==" gives the value "=".
const char kEmptyMark = '\x1f';

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// CLI11's names: "-o,--output" from the two spellings, either of which may
// be null.
std::string cliName(const char* shortName, const char* longName) {
  std::string name = shortName != nullptr ? shortName : "";
  if (longName != nullptr) name += (name.empty() ? "" : ",") + std::string(longName);
  return name;
}

// The option that a CLI11 ArgumentMismatch is about is in the argument it
// was reading: "--name=VALUE" for a flag given a value, else an option at
// the end of the arguments, long or the last of a group of short ones.
std::string mismatchMessage(const std::string& argument) {
  if (argument.compare(0, 2, "--") == 0) {
    const size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      return "option " + quoted(argument.substr(0, equals)) + " takes no value";
    }
    return "option " + quoted(argument) + " needs a value";
  }
  return "option " + quoted(std::string("-") + argument.back()) + " needs a value";
}

}  // namespace

OptionParser::OptionParser() : app_(std::make_unique<CLI::App>()) {
  app_->set_help_flag();                     // the tool has its own --help, with its own text
  app_->allow_extras();                      // only "--" is left over: see readable()
  app_->allow_windows_style_options(false);  // "/art/ship.vxm" is a path, on Windows too
}

OptionParser::~OptionParser() = default;

void OptionParser::declare(const char* shortName, const char* longName, bool takesValue) {
  for (const char* name : {shortName, longName}) {
    if (name != nullptr) takesValue_[name] = takesValue;
  }
}

void OptionParser::addFlag(const char* shortName, const char* longName, bool& target) {
  declare(shortName, longName, false);
  app_->add_flag_callback(cliName(shortName, longName), [&target] { target = true; })
      ->trigger_on_parse()
      ->disable_flag_override();
}

void OptionParser::addFlagAction(const char* shortName, const char* longName,
                                 std::function<void()> action) {
  declare(shortName, longName, false);
  app_->add_flag_callback(cliName(shortName, longName), std::move(action))
      ->trigger_on_parse()
      ->disable_flag_override();
}

void OptionParser::addStop(const char* shortName, const char* longName, bool& target) {
  declare(shortName, longName, false);
  app_->add_flag_callback(cliName(shortName, longName),
                          [&target] {
                            target = true;
                            throw Stop{};
                          })
      ->trigger_on_parse()
      ->disable_flag_override();
}

void OptionParser::addValue(const char* shortName, const char* longName,
                            const ValueHandler& handler) {
  declare(shortName, longName, true);
  // One CLI11 option for each spelling, so that the handler can name the one
  // that was typed.
  for (const char* name : {shortName, longName}) {
    if (name == nullptr) continue;
    const std::string spelling = name;
    app_->add_option(spelling,
                     [spelling, handler](const CLI::results_t& results) {
                       const std::string& value = results.front();
                       const bool emptyJoined = value.size() == 1 && value[0] == kEmptyMark;
                       const std::string message = emptyJoined
                                                       ? handler(std::string(), spelling + "=")
                                                       : handler(value, spelling);
                       if (!message.empty()) throw Refusal{message};
                       return true;
                     })
        ->trigger_on_parse();
  }
}

void OptionParser::addPath(const char* shortName, const char* longName, std::string& target) {
  addValue(shortName, longName, [&target](const std::string& value, const std::string& spelling) {
    if (value.empty()) return "option " + quoted(spelling) + " needs a file name";
    target = value;
    return std::string();
  });
}

void OptionParser::addList(const char* shortName, const char* longName,
                           std::vector<std::string>& target) {
  addValue(shortName, longName, [&target](const std::string& value, const std::string&) {
    target.push_back(value);
    return std::string();
  });
}

void OptionParser::addInteger(const char* shortName, const char* longName, int& target, int minimum,
                              int maximum) {
  addValue(shortName, longName,
           [&target, minimum, maximum](const std::string& value, const std::string& spelling) {
             // strtol alone would take leading blanks, and stop quietly at junk.
             const bool startsWell =
                 !value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) != 0 ||
                                    value[0] == '-' || value[0] == '+');
             char* end = nullptr;
             errno = 0;
             const long number = std::strtol(value.c_str(), &end, 10);
             const bool whole = startsWell && *end == '\0' && errno == 0;
             if (!whole || number < minimum || number > maximum) {
               return "option " + quoted(spelling) + " needs a whole number from " +
                      std::to_string(minimum) + " to " + std::to_string(maximum) + ", not " +
                      quoted(value);
             }
             target = static_cast<int>(number);
             return std::string();
           });
}

std::vector<std::string> OptionParser::readable(const std::vector<std::string>& arguments,
                                                std::string& unknown) const {
  std::vector<std::string> taken;
  bool valueNext = false;
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (valueNext || argument.size() < 2 || argument[0] != '-') {  // a value, a positional, "-"
      valueNext = false;
      taken.push_back(argument);
      continue;
    }
    if (argument == "--") {  // every argument from here on is positional
      taken.insert(taken.end(), arguments.begin() + static_cast<std::ptrdiff_t>(index),
                   arguments.end());
      break;
    }
    if (argument[1] == '-') {
      const size_t equals = argument.find('=');
      const auto option = takesValue_.find(argument.substr(0, equals));
      if (option == takesValue_.end()) {
        unknown = argument;
        break;
      }
      valueNext = option->second && equals == std::string::npos;
      taken.push_back(equals + 1 == argument.size() ? argument + kEmptyMark : argument);
      continue;
    }
    // Short options, one a character, up to one that takes a value: the
    // rest of the argument is its value, or else the next argument is.
    for (size_t at = 1; at < argument.size(); ++at) {
      const auto option = takesValue_.find(std::string("-") + argument[at]);
      if (option == takesValue_.end()) {
        // "-qx" is about '-x'; a character that no option is named by
        // ("-q-", "-5.5") leaves the argument to be named whole.
        const bool letter = std::isalnum(static_cast<unsigned char>(argument[at])) != 0;
        unknown = letter ? "-" + argument.substr(at) : argument;
        return taken;
      }
      if (option->second) {
        valueNext = at + 1 == argument.size();
        break;
      }
    }
    taken.push_back(argument);
  }
  return taken;
}

std::string OptionParser::parse(const std::vector<std::string>& arguments,
                                std::vector<std::string>& positionals) {
  std::string unknown;
  const std::vector<std::string> taken = readable(arguments, unknown);

  // Positionals are taken one by one wherever they stand; CLI11 hands them
  // over at the end. Every one is wanted (no limit, no "[a,b]" lists).
  const int unlimited = CLI::detail::expected_max_vector_size;
  app_->add_option("positional",
                   [&positionals](const CLI::results_t& results) {
                     positionals.insert(positionals.end(), results.begin(), results.end());
                     return true;
                   })
      ->expected(unlimited, unlimited)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  // CLI11 takes the arguments last first and pops them as it reads, so what
  // is left tells which argument it was reading when it stopped.
  std::vector<std::string> reversed(taken.rbegin(), taken.rend());
  try {
    app_->parse(reversed);
  } catch (const Refusal& refusal) {
    return refusal.message;
  } catch (const Stop&) {
    return std::string();
  } catch (const CLI::ArgumentMismatch&) {
    // A value missing at the end, or a value given to a flag.
    const size_t left = std::min(reversed.size(), taken.size() - 1);
    return mismatchMessage(arguments[taken.size() - 1 - left]);
  } catch (const CLI::Error&) {
    // Nothing declared here makes CLI11 refuse anything else.
    return "the command line cannot be read";
  }
  // The arguments before an unknown option were all read without an error.
  if (!unknown.empty()) return "unknown option '" + unknown + "'" + suggestionFor(unknown);
  return std::string();
}

std::string OptionParser::suggestionFor(const std::string& unknown) const {
  // Long options only: one letter is too little to guess from. "-fail-on-missing"
  // is a long option with one dash too few; a letter in a group of short
  // ones ("-x" of "-vx") is named alone, and is not.
  std::vector<std::string> longNames;
  for (const auto& option : takesValue_) {
    if (option.first.compare(0, 2, "--") == 0) longNames.push_back(option.first);
  }
  return didYouMean(unknown.substr(0, unknown.find('=')), longNames);
}

}  // namespace depcheck
