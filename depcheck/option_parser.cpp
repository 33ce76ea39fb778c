#include "depcheck/option_parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Thrown from inside CLI11's parse: a usage error, or a stopping option. Both
// end the parse at once, so that nothing after them is looked at.
struct Refusal {
  std::string message;
};
struct Stop {};

// CLI11 reads "--name=" as a bare "--name" and would take the next argument
// as its value. Such an argument goes in with this byte after the '=', and
// every text that comes back out has it taken off again.
const char kEmptyMark = '\x1f';

std::string marked(const std::string& argument) {
  const bool emptyJoined =
      argument.size() > 3 && argument.compare(0, 2, "--") == 0 && argument.back() == '=';
  return emptyJoined ? argument + kEmptyMark : argument;
}

std::string unmarked(std::string text) {
  const size_t size = text.size();
  if (size > 3 && text[size - 2] == '=' && text[size - 1] == kEmptyMark) text.pop_back();
  return text;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// An unknown option comes before whatever is being taken now, so it is the
// first error of the command line. CLI11 keeps unknown arguments aside
// ("--" too) and goes on; they are checked each time an option is taken.
void refuseUnknown(const CLI::App& app) {
  for (const std::string& extra : app.remaining()) {
    if (extra != "--") throw Refusal{"unknown option " + quoted(unmarked(extra))};
  }
}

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
  app_->allow_extras();                      // unknown options are refused in order (refuseUnknown)
  app_->allow_windows_style_options(false);  // "/art/ship.vxm" is a path, on Windows too
}

OptionParser::~OptionParser() = default;

void OptionParser::addFlag(const char* shortName, const char* longName, bool& target) {
  CLI::App& app = *app_;
  app.add_flag_callback(cliName(shortName, longName),
                        [&app, &target] {
                          refuseUnknown(app);
                          target = true;
                        })
      ->trigger_on_parse()
      ->disable_flag_override();
}

void OptionParser::addStop(const char* shortName, const char* longName, bool& target) {
  CLI::App& app = *app_;
  app.add_flag_callback(cliName(shortName, longName),
                        [&app, &target] {
                          refuseUnknown(app);
                          target = true;
                          throw Stop{};
                        })
      ->trigger_on_parse()
      ->disable_flag_override();
}

void OptionParser::addValue(const char* shortName, const char* longName, ValueHandler handler) {
  // One CLI11 option for each spelling, so that the handler can name the one
  // that was typed.
  for (const char* name : {shortName, longName}) {
    if (name == nullptr) continue;
    CLI::App& app = *app_;
    const std::string spelling = name;
    app.add_option(spelling,
                   [&app, spelling, handler](const CLI::results_t& results) {
                     refuseUnknown(app);
                     const std::string& value = results.front();
                     const bool emptyJoined = value.size() == 1 && value[0] == kEmptyMark;
                     const std::string message = emptyJoined
                                                     ? handler(std::string(), spelling + "=")
                                                     : handler(unmarked(value), spelling);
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

std::string OptionParser::parse(const std::vector<std::string>& arguments,
                                std::vector<std::string>& positionals) {
  // Positionals are taken one by one wherever they stand; CLI11 hands them
  // over at the end. Every one is wanted (no limit, no "[a,b]" lists).
  const int unlimited = CLI::detail::expected_max_vector_size;
  app_->add_option("positional",
                   [&positionals](const CLI::results_t& results) {
                     for (const std::string& result : results) {
                       positionals.push_back(unmarked(result));
                     }
                     return true;
                   })
      ->expected(unlimited, unlimited)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  // CLI11 takes the arguments last first and pops them as it reads, so what
  // is left tells which argument it was reading when it stopped.
  std::vector<std::string> reversed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(marked(*it));
  try {
    app_->parse(reversed);
    refuseUnknown(*app_);
  } catch (const Refusal& refusal) {
    return refusal.message;
  } catch (const Stop&) {
    return std::string();
  } catch (const CLI::ArgumentMismatch&) {
    // A value missing at the end, or a value given to a flag.
    try {
      refuseUnknown(*app_);
    } catch (const Refusal& refusal) {
      return refusal.message;
    }
    const size_t left = std::min(reversed.size(), arguments.size() - 1);
    return mismatchMessage(arguments[arguments.size() - 1 - left]);
  } catch (const CLI::Error&) {
    // Nothing declared here makes CLI11 refuse anything else.
    return "the command line cannot be read";
  }
  return std::string();
}
