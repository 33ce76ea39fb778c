/*
 * Runs parseCommandLine on literal argument lists, which leave out the program's own name. A table
 * compares the error and the resulting fields row by row, and a second test covers the order in
 * which --help, --version and an unknown option are met.
 */
#include "depcheck/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::vector<std::string> arguments;
  // When this is not empty, the fields below are not compared and their values in the row carry no
  // meaning.
  std::string error;  // empty: parsed
  std::string model;
  std::string output;
  ReportFormat format;
  bool failOnMissing;
  bool missingOnly;
  bool verbose;
};

// Brackets keep the borders between arguments visible in failure messages: -o out.txt prints as
// [-o] [out.txt], but -oout.txt as [-oout.txt].
std::string describe(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "] ";
  return text;
}

TEST(CommandLineTest, Table) {
  const auto text = ReportFormat::kText;
  // A lone '-' counts as a model path, and so does --help after '--'. Options must be spelled in
  // full: --fail is unknown, not short for --fail-on-missing. For an empty value after '=', the
  // message keeps the '='.
  const Case cases[] = {
      {{"ship.vxm"}, "", "ship.vxm", "", text, false, false, false},
      {{"ship.vxm", "--verbose", "extra"}, "", "ship.vxm", "", text, false, false, false},
      {{"-o", "out.txt", "ship.vxm"}, "", "ship.vxm", "out.txt", text, false, false, false},
      {{"--output=out.txt", "ship.vxm"}, "", "ship.vxm", "out.txt", text, false, false, false},
      {{"-oout.txt", "ship.vxm"}, "", "ship.vxm", "out.txt", text, false, false, false},
      {{"--output", "-", "ship.vxm"}, "", "ship.vxm", "-", text, false, false, false},
      {{"--format", "tree", "ship.vxm"},
       "",
       "ship.vxm",
       "",
       ReportFormat::kTree,
       false,
       false,
       false},
      {{"--format=json", "ship.vxm"}, "", "ship.vxm", "", ReportFormat::kJson, false, false, false},
      {{"--fail-on-missing", "--missing-only", "-v", "ship.vxm"},
       "",
       "ship.vxm",
       "",
       text,
       true,
       true,
       true},
      {{"--", "-ship.vxm"}, "", "-ship.vxm", "", text, false, false, false},
      {{"-v", "--", "--help"}, "", "--help", "", text, false, false, true},
      {{"-"}, "", "-", "", text, false, false, false},
      {{}, "no model file given", "", "", text, false, false, false},
      {{"-v"}, "no model file given", "", "", text, false, false, false},
      {{"--"}, "no model file given", "", "", text, false, false, false},
      {{"-x", "ship.vxm"}, "unknown option '-x'", "", "", text, false, false, false},
      {{"--fail", "ship.vxm"}, "unknown option '--fail'", "", "", text, false, false, false},
      {{"ship.vxm", "-o"}, "", "ship.vxm", "", text, false, false, false},
      {{"-o"}, "option '-o' needs a value", "", "", text, false, false, false},
      {{"--output=", "ship.vxm"},
       "option '--output=' needs a file name",
       "",
       "",
       text,
       false,
       false,
       false},
      {{"--format", "xml", "ship.vxm"},
       "unknown format 'xml' (use text, tree or json)",
       "",
       "",
       text,
       false,
       false,
       false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    const std::string row = describe(c.arguments);
    // Compared in every row, so an error where none is expected fails too.
    EXPECT_EQ(parsed.error, c.error) << row;
    if (!c.error.empty()) continue;
    const Options& options = parsed.options;
    EXPECT_EQ(options.modelPath, c.model) << row;
    EXPECT_EQ(options.outputPath, c.output) << row;
    EXPECT_EQ(options.format, c.format) << row;
    EXPECT_EQ(options.failOnMissing, c.failOnMissing) << row;
    EXPECT_EQ(options.missingOnly, c.missingOnly) << row;
    EXPECT_EQ(options.verbose, c.verbose) << row;
    // Guards the row where --help follows '--' and has to stay a model path.
    EXPECT_FALSE(options.help) << row;
  }
}

TEST(CommandLineTest, HelpAndVersionWinOverEverythingAfterThem) {
  EXPECT_TRUE(parseCommandLine({"-h"}).options.help);
  // Help has to be set even though an unknown option follows it.
  EXPECT_TRUE(parseCommandLine({"-v", "--help", "--bogus"}).options.help);
  EXPECT_TRUE(parseCommandLine({"--version", "ship.vxm"}).options.version);
  // The other way round, the unknown option is met first and its error is the result, so the order
  // decides and not the mere presence of --help.
  EXPECT_EQ(parseCommandLine({"--bogus", "--help"}).error, "unknown option '--bogus'");
}

}  // namespace
