/*
 * Feeds argument lists, without the program's name, to parseCommandLine and checks the CommandLine
 * it returns. A table covers the model paths, -o, --format, -v and the two missing-file switches:
 * each row expects either an exact error text or a full set of option values. Two further tests
 * take what the table leaves out: how --help and --version rank against errors, and the search and
 * baseline options. The tests share nothing but describe(), which names the failing argument list,
 * so they may run in any order.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depcheck {

namespace {

// One row of the table, filled by position, so the order of the fields is part of every row. The
// two bools stand side by side: swapping them here or in a row still compiles and checks the wrong
// option. When error is set, the fields after it are only fillers and are not compared.
struct Case {
  std::vector<std::string> arguments;
  // The whole text, compared exactly, without the "depcheck: " that the tool puts before it on
  // standard error.
  std::string error;  // empty: parsed
  std::vector<std::string> models;
  std::string output;
  // Rows without --format expect kText, the default in Options.
  ReportFormat format;
  bool failOnMissing;
  bool missingOnly;
  // An int, though many rows write true or false here, which convert to 1 and 0. A count above one
  // needs the number: "-v", "--verbose" and "-vv" together give 1 + 1 + 2 = 4.
  int verbose;  // how many times -v was given
};

// Puts each argument in brackets, so that its limits show in a failure message: {"-o", ""} becomes
// "[-o] [] ", where plain joining would hide the empty argument. An empty list gives an empty
// text.
std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "] ";
  return text;
}

TEST(CommandLineTest, Table) {
  const auto text = ReportFormat::kText;
  const auto tree = ReportFormat::kTree;
  const auto json = ReportFormat::kJson;
  const auto html = ReportFormat::kHtml;
  // Must stay a list of exactly this one path: the rows that use it pass "ship.vxm" as their only
  // positional argument.
  const std::vector<std::string> ship = {"ship.vxm"};
  // A new row needs all eight values: one left off at the end is silently taken as false, 0 or
  // empty, not reported as an error.
  const Case cases[] = {
      {{"ship.vxm"}, "", ship, "", text, false, false, false},
      {{"-o", "out.txt", "ship.vxm"}, "", ship, "out.txt", text, false, false, false},
      {{"--output=out.txt", "ship.vxm"}, "", ship, "out.txt", text, false, false, false},
      {{"-oout.txt", "ship.vxm"}, "", ship, "out.txt", text, false, false, false},
      {{"--output", "-", "ship.vxm"}, "", ship, "-", text, false, false, false},
      {{"--format", "tree", "ship.vxm"}, "", ship, "", tree, false, false, false},
      {{"--format=json", "ship.vxm"}, "", ship, "", json, false, false, false},
      {{"ship.vxm", "--format", "html", "-o", "r.html"},
       "",
       ship,
       "r.html",
       html,
       false,
       false,
       false},
      {{"--fail-on-missing", "--missing-only", "-v", "ship.vxm"},
       "",
       ship,
       "",
       text,
       true,
       true,
       true},
      // Options after the model path count as much as those before it.
      {{"ship.vxm", "-o", "out.txt"}, "", ship, "out.txt", text, false, false, false},
      {{"ship.vxm", "--output=-", "--format", "tree"}, "", ship, "-", tree, false, false, false},
      {{"ship.vxm", "--fail-on-missing", "--missing-only", "--verbose"},
       "",
       ship,
       "",
       text,
       true,
       true,
       true},
      {{"-v", "ship.vxm", "-oout.txt", "--format=json"},
       "",
       ship,
       "out.txt",
       json,
       false,
       false,
       true},
      // Short options combine; the last one may take a value.
      {{"-vo", "out.txt", "ship.vxm"}, "", ship, "out.txt", text, false, false, true},
      {{"-vo-", "ship.vxm"}, "", ship, "-", text, false, false, true},
      // Every positional argument is a model path, in order.
      {{"ship.vxm", "--verbose", "extra"}, "", {"ship.vxm", "extra"}, "", text, false, false, true},
      // Repeated options: for a value the last one counts.
      {{"-o", "a.txt", "ship.vxm", "--output", "b.txt"},
       "",
       ship,
       "b.txt",
       text,
       false,
       false,
       false},
      {{"--format=tree", "ship.vxm", "--format", "json"}, "", ship, "", json, false, false, false},
      {{"-v", "--verbose", "-vv", "ship.vxm", "--missing-only", "--missing-only"},
       "",
       ship,
       "",
       text,
       false,
       true,
       4},
      // -v counts: -vv, or -v twice, lists what -v counts.
      {{"-vv", "ship.vxm"}, "", ship, "", text, false, false, 2},
      {{"--verbose", "ship.vxm", "--verbose"}, "", ship, "", text, false, false, 2},
      {{"-vvo", "-", "ship.vxm"}, "", ship, "-", text, false, false, 2},
      // A value is taken as it stands.
      {{"-o", "-v", "ship.vxm"}, "", ship, "-v", text, false, false, false},
      {{"-o", "-x.txt", "ship.vxm"}, "", ship, "-x.txt", text, false, false, false},
      {{"-vo-x.txt", "ship.vxm"}, "", ship, "-x.txt", text, false, false, true},
      {{"--output==", "ship.vxm"}, "", ship, "=", text, false, false, false},
      // "--" ends the options, wherever it stands.
      {{"--", "-ship.vxm"}, "", {"-ship.vxm"}, "", text, false, false, false},
      {{"-v", "--", "--help"}, "", {"--help"}, "", text, false, false, true},
      {{"ship.vxm", "--", "-o", "out.txt", "--format=json", "--", "--version", "-v"},
       "",
       {"ship.vxm", "-o", "out.txt", "--format=json", "--", "--version", "-v"},
       "",
       text,
       false,
       false,
       false},
      {{"-"}, "", {"-"}, "", text, false, false, false},
      {{}, "no model file given", {}, "", text, false, false, false},
      {{"-v"}, "no model file given", {}, "", text, false, false, false},
      {{"--"}, "no model file given", {}, "", text, false, false, false},
      {{"-o", "out.txt", "--"}, "no model file given", {}, "", text, false, false, false},
      {{"-x", "ship.vxm"}, "unknown option '-x'", {}, "", text, false, false, false},
      {{"--fail", "ship.vxm"}, "unknown option '--fail'", {}, "", text, false, false, false},
      {{"ship.vxm", "--bogus"}, "unknown option '--bogus'", {}, "", text, false, false, false},
      {{"-vx", "ship.vxm"}, "unknown option '-x'", {}, "", text, false, false, false},
      // Before "--", an argument that starts with '-' is an option or a
      // usage error, never a model path.
      {{"---foo", "ship.vxm", "-o", "-"},
       "unknown option '---foo'",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"---output", "x", "ship.vxm"},
       "unknown option '---output' (did you mean '--output'?)",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"-5.5", "ship.vxm"}, "unknown option '-5.5'", {}, "", text, false, false, false},
      {{"ship.vxm", "-1e3"}, "unknown option '-1e3'", {}, "", text, false, false, false},
      // -0 is --null: what follows it in the group is an option of its own.
      {{"-0x10", "ship.vxm"}, "unknown option '-x10'", {}, "", text, false, false, false},
      {{"-7x10", "ship.vxm"}, "unknown option '-7x10'", {}, "", text, false, false, false},
      {{"-v-", "--bogus", "ship.vxm"}, "unknown option '-v-'", {}, "", text, false, false, false},
      {{"-v-x", "ship.vxm"}, "unknown option '-v-x'", {}, "", text, false, false, false},
      {{"--verbose=yes", "ship.vxm"},
       "option '--verbose' takes no value",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"ship.vxm", "-o"}, "option '-o' needs a value", {}, "", text, false, false, false},
      {{"ship.vxm", "--output"},
       "option '--output' needs a value",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"-o"}, "option '-o' needs a value", {}, "", text, false, false, false},
      {{"ship.vxm", "--format"},
       "option '--format' needs a value",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"--output=", "ship.vxm"},
       "option '--output=' needs a file name",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"ship.vxm", "-o", ""}, "option '-o' needs a file name", {}, "", text, false, false, false},
      {{"--format", "xml", "ship.vxm"},
       "unknown format 'xml' (use text, tree, json, html, sarif, github, junit or paths)",
       {},
       "",
       text,
       false,
       false,
       false},
      {{"ship.vxm", "--format="},
       "unknown format '' (use text, tree, json, html, sarif, github, junit or paths)",
       {},
       "",
       text,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    const std::string row = describe(c.arguments);
    // Compared for good rows too, where both texts must be empty, so an unexpected usage error
    // shows up here with its message. EXPECT rather than ASSERT lets the remaining rows run after
    // a failure.
    EXPECT_EQ(parsed.error, c.error) << row;
    // After a usage error the options hold whatever was parsed up to that point, which is no
    // promise to callers, so nothing more is compared.
    if (!c.error.empty()) continue;
    const Options& options = parsed.options;
    // Compares number and order as well as the names: "ship.vxm", "--verbose", "extra" must give
    // the two paths in that order.
    EXPECT_EQ(options.modelPaths, c.models) << row;
    // The value as typed: "-" is not translated, and empty means that no -o was given.
    // "--output==" gives "=", since only the first '=' separates name and value.
    EXPECT_EQ(options.outputPath, c.output) << row;
    EXPECT_EQ(options.format, c.format) << row;
    EXPECT_EQ(options.failOnMissing, c.failOnMissing) << row;
    EXPECT_EQ(options.missingOnly, c.missingOnly) << row;
    EXPECT_EQ(options.verbose, c.verbose) << row;
    // Guards the rows with "--help" or "--version" after "--", where they must count as model
    // paths only.
    EXPECT_FALSE(options.help) << row;
    EXPECT_FALSE(options.version) << row;
  }
}

// Whichever comes first decides, so these cases put the same kinds of argument in both orders.
TEST(CommandLineTest, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_TRUE(parseCommandLine({"-h"}).options.help);
  EXPECT_TRUE(parseCommandLine({"-v", "--help", "--bogus"}).options.help);
  EXPECT_TRUE(parseCommandLine({"--version", "ship.vxm"}).options.version);
  // The reverse of the case above: the bad option stands first, so its error is reported and
  // --help is never reached.
  EXPECT_EQ(parseCommandLine({"--bogus", "--help"}).error, "unknown option '--bogus'");
  // After the model path too, and whatever follows them.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"ship.vxm", "--help", "--bogus"},
                                             {"ship.vxm", "other.vxm", "-h", "-o"},
                                             {"ship.vxm", "-vh", "--format=xml"}}) {
    const CommandLine parsed = parseCommandLine(arguments);
    EXPECT_TRUE(parsed.options.help) << describe(arguments);
    // Each list has something after the help option that would be an error by itself: an unknown
    // option, -o without a value, an unknown format. In "-vh" the help option is the second letter
    // of a group.
    EXPECT_EQ(parsed.error, "") << describe(arguments);
  }
  EXPECT_TRUE(parseCommandLine({"ship.vxm", "--version", "--output="}).options.version);
  EXPECT_EQ(parseCommandLine({"ship.vxm", "--format", "xml", "--help"}).error,
            "unknown format 'xml' (use text, tree, json, html, sarif, github, junit or paths)");
  // After "--" the text "--help" is a second model path, not an option.
  EXPECT_EQ(parseCommandLine({"ship.vxm", "--", "--help"}).options.help, false);
}

TEST(CommandLineTest, HintAndBaselineOptions) {
  const CommandLine parsed =
      parseCommandLine({"--search", "lib", "ship.vxm", "--search=../shared", "--baseline",
                        "ci/base.json", "--write-baseline=new.json", "--no-hints"});
  EXPECT_EQ(parsed.error, "");
  // Repeating --search adds a folder, in the order given, unlike -o, where the last value replaces
  // the earlier one. Both spellings, with a space and with '=', feed the same list.
  EXPECT_EQ(parsed.options.searchFolders, (std::vector<std::string>{"lib", "../shared"}));
  EXPECT_EQ(parsed.options.baselinePath, "ci/base.json");
  EXPECT_EQ(parsed.options.writeBaselinePath, "new.json");
  EXPECT_TRUE(parsed.options.noHints);
  // Splitting at the first '=' leaves the others in the value: "--models-from==" gives "=" and
  // "--baseline===" gives "==".
  EXPECT_EQ(parseCommandLine({"--models-from==", "--baseline==="}).options.modelsFrom, "=");
  EXPECT_EQ(parseCommandLine({"--models-from==", "--baseline==="}).options.baselinePath, "==");
  EXPECT_FALSE(parseCommandLine({"ship.vxm"}).options.noHints);
  // An empty value has a message of its own, which says what kind of name is wanted and quotes the
  // option with its '='.
  EXPECT_EQ(parseCommandLine({"--search=", "ship.vxm"}).error,
            "option '--search=' needs a folder name");
  // No argument follows, so the value is absent rather than empty, and the message differs.
  EXPECT_EQ(parseCommandLine({"ship.vxm", "--baseline"}).error,
            "option '--baseline' needs a value");
  // Here the empty value is an argument of its own, so the option is quoted without '='.
  // "ship.vxm" after it must not be taken as the value instead.
  EXPECT_EQ(parseCommandLine({"--write-baseline", "", "ship.vxm"}).error,
            "option '--write-baseline' needs a file name");
}

}  // namespace

}  // namespace depcheck
