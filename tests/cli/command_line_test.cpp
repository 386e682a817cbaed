/*
 * Checks parse_command_line, which turns a list of arguments into a variant: RunOptions for a run
 * that can start, or an EarlyExit holding a status and the texts for stdout and stderr. The tests
 * loop over tables of argument lists and compare the alternative they expect, with shown() naming
 * the failing list. Together the tables fix an order of precedence: a request for help beats a
 * request for the version, and both beat the errors, even an argument that is not UTF-8. Expected
 * options start from command(), so a test states just what its options change.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

// Puts each argument in brackets, so that an empty argument or one with spaces stays visible in a
// failure message: {"a", ""} becomes " [a] []". An empty list becomes "(none)".
std::string shown(const Args& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += " [" + arg + "]";
  }
  return text.empty() ? "(none)" : text;
}

// The options of a command line that names `which` and its argument, and no option.
RunOptions command(Command which, std::string argument = "") {
  // Fields not set below keep the defaults of RunOptions, so a row that expects command(...) also
  // checks that the parser leaves the other options alone.
  RunOptions options;
  options.command = which;
  // The same word lands in a different field for each command. CheckPrices takes no argument, so
  // it matches no branch and one passed for it would be dropped.
  if (which == Command::GetPrices) {
    options.entry_name = std::move(argument);
  } else if (which == Command::CheckStations) {
    options.toll_file = std::move(argument);
  } else if (which == Command::BuildMatrix) {
    options.toll_file = std::move(argument);
    // build-matrix without -o is expected to write to out.json. For the other commands the output
    // field keeps its default.
    options.output = "out.json";
  }
  return options;
}

}  // namespace

TEST(ParseCommandLineTest, ReadsCommandsAndOptionsAnywhereOnTheLine) {
  // Two rows expect these options. One gives each value as an argument of its own, the other glues
  // them on with "=" or directly after a short letter.
  RunOptions every_option = command(Command::BuildMatrix, "tolls.json");
  every_option.price_directory = "p2";
  every_option.year = 2020;
  every_option.output = "o.json";
  every_option.report = "r.json";
  every_option.html = "v.html";
  every_option.quiet = true;
  // The rows write this list as "missing,errors" and as "errors,missing,errors", so neither the
  // order nor a repeated item makes a difference.
  every_option.fail_on = {.errors = true, .missing = true};
  every_option.jobs = JobCount{.threads = 4};

  RunOptions prices_elsewhere = command(Command::GetPrices, "METZ");
  prices_elsewhere.price_directory = "p2";
  // An option given twice keeps its last value, also when the two spellings differ: -o first.json
  // followed by --output=second.json gives second.json.
  RunOptions last_wins = command(Command::BuildMatrix, "tolls.json");
  last_wins.year = 2021;
  last_wins.output = "second.json";
  // After "--" nothing is read as an option, so -t.json is the toll file. The --quiet and -h
  // behind it are surplus words: quiet stays unset and no help is printed.
  RunOptions after_the_mark = command(Command::BuildMatrix, "-t.json");
  // An option that needs a value takes the next argument whatever it looks like. Here -q becomes
  // the directory, and quiet stays unset.
  RunOptions value_like_an_option = command(Command::CheckPrices);
  value_like_an_option.price_directory = "-q";
  // The rule that -q takes no "=" must not apply here, because -q=1 is already used up as the
  // value of --prices.
  RunOptions value_with_equals = command(Command::CheckPrices);
  value_with_equals.price_directory = "-q=1";
  // In -ofile=x.json the value starts right after the letter, so the later "=" belongs to the file
  // name. Only an "=" directly after the letter is refused, as in -o=x.json.
  RunOptions glued_value_with_equals = command(Command::BuildMatrix, "t");
  glued_value_with_equals.output = "file=x.json";
  // The highest year accepted; the next test has 10000 refused.
  RunOptions year_bounds = command(Command::BuildMatrix, "t");
  year_bounds.year = 9999;
  // The lowest year accepted. The row writes it as 0001, so leading zeros are allowed and do not
  // count against the four digits.
  RunOptions first_year = command(Command::BuildMatrix, "t");
  first_year.year = 1;
  RunOptions every_kind = command(Command::CheckPrices);
  every_kind.fail_on = {.errors = true, .missing = true, .obsolete = true};
  // check-stations accepts these options but not --output or --year, which the next test has
  // refused for it. Its row also puts an option between the command word and the toll file.
  RunOptions stations_checked = command(Command::CheckStations, "tolls.json");
  stations_checked.price_directory = "p2";
  stations_checked.report = "r.json";
  stations_checked.quiet = true;
  stations_checked.fail_on = {.unmatched = true};
  stations_checked.jobs = JobCount{.threads = 2};
  stations_checked.html = "v.html";

  struct Case {
    Args args;
    RunOptions expected;
  };
  // Words beyond those a command needs are dropped, as the "ignored" rows show. Short options can
  // share one argument: in -qj4 the q takes no value, so reading goes on to j, which takes the
  // remaining 4 as its value.
  const Case cases[] = {
      {{"check-prices"}, command(Command::CheckPrices)},
      {{"check-prices", "ignored", "too"}, command(Command::CheckPrices)},
      {{"get-prices", "North Gate", "ignored"}, command(Command::GetPrices, "North Gate")},
      {{"build-matrix", "tolls.json"}, command(Command::BuildMatrix, "tolls.json")},
      {{"build-matrix", "tolls.json", "--year=2020", "-o", "o.json", "--report", "r.json", "-q",
        "--fail-on", "missing,errors", "-j", "4", "--prices", "p2", "--html", "v.html"},
       every_option},
      {{"--prices=p2", "-qj4", "--year", "2020", "--fail-on=errors,missing,errors", "-oo.json",
        "--html=v.html", "--report=r.json", "build-matrix", "tolls.json"},
       every_option},
      {{"--prices", "p2", "get-prices", "METZ"}, prices_elsewhere},
      {{"get-prices", "--prices", "p2", "METZ"}, prices_elsewhere},
      {{"build-matrix", "tolls.json", "--year", "2020", "-o", "first.json", "--year", "2021",
        "--output=second.json"},
       last_wins},
      {{"build-matrix", "--", "-t.json", "--quiet", "-h"}, after_the_mark},
      {{"--", "check-prices", "--quiet"}, command(Command::CheckPrices)},
      {{"check-prices", "--prices", "-q"}, value_like_an_option},
      {{"check-prices", "--prices", "-q=1"}, value_with_equals},
      {{"build-matrix", "t", "-ofile=x.json"}, glued_value_with_equals},
      // After the mark, "help" is a word like any other.
      {{"build-matrix", "--", "help"}, command(Command::BuildMatrix, "help")},
      {{"get-prices", "--", "help", "-h"}, command(Command::GetPrices, "help")},
      {{"build-matrix", "t", "--year", "9999"}, year_bounds},
      {{"build-matrix", "t", "--year", "0001"}, first_year},
      {{"check-prices", "--fail-on", "obsolete,missing,errors"}, every_kind},
      {{"check-stations", "tolls.json"}, command(Command::CheckStations, "tolls.json")},
      {{"-q", "check-stations", "--fail-on=unmatched", "tolls.json", "--report", "r.json", "-j2",
        "--prices", "p2", "--html", "v.html"},
       stations_checked},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_command_line(c.args);
    const auto* options = std::get_if<RunOptions>(&parsed);
    // The std::get in the message runs only if the assertion fails, when the variant does hold an
    // EarlyExit. ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(options, nullptr) << shown(c.args) << ": " << std::get<EarlyExit>(parsed).err;
    EXPECT_TRUE(*options == c.expected) << shown(c.args);
  }
}

// Two kinds of refusal differ in what they print. A missing or unknown command, an unknown option
// or one of another command brings the usage lines on stdout, while a bad or missing value brings
// just its reason on stderr.
TEST(ParseCommandLineTest, RefusesWhatCannotRunWithStatus64) {
  const std::string usage(usage_text);
  struct Case {
    Args args;
    std::string out;  // the usage lines, or nothing
    std::string err;
  };
  // Messages name an option by its long form even if the short one was typed, so -o without a
  // value is reported as --output. An unknown option is reported as typed, without its "=1", and
  // before an unknown command word. A bad value fails even after a good one for the same option,
  // as in -j 2 -j x. The job count 4294967296 is 2 to the power 32, which would wrap to 0 in 32
  // bits, so it must be refused and not cut down.
  const Case cases[] = {
      // No command, an unknown one, or one without its argument: the usage lines alone.
      {{}, usage, ""},
      {{"check-price"}, usage, ""},
      {{"Check-prices"}, usage, ""},
      {{""}, usage, ""},
      {{"get-prices"}, usage, ""},
      {{"build-matrix", "--quiet"}, usage, ""},
      {{"check-stations"}, usage, ""},
      {{"--prices", "p2"}, usage, ""},
      // Unknown options, before or after the command word.
      {{"--foo"}, usage, "trel-toll-tool: unknown option --foo\n"},
      {{"check-prices", "--foo=1"}, usage, "trel-toll-tool: unknown option --foo\n"},
      {{"-x", "check-prices"}, usage, "trel-toll-tool: unknown option -x\n"},
      {{"check-prices", "-qx"}, usage, "trel-toll-tool: unknown option -x\n"},
      {{"get-prices", "A", "--Prices", "p"}, usage, "trel-toll-tool: unknown option --Prices\n"},
      {{"unknown", "--foo"}, usage, "trel-toll-tool: unknown option --foo\n"},
      // Options of other commands.
      {{"check-prices", "--year", "2020"},
       usage,
       "trel-toll-tool: option --year does not apply to check-prices\n"},
      {{"-o", "x", "check-prices"},
       usage,
       "trel-toll-tool: option --output does not apply to check-prices\n"},
      {{"get-prices", "A", "-q"},
       usage,
       "trel-toll-tool: option --quiet does not apply to get-prices\n"},
      {{"get-prices", "A", "--report", "r"},
       usage,
       "trel-toll-tool: option --report does not apply to get-prices\n"},
      {{"get-prices", "A", "--fail-on", "missing"},
       usage,
       "trel-toll-tool: option --fail-on does not apply to get-prices\n"},
      {{"get-prices", "A", "--html", "v.html"},
       usage,
       "trel-toll-tool: option --html does not apply to get-prices\n"},
      {{"check-stations", "t", "-o", "x"},
       usage,
       "trel-toll-tool: option --output does not apply to check-stations\n"},
      {{"check-stations", "t", "--year", "2020"},
       usage,
       "trel-toll-tool: option --year does not apply to check-stations\n"},
      // Options without their value, or with a bad one: the reason alone.
      {{"build-matrix", "t", "--year"}, "", "trel-toll-tool: option --year needs a value\n"},
      {{"build-matrix", "t", "-q", "-o"}, "", "trel-toll-tool: option --output needs a value\n"},
      {{"build-matrix", "t", "--year", "2020", "--year="},
       "",
       "trel-toll-tool: option --year needs a value\n"},
      {{"check-prices", "--prices", ""}, "", "trel-toll-tool: option --prices needs a value\n"},
      {{"check-prices", "--report="}, "", "trel-toll-tool: option --report needs a value\n"},
      {{"build-matrix", "t", "--html"}, "", "trel-toll-tool: option --html needs a value\n"},
      {{"build-matrix", "t", "--year", "abc"},
       "",
       "trel-toll-tool: option --year: abc is not a year from 1 to 9999\n"},
      {{"build-matrix", "t", "--year", "0"},
       "",
       "trel-toll-tool: option --year: 0 is not a year from 1 to 9999\n"},
      {{"build-matrix", "t", "--year", "10000"},
       "",
       "trel-toll-tool: option --year: 10000 is not a year from 1 to 9999\n"},
      {{"build-matrix", "t", "--year=-2020"},
       "",
       "trel-toll-tool: option --year: -2020 is not a year from 1 to 9999\n"},
      {{"build-matrix", "t", "--year", "2020.5"},
       "",
       "trel-toll-tool: option --year: 2020.5 is not a year from 1 to 9999\n"},
      {{"build-matrix", "t", "--year", " 2020"},
       "",
       "trel-toll-tool: option --year:  2020 is not a year from 1 to 9999\n"},
      {{"check-prices", "-j", "0"},
       "",
       "trel-toll-tool: option --jobs: 0 is not a whole number from 1 up\n"},
      {{"check-prices", "--jobs=-1"},
       "",
       "trel-toll-tool: option --jobs: -1 is not a whole number from 1 up\n"},
      {{"check-prices", "-j", "4294967296"},
       "",
       "trel-toll-tool: option --jobs: 4294967296 is not a whole number from 1 up\n"},
      {{"check-prices", "-j", "2", "-j", "x"},
       "",
       "trel-toll-tool: option --jobs: x is not a whole number from 1 up\n"},
      {{"check-prices", "--fail-on", "missing,bogus"},
       "",
       "trel-toll-tool: option --fail-on: bogus is not one of errors, missing, obsolete, unmatched\n"},
      {{"check-prices", "--fail-on", "Missing"},
       "",
       "trel-toll-tool: option --fail-on: Missing is not one of errors, missing, obsolete, unmatched\n"},
      {{"check-prices", "--fail-on", "errors,"},
       "",
       "trel-toll-tool: option --fail-on: errors, has an empty item\n"},
      {{"check-prices", "--quiet=false"}, "", "trel-toll-tool: option --quiet takes no value\n"},
      // Short forms take their value without "=".
      {{"check-prices", "-q=1"},
       "",
       "trel-toll-tool: option --quiet: the short form -q takes no \"=\"\n"},
      {{"build-matrix", "t", "-o=x.json"},
       "",
       "trel-toll-tool: option --output: the short form -o takes no \"=\"\n"},
      {{"-qo=x.json", "build-matrix", "t"},
       "",
       "trel-toll-tool: option --output: the short form -o takes no \"=\"\n"},
      {{"check-prices", "-j=4"},
       "",
       "trel-toll-tool: option --jobs: the short form -j takes no \"=\"\n"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_command_line(c.args);
    const auto* early = std::get_if<EarlyExit>(&parsed);
    // Stops the test at a line that was wrongly accepted, since the checks below read through the
    // pointer. Those use EXPECT, so one bad row reports status, stdout and stderr together.
    ASSERT_NE(early, nullptr) << shown(c.args);
    EXPECT_EQ(early->status, ExitStatus::Usage) << shown(c.args);
    EXPECT_EQ(early->out, c.out) << shown(c.args);
    EXPECT_EQ(early->err, c.err) << shown(c.args);
  }
}

// Help and version are successes: each row must give status Success and leave stderr empty,
// whatever else is wrong on the line.
TEST(ParseCommandLineTest, HelpWinsOverEveryErrorThenVersion) {
  const std::string usage(usage_text);
  // The full help text comes from the parser itself, so its wording can change without touching
  // the table. std::get throws, and so fails the test, if the line were taken as a run.
  const std::string help = std::get<EarlyExit>(parse_command_line({"check-prices", "--help"})).out;
  // Ties the text to usage_text. The full help is the usage lines, an empty line and more, so it
  // cannot be mistaken for the usage lines that help alone prints.
  ASSERT_TRUE(help.starts_with(usage + "\n")) << help;
  struct Case {
    Args args;
    std::string out;
  };
  // The word help counts wherever it stands before a "--", even in the place of an entry name or
  // after a toll file. Help also wins when it comes before the error, as in the row that ends in a
  // --year without its value. The byte 0xFF occurs in no UTF-8 text, yet help and version still
  // answer.
  const Case cases[] = {
      // Help alone prints the usage lines only.
      {{"help"}, usage},
      {{"-h"}, usage},
      {{"--help"}, usage},
      {{"get-prices", "-h"}, help},
      {{"build-matrix", "tolls.json", "help"}, help},
      {{"get-prices", "help"}, help},
      {{"help", "check-prices"}, help},
      {{"--foo", "--help"}, help},
      {{"unknown", "-h"}, help},
      {{"check-prices", "--year", "abc", "-h"}, help},
      {{"check-prices", "--year", "2020", "--help"}, help},
      {{"-qh", "get-prices"}, help},
      {{"--help", "build-matrix", "t", "--year"}, help},
      {{"--version", "--help"}, help},
      {{"check-prices", "-q=1", "--help"}, help},
      {{"get-prices", "bad \xFF name", "--help"}, help},
      {{"--version", "\xFF"}, "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n"},
      {{"--version"}, "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n"},
      {{"check-prices", "--version", "--foo", "--year", "x"},
       "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n"},
      {{"--version", "-o"}, "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_command_line(c.args);
    const auto* early = std::get_if<EarlyExit>(&parsed);
    ASSERT_NE(early, nullptr) << shown(c.args);
    EXPECT_EQ(early->status, ExitStatus::Success) << shown(c.args);
    EXPECT_EQ(early->out, c.out) << shown(c.args);
    EXPECT_EQ(early->err, "") << shown(c.args);
  }
}

TEST(ParseCommandLineTest, RefusesAnArgumentThatIsNotUtf8WithStatus101) {
  // The byte 0xC3 opens a two-byte UTF-8 sequence that never gets its second byte. Arguments are
  // counted from 1 without the program name, so "p\xC3" is argument 3.
  const auto parsed = parse_command_line({"get-prices", "--prices", "p\xC3", "A"});
  EXPECT_EQ(std::get<EarlyExit>(parsed),
            (EarlyExit{.status = ExitStatus::Fatal,
                       .out = "",
                       .err = "trel-toll-tool: argument 3 is not valid UTF-8\n"}));
}

TEST(ParseCommandLineTest, HelpNamesEveryCommandAndOption) {
  const std::string help = std::get<EarlyExit>(parse_command_line({"check-prices", "--help"})).out;
  for (const std::string name :
       {"check-prices", "get-prices <entry_name>", "build-matrix <toll-file.json>",
        "check-stations <toll-file.json>", "-h,--help", "--version", "--prices DIR", "--year YEAR",
        "-o,--output FILE", "--report FILE", "--html FILE", "-q,--quiet", "--fail-on LIST",
        "-j,--jobs N"}) {
    // The line break, the two spaces and the space behind the name make sure that it heads an
    // entry of the list. A mention inside a sentence or a longer option that starts the same way
    // does not count.
    EXPECT_NE(help.find("\n  " + name + " "), std::string::npos) << name;
  }
  // The help must also name the environment variable that default_obsolescence_year reads its year
  // from.
  EXPECT_NE(help.find("SOURCE_DATE_EPOCH"), std::string::npos);
}
