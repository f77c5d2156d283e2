// The command line: the option table, the forms of a run, derived names, help and usage errors.
#include "cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit.h"

namespace hazbox {
namespace {

// Lets a test write its arguments as a braced list, without the program's name. The views point at
// string literals, which outlive the CommandLine that is returned.
CommandLine parse(std::vector<std::string_view> args) { return parse_command_line(args); }

TEST(CommandLineParser, FormsOfARun) {
  struct Case {
    std::vector<std::string_view> args;
    CommandLine::Mode mode;
    std::size_t names;
    bool verbose;
  };
  using M = CommandLine::Mode;
  // The less obvious forms are that "--" ends the options, so "-odd.deck" after it is a name, that
  // a lone "-" is a name too, and that help wins over version and over a run. Names are still
  // collected when the mode is help.
  const Case cases[] = {
      {{}, M::run, 0, false},
      {{"-v"}, M::run, 0, true},
      {{"a.deck"}, M::run, 1, false},
      {{"a.deck", "r", "x2", "x3", "--verbose"}, M::run, 4, true},
      {{"--", "-odd.deck"}, M::run, 1, false},
      {{"-"}, M::run, 1, false},
      {{"a.deck", "--help"}, M::help, 1, false},
      {{"--help", "--version"}, M::help, 0, false},
      {{"--version"}, M::version, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args.size() << " arguments");
    const CommandLine cl = parse(c.args);
    EXPECT_EQ(c.mode, cl.mode);
    EXPECT_EQ(c.names, cl.names.size());
    EXPECT_EQ(c.verbose, cl.run.verbose);
  }
  EXPECT_EQ("-odd.deck", parse({"--", "-odd.deck"}).names[0]);
  // The value is the next argument as a whole, blanks included, and options may stand on either
  // side of the deck's name.
  const CommandLine e = parse({"--export", "out dir", "a.deck", "--all-blocks"});
  EXPECT_EQ("out dir", e.run.export_dir);
  EXPECT_TRUE(e.run.all_blocks);
  EXPECT_EQ(1u, e.names.size());
  const CommandLine g = parse({"--export=o", "--netcdf", "--cells", "--west-positive", "a.deck"});
  EXPECT_TRUE(g.run.netcdf && g.run.cells && g.run.west_positive);
  EXPECT_FALSE(e.run.netcdf || e.run.cells || e.run.west_positive);
  EXPECT_EQ(0, parse({"a.deck"}).run.threads);  // HAZBOX_THREADS or every core
  EXPECT_EQ(4, parse({"-j", "4", "a.deck"}).run.threads);
  // 256 is the largest count accepted; 0 and 1000 are refused in the test of usage errors.
  EXPECT_EQ(256, parse({"--threads=256", "a.deck"}).run.threads);
  // Joined by '=', a value may begin with '-'. As an argument of its own the same text is taken
  // for a forgotten value and refused.
  EXPECT_EQ("-odd", parse({"--export=-odd", "a.deck"}).run.export_dir);
  const CommandLine m = parse({"--export", "o", "--return-periods", "474.56094,2475",
                               "--levels=0.1,2e-1", "--units", "m/s2", "a.deck"});
  // The floats are compared exactly, so the parser must round "474.56094" to the same float as the
  // compiler does for the literal.
  EXPECT_EQ((std::vector<float>{474.56094f, 2475.0f}), m.run.return_periods);
  EXPECT_EQ((std::vector<float>{0.1f, 0.2f}), m.run.levels);
  EXPECT_EQ("m/s2", m.run.units);
  EXPECT_EQ("table units", parse({"a.deck"}).run.units);
  // The accepted spellings include a number without a digit before its point and one with an
  // exponent.
  EXPECT_EQ((std::vector<float>{0.05f, 0.1f, 1e3f}),
            parse({"--export", "o", "--map-breaks", "0.05,.1,1e3", "a.deck"}).run.map_breaks);
}

TEST(CommandLineParser, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> args;
    const char* message;
  };
  // The messages are compared in full, so the cases also fix what each one quotes. Bad map breaks
  // are shown as the whole list, but a bad return period or level as the one item, which is ''
  // between two commas. A count of threads out of range is reported under '-j' even if '--threads'
  // was typed, while a missing value is reported under the name typed. Repeats are found by value:
  // 475 and 475.0 are the same period, and the second is quoted as written. Only long options take
  // '=', so '-j=2' is unknown.
  const Case cases[] = {
      {{"-x"}, "unknown option '-x'"},
      {{"-j=2", "a.deck"}, "unknown option '-j=2'"},
      {{"--verbose=yes"}, "option '--verbose' takes no value"},
      {{"a.deck", "--all-blocks"}, "--all-blocks needs --export DIR"},
      {{"a.deck", "--netcdf"}, "--netcdf needs --export DIR"},
      {{"a.deck", "--cells"}, "--cells needs --export DIR"},
      {{"a.deck", "--west-positive"}, "--west-positive needs --export DIR"},
      {{"a.deck", "--map-breaks", "0.1"}, "--map-breaks needs --export DIR"},
      {{"a.deck", "--export=o", "--map-breaks", "0.2,0.1"},
       "option '--map-breaks' needs rising positive numbers separated by commas, not '0.2,0.1'"},
      {{"a.deck", "--export=o", "--map-breaks=0,1"},
       "option '--map-breaks' needs rising positive numbers separated by commas, not '0,1'"},
      {{"a.deck", "--export=o", "--map-breaks=0.1,,0.2"},
       "option '--map-breaks' needs rising positive numbers separated by commas, not '0.1,,0.2'"},
      {{"a.deck", "--export=o", "--map-breaks=0.1g"},
       "option '--map-breaks' needs rising positive numbers separated by commas, not '0.1g'"},
      {{"a.deck", "--export="}, "option '--export' needs a folder name (DIR)"},
      {{"a.deck", "--export"}, "option '--export' needs a value (DIR)"},
      {{"-j", "0", "a.deck"}, "option '-j' needs a whole number of threads from 1 to 256, not '0'"},
      {{"--threads=2x", "a.deck"},
       "option '-j' needs a whole number of threads from 1 to 256, not '2x'"},
      {{"-j", "1000", "a.deck"},
       "option '-j' needs a whole number of threads from 1 to 256, not '1000'"},
      {{"a.deck", "--levels", "0.1"}, "--levels needs --export DIR"},
      {{"a.deck", "--units", "g"}, "--units needs --export DIR"},
      {{"--export", "o", "--return-periods", "475,,975", "a.deck"},
       "option '--return-periods' needs positive numbers separated by commas, not ''"},
      {{"--export", "o", "--return-periods=0", "a.deck"},
       "option '--return-periods' needs positive numbers separated by commas, not '0'"},
      {{"--export", "o", "--levels=0.1g", "a.deck"},
       "option '--levels' needs positive numbers separated by commas, not '0.1g'"},
      {{"--export", "o", "--levels=inf", "a.deck"},
       "option '--levels' needs positive numbers separated by commas, not 'inf'"},
      {{"--export", "o", "--return-periods=475,475.0", "a.deck"},
       "option '--return-periods' has 475.0 twice"},
      {{"--export", "o", "--units=", "a.deck"}, "option '--units' needs a text (UNITS)"},
      {{"a", "b"}, "give the deck alone or all four names (DECK REPORT AUX02 AUX03), not 2"},
      {{"a", "b", "c", "d", "e"},
       "give the deck alone or all four names (DECK REPORT AUX02 AUX03), not 5"},
      // A value that swallowed the deck, or an option taken for a value.
      {{"--export", "region.deck"},
       "option '--export' took 'region.deck' as its folder and no deck is named: give --export "
       "DIR DECK"},
      {{"--export", "-j", "4", "a.deck"},
       "option '--export' needs a value (DIR), not the option '-j' (write --export=-j for a value "
       "that begins with '-')"},
      {{"a.deck", "--threads", "--verbose"},
       "option '--threads' needs a value (N), not the option '--verbose' (write "
       "--threads=--verbose "
       "for a value that begins with '-')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse(c.args);
      // Reached only if the parser accepted the arguments. The failure is not fatal, so the
      // remaining cases are still tried.
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}

TEST(CommandLineParser, NamesDerivedFromTheDeck) {
  struct Case {
    const char* deck;
    const char* report;
    const char* aux03;
  };
  // Only the last extension is replaced, and only in the file's own name: the dot in the folder
  // "run.v2" is left alone, and "a.b.deck" keeps its "a.b".
  const Case cases[] = {
      {"examples/region.deck", "examples/region.report", "examples/region.aux03"},
      {"run.v2/site", "run.v2/site.report", "run.v2/site.aux03"},
      {"a.b.deck", "a.b.report", "a.b.aux03"},
  };
  for (const Case& c : cases) {
    const Files f = derived_names(c.deck);
    EXPECT_EQ(c.deck, f.deck);
    EXPECT_EQ(c.report, f.report);
    // The expected AUX02 name is built from the report's by exchanging the six letters of "report"
    // at its end, so the table needs no column for it.
    EXPECT_EQ(std::string(c.report).replace(f.report.size() - 6, 6, "aux02"), f.aux02);
    EXPECT_EQ(c.aux03, f.aux03);
  }
  // A deck named like one of its outputs would be overwritten by the run.
  EXPECT_THROW(derived_names("old.report"), UsageError);
  // The refusal covers the work files as well as the report.
  EXPECT_THROW(derived_names("old.aux03"), UsageError);
}

TEST(CommandLine, NamedFilesRunAsThePromptsDoWithoutTheSixtyCharacterLimit) {
  // The reference is the same deck run through testkit::run_deck, and the two runs must give
  // identical files. Without a good reference there is nothing to compare, hence the ASSERT.
  const testkit::Outcome typed = testkit::run_deck("cli-typed", testkit::kEmptyRun);
  ASSERT_EQ(0, typed.exit_status);
  const std::string dir = testkit::fresh_dir("cli-named");
  const std::string sub = std::string(70, 'f');  // every name is longer than 60 characters
  std::filesystem::create_directories(dir + "/" + sub);
  testkit::spit(dir + "/" + sub + "/input.deck", testkit::kEmptyRun);
  const testkit::Outcome o = testkit::run_args(
      dir, sub + "/input.deck " + sub + "/report.txt " + sub + "/aux02 " + sub + "/aux03");
  EXPECT_EQ(0, o.exit_status) << o.err;
  EXPECT_EQ("", o.out);  // no prompts
  // A normal end prints its code 7777 on the error stream even when nothing else is said.
  EXPECT_EQ("\n7777\n", o.err);
  EXPECT_EQ(typed.report, testkit::slurp(dir + "/" + sub + "/report.txt"));
  EXPECT_EQ(typed.aux02, testkit::slurp(dir + "/" + sub + "/aux02"));
  EXPECT_EQ(typed.aux03, testkit::slurp(dir + "/" + sub + "/aux03"));
}

TEST(CommandLine, DeckAloneNamesTheOtherFilesAfterIt) {
  const std::string dir = testkit::fresh_dir("cli-derived");
  testkit::spit(dir + "/my.deck", testkit::kEmptyRun);
  const testkit::Outcome o = testkit::run_args(dir, "-v my.deck");
  EXPECT_EQ(0, o.exit_status) << o.err;
  for (const char* f : {"my.report", "my.aux02", "my.aux03"}) {
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + f)) << f;
  }
  // -v: one line before the code.
  const std::string figures =
      "hazbox: 2 sites (0 grid sites with the border, plus 2 line sites), 0 sources, 0 site "
      "reports written, cpu ";
  EXPECT_EQ(figures, o.err.substr(0, figures.size()));
  EXPECT_NE(std::string::npos, o.err.find(" s, wall "));
  // The last nine characters are the unit of the wall time, the line end, an empty line and the
  // code with its own line end.
  EXPECT_EQ(" s\n\n7777\n", o.err.substr(o.err.size() - 9));
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  const std::string dir = testkit::fresh_dir("cli-help");
  const testkit::Outcome help = testkit::run_args(dir, "--help");
  EXPECT_EQ(0, help.exit_status);
  EXPECT_EQ("", help.err);
  // Goes through the option table itself, so an option added there is tested without a change
  // here: its help text must appear in the output word for word, not wrapped or cut.
  for (const Option& opt : options()) {
    EXPECT_NE(std::string::npos, help.out.find(opt.help)) << opt.long_name;
  }
  for (const char* part : {"usage: hazbox", "files:", "exit status:", "AUX03", "docs/deck.md",
                           "docs/errors.md", "hazbox-export", "hazbox-split", "hazbox-merge"}) {
    EXPECT_NE(std::string::npos, help.out.find(part)) << part;
  }
  const testkit::Outcome version = testkit::run_args(dir, "--version");
  EXPECT_EQ(0, version.exit_status);
  EXPECT_EQ(0u, version.out.find("hazbox "));
  const testkit::Outcome bad = testkit::run_args(dir, "a b");
  EXPECT_EQ(2, bad.exit_status);
  EXPECT_EQ("", bad.out);
  // The error output is the message followed by the whole usage text and nothing else, and the
  // status of 2 sets a wrong command line apart from a run that stops with 1.
  EXPECT_EQ("hazbox: give the deck alone or all four names (DECK REPORT AUX02 AUX03), not 2\n" +
                usage_text(),
            bad.err);
  // With four names the second would be the report, so a file "b" would show that the run had
  // begun before the names were counted.
  EXPECT_FALSE(std::filesystem::exists(dir + "/b"));
}

}  // namespace
}  // namespace hazbox
