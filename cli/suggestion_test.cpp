#include "cli/suggestion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace depcheck {

namespace {

TEST(SuggestionTest, NamesTheClosestWordOrTheOneItBegins) {
  const std::vector<std::string> formats = {"text", "tree", "json", "html"};
  struct Case {
    std::string typed;
    std::string suggestion;
  };
  const Case cases[] = {
      {"jsno", " (did you mean 'json'?)"},   // two neighbours swapped
      {"htm", " (did you mean 'html'?)"},    // one letter short, and its beginning
      {"tex", " (did you mean 'text'?)"},    // closer to text than to tree
      {"trees", " (did you mean 'tree'?)"},  // one letter more
      {"Json", " (did you mean 'json'?)"},   // case is an edit
      {"js", " (did you mean 'json'?)"},     // the beginning of one word only
      {"texx", " (did you mean 'text'?)"},
      {"tx", ""},  // two edits from both text and tree: too little left of it
      {"t", ""},   // the beginning of two words
      {"te", " (did you mean 'text'?)"},
      {"xml", ""},  // nothing close
      {"", ""},     // nothing typed
      {"jsonjson", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(didYouMean(c.typed, formats), c.suggestion) << c.typed;
  }
  // Words equally close are all named.
  EXPECT_EQ(didYouMean("keet", {"keep", "kept", "tree"}), " (did you mean 'keep' or 'kept'?)");
}

// Every long option of the tool, as the command line reads it.
TEST(SuggestionTest, UnknownOptionsOfTheTool) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--fail-on-mising", "a.vxm"},
       "unknown option '--fail-on-mising' (did you mean '--fail-on-missing'?)"},
      {{"--fial-on-missing", "a.vxm"},
       "unknown option '--fial-on-missing' (did you mean '--fail-on-missing'?)"},
      {{"-fail-on-missing", "a.vxm"},
       "unknown option '-fail-on-missing' (did you mean '--fail-on-missing'?)"},
      {{"--verbsoe", "a.vxm"}, "unknown option '--verbsoe' (did you mean '--verbose'?)"},
      {{"--formt=json", "a.vxm"}, "unknown option '--formt=json' (did you mean '--format'?)"},
      {{"--colour=never", "a.vxm"}, "unknown option '--colour=never' (did you mean '--color'?)"},
      {{"--no-raport", "a.vxm"}, "unknown option '--no-raport' (did you mean '--no-report'?)"},
      {{"--quite", "a.vxm"}, "unknown option '--quite' (did you mean '--quiet'?)"},
      // A beginning of one option is suggested, never taken for it.
      {{"--missing", "a.vxm"}, "unknown option '--missing' (did you mean '--missing-only'?)"},
      {{"--fail-on-m", "a.vxm"},
       "unknown option '--fail-on-m' (did you mean '--fail-on-missing'?)"},
      {{"--write", "a.vxm"}, "unknown option '--write' (did you mean '--write-baseline'?)"},
      // The beginning of two is not.
      {{"--fail", "a.vxm"}, "unknown option '--fail'"},
      {{"--ver", "a.vxm"}, "unknown option '--ver'"},
      {{"--bogus", "a.vxm"}, "unknown option '--bogus'"},
      // A letter of a group of short options is no long option.
      {{"-vx", "a.vxm"}, "unknown option '-x'"},
      {{"--format", "jsno", "a.vxm"}, "unknown format 'jsno' (did you mean 'json'?)"},
      {{"--format", "xml", "a.vxm"},
       "unknown format 'xml' (use text, tree, json, html, sarif, github, junit or paths)"},
      {{"--color", "alwyas", "a.vxm"}, "unknown --color choice 'alwyas' (did you mean 'always'?)"},
      {{"--color=yes", "a.vxm"}, "unknown --color choice 'yes' (use auto, always or never)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseCommandLine(c.arguments).error, c.error) << c.arguments.front();
  }
}

}  // namespace

}  // namespace depcheck
