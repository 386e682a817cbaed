#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "io/utf8_text.hpp"

namespace {

constexpr std::string_view usage_lines =
    "trel-toll-tool build-matrix <toll-file.json>\n"
    "trel-toll-tool get-prices <entry_name>\n"
    "trel-toll-tool check-prices\n";

constexpr std::string_view commands_section =
    "\n"
    "Commands:\n"
    "  check-prices                     load every price table, report the files, the audit and\n"
    "                                   the number of prices kept\n"
    "  get-prices <entry_name>          list the prices from one station (name in normal form)\n"
    "  build-matrix <toll-file.json>    rebuild the toll file's price matrices and write it out\n"
    "  check-stations <toll-file.json>  name the toll file's stations that match no price station,\n"
    "                                   suggest the price tables' spelling and the alias lines\n";

// Commands as bits, for the commands an option applies to.
using CommandSet = std::uint8_t;
constexpr CommandSet command_bit(Command command) {
  return static_cast<CommandSet>(1U << static_cast<unsigned>(command));
}
constexpr CommandSet all_commands =
    command_bit(Command::CheckPrices) | command_bit(Command::GetPrices) |
    command_bit(Command::BuildMatrix) | command_bit(Command::CheckStations);
// The commands that hand their findings to reports.
constexpr CommandSet report_commands = command_bit(Command::CheckPrices) |
                                       command_bit(Command::BuildMatrix) |
                                       command_bit(Command::CheckStations);

// A command and whether it takes an argument; its word is `command_name(command)`.
struct CommandWord {
  Command command = Command::CheckPrices;
  bool takes_argument = false;
};
// In the order the help names them. A new command gets its line here and its word in
// `command_name`, a line in `commands_section`, its bit in the sets above that name the commands an
// option applies to, and its argument in `CommandLineParser::parse`.
constexpr CommandWord command_words[] = {
    {Command::CheckPrices, false},
    {Command::GetPrices, true},
    {Command::BuildMatrix, true},
    {Command::CheckStations, true},
};

// "for build-matrix", "for check-prices and build-matrix", "for every command".
std::string commands_phrase(CommandSet commands) {
  if (commands == all_commands) {
    return "for every command";
  }
  std::vector<std::string_view> words;
  for (const CommandWord& word : command_words) {
    if ((commands & command_bit(word.command)) != 0) {
      words.push_back(command_name(word.command));
    }
  }
  std::string phrase = "for ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      phrase += i + 1 == words.size() ? " and " : ", ";
    }
    phrase += words[i];
  }
  return phrase;
}

// The help: the usage lines, the commands, then the options as CLI11 lays them out.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(35); }
  std::string make_help(const CLI::App* app, std::string /*name*/,
                        CLI::AppFormatMode mode) const override {
    std::string options = make_groups(app, mode);
    // CLI11 ends the last group with a blank line.
    while (options.ends_with("\n\n")) {
      options.pop_back();
    }
    return std::string(usage_lines) + std::string(commands_section) + options;
  }
};

// The command line's grammar in CLI11's terms: every option of every command, and the words
// that are not options. What a command accepts is checked after parsing, so that options may
// come before the command word and help wins over every error.
//
// A new option is added in the constructor (`add_value` or `add_flag`, with the commands it
// applies to; the help lists options in the order they are added), kept in a member, and read
// into `RunOptions` in `read_values`.
class CommandLineParser {
 public:
  CommandLineParser() {
    app_.set_help_flag();  // help is an ordinary flag here, looked at before any error
    app_.allow_extras();   // unknown options are collected and named, not thrown
    app_.formatter(std::make_shared<HelpFormatter>());
    help_ = app_.add_flag("-h,--help")->description("print this help and end");
    version_ = app_.add_flag("--version")->description("print the program's version and end");
    prices_ = add_value("--prices", "DIR", "the price directory (default: prices)", all_commands);
    year_ = add_value("--year", "YEAR",
                      "prices from a year before YEAR (1 to 9999) are obsolete\n"
                      "(default: the UTC year of SOURCE_DATE_EPOCH, else of today)",
                      command_bit(Command::BuildMatrix));
    output_ =
        add_value("-o,--output", "FILE", "where the rebuilt toll file goes (default: out.json)",
                  command_bit(Command::BuildMatrix));
    report_ = add_value("--report", "FILE", "also write the JSON report to FILE", report_commands);
    html_ =
        add_value("--html", "FILE", "also write the HTML view of the run to FILE", report_commands);
    quiet_ =
        add_flag("-q,--quiet", "leave the per-price lines out of standard output", report_commands);
    fail_on_ = add_value("--fail-on", "LIST",
                         "end with status 1 when the finished run found any of LIST,\n"
                         "a comma-separated list of errors, missing, obsolete, unmatched",
                         report_commands);
    jobs_ = add_value("-j,--jobs", "N", "the number of threads, at least 1 (default: one per core)",
                      all_commands);
    words_ = app_.add_option("words")->group("")->expected(-1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
  }
  CommandLineParser(const CommandLineParser&) = delete;
  CommandLineParser& operator=(const CommandLineParser&) = delete;

  std::variant<RunOptions, EarlyExit> parse(const std::vector<std::string>& args);

 private:
  CLI::Option* add_value(std::string names, std::string value_name, std::string description,
                         CommandSet commands) {
    CLI::Option* option = app_.add_option(names)
                              ->description(describe(description, commands))
                              ->type_name(value_name)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    scoped_.push_back({option, commands});
    values_.push_back(option);
    return option;
  }
  CLI::Option* add_flag(std::string names, std::string description, CommandSet commands) {
    CLI::Option* option = app_.add_flag(names)->description(describe(description, commands));
    scoped_.push_back({option, commands});
    return option;
  }
  static std::string describe(std::string description, CommandSet commands) {
    return description + "\n" + commands_phrase(commands);
  }

  std::optional<EarlyExit> check_short_forms(const std::vector<std::string>& args) const;
  std::optional<EarlyExit> check_options_apply(Command command) const;
  std::optional<EarlyExit> read_values(RunOptions& options) const;

  struct ScopedOption {
    CLI::Option* option = nullptr;
    CommandSet commands = 0;
  };

  CLI::App app_{"", "trel-toll-tool"};
  std::vector<ScopedOption> scoped_;  // every option but help and version, with its commands
  std::vector<CLI::Option*> values_;  // the options that take a value
  CLI::Option* words_ = nullptr;      // the command word, its argument and any words after them
  CLI::Option* help_ = nullptr;
  CLI::Option* version_ = nullptr;
  CLI::Option* prices_ = nullptr;
  CLI::Option* year_ = nullptr;
  CLI::Option* output_ = nullptr;
  CLI::Option* report_ = nullptr;
  CLI::Option* html_ = nullptr;
  CLI::Option* quiet_ = nullptr;
  CLI::Option* fail_on_ = nullptr;
  CLI::Option* jobs_ = nullptr;
};

EarlyExit usage_error(std::string message) {
  return EarlyExit{.status = ExitStatus::Usage,
                   .out = std::string(usage_lines),
                   .err = message.empty() ? "" : "trel-toll-tool: " + message + "\n"};
}

EarlyExit value_error(std::string message) {
  return EarlyExit{
      .status = ExitStatus::Usage, .out = "", .err = "trel-toll-tool: " + message + "\n"};
}

// The option's name as an unknown word gives it: `--foo` of `--foo=bar`, `-x` of `-xyz`.
std::string_view option_name_of(std::string_view word) {
  if (word.starts_with("--")) {
    return word.substr(0, word.find('='));
  }
  return word.substr(0, 2);
}

// The whole of `text` as a number of type T, or nothing.
template <typename T>
std::optional<T> whole_number(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The kinds that `list` names, or why it names none. A new kind gets its word here and in the
// message below.
std::variant<FailOn, std::string> fail_on_kinds(std::string_view list) {
  FailOn kinds;
  for (const std::string& kind : split_fields(list, ',')) {
    if (kind == "errors") {
      kinds.errors = true;
    } else if (kind == "missing") {
      kinds.missing = true;
    } else if (kind == "obsolete") {
      kinds.obsolete = true;
    } else if (kind == "unmatched") {
      kinds.unmatched = true;
    } else if (kind.empty()) {
      return fmt::format("{} has an empty item", list);
    } else {
      return fmt::format("{} is not one of errors, missing, obsolete, unmatched", kind);
    }
  }
  return kinds;
}

// The words of `args` before the `--` that ends the options, if there is one.
std::span<const std::string> words_before_the_mark(const std::vector<std::string>& args) {
  const auto mark = std::find(args.begin(), args.end(), "--");
  return {args.begin(), mark};
}

std::optional<EarlyExit> CommandLineParser::check_short_forms(
    const std::vector<std::string>& args) const {
  for (const std::string& word : words_before_the_mark(args)) {
    if (!word.starts_with('-') || word.starts_with("--")) {
      continue;
    }
    // CLI11 would take `-o=x.json` as the value "=x.json" and `-q=1` as the options "-=" and
    // "-1": a short option, alone or after others in one word, takes its value without "=".
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals < 2) {
      continue;
    }
    const std::string_view letters = std::string_view(word).substr(1, equals - 1);
    const bool all_options = std::all_of(letters.begin(), letters.end(), [&](char letter) {
      return app_.get_option_no_throw(std::string{'-', letter}) != nullptr;
    });
    // The word of a value, as in `--prices -q=1`, is no option.
    const bool a_value =
        std::any_of(values_.begin(), values_.end(), [&](const CLI::Option* option) {
          const auto& results = option->results();
          return std::find(results.begin(), results.end(), word) != results.end();
        });
    if (all_options && !a_value) {
      const CLI::Option* option = app_.get_option_no_throw(std::string{'-', letters.back()});
      return value_error(fmt::format("option {}: the short form -{} takes no \"=\"",
                                     option->get_name(), letters.back()));
    }
  }
  return std::nullopt;
}

std::optional<EarlyExit> CommandLineParser::check_options_apply(Command command) const {
  for (const ScopedOption& scoped : scoped_) {
    if (scoped.option->count() > 0 && (scoped.commands & command_bit(command)) == 0) {
      return usage_error(fmt::format("option {} does not apply to {}", scoped.option->get_name(),
                                     command_name(command)));
    }
  }
  return std::nullopt;
}

std::optional<EarlyExit> CommandLineParser::read_values(RunOptions& options) const {
  for (const CLI::Option* option : values_) {
    if (option->count() > 0 && option->as<std::string>().empty()) {
      return value_error(fmt::format("option {} needs a value", option->get_name()));
    }
  }
  // The last value of an option, when it was given.
  auto value = [](const CLI::Option* option) -> std::optional<std::string> {
    if (option->count() == 0) {
      return std::nullopt;
    }
    return option->as<std::string>();
  };
  options.price_directory = value(prices_).value_or(options.price_directory);
  if (const auto year = value(year_)) {
    const auto number = whole_number<std::uint16_t>(*year);
    if (!number || *number < 1 || *number > 9999) {
      return value_error(fmt::format("option --year: {} is not a year from 1 to 9999", *year));
    }
    options.year = *number;
  }
  if (options.command == Command::BuildMatrix) {
    options.output = value(output_).value_or("out.json");
  }
  options.report = value(report_);
  options.html = value(html_);
  for (const std::string& given : quiet_->results()) {
    // A bare flag gives "true"; `--quiet=...` gives what follows the sign.
    if (given != "true") {
      return value_error("option --quiet takes no value");
    }
  }
  options.quiet = quiet_->count() > 0;
  if (const auto list = value(fail_on_)) {
    auto kinds = fail_on_kinds(*list);
    if (const auto* why = std::get_if<std::string>(&kinds)) {
      return value_error(fmt::format("option --fail-on: {}", *why));
    }
    options.fail_on = std::get<FailOn>(kinds);
  }
  if (const auto jobs = value(jobs_)) {
    const auto threads = whole_number<std::uint32_t>(*jobs);
    if (!threads || *threads < 1) {
      return value_error(fmt::format("option --jobs: {} is not a whole number from 1 up", *jobs));
    }
    options.jobs = JobCount{.threads = *threads};
  }
  return std::nullopt;
}

std::variant<RunOptions, EarlyExit> CommandLineParser::parse(const std::vector<std::string>& args) {
  std::optional<std::string> parse_problem;
  try {
    // CLI11 takes the words last one first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app_.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // What CLI11 refuses is an option that ends the line without its value: every other word
    // was read, a help flag or version flag before it included. Its message starts with the
    // option's name.
    const std::string_view what = error.what();
    parse_problem = fmt::format("option {} needs a value", what.substr(0, what.find(':')));
  }

  const std::vector<std::string>& words = words_->results();
  // After `--`, "help" is a word like any other: a toll file's name, say.
  const std::span<const std::string> before_the_mark = words_before_the_mark(args);
  const auto help_words = std::count(words.begin(), words.end(), "help");
  const auto help_words_after_the_mark = std::count(
      args.begin() + static_cast<std::ptrdiff_t>(before_the_mark.size()), args.end(), "help");
  if (help_->count() > 0 || help_words > help_words_after_the_mark) {
    // Help alone prints the usage lines only, as it always has.
    return EarlyExit{.status = ExitStatus::Success,
                     .out = args.size() == 1 ? std::string(usage_lines) : app_.help(),
                     .err = ""};
  }
  if (version_->count() > 0) {
    return EarlyExit{.status = ExitStatus::Success,
                     .out = "trel-toll-tool " TREL_TOLL_TOOL_VERSION "\n",
                     .err = ""};
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!is_valid_utf8(args[i])) {
      return EarlyExit{
          .status = ExitStatus::Fatal,
          .out = "",
          .err = fmt::format("trel-toll-tool: argument {} is not valid UTF-8\n", i + 1)};
    }
  }
  if (parse_problem) {
    return value_error(*parse_problem);
  }
  if (auto short_form = check_short_forms(args)) {
    return *short_form;
  }
  // CLI11 keeps the `--` that ended the options among the words it did not take.
  for (const std::string& unknown : app_.remaining()) {
    if (unknown != "--") {
      return usage_error(fmt::format("unknown option {}", option_name_of(unknown)));
    }
  }

  // Command words are compared byte for byte: no trimming, no case folding.
  const auto* word = std::find_if(
      std::begin(command_words), std::end(command_words), [&](const CommandWord& command) {
        return !words.empty() && command_name(command.command) == words.front();
      });
  if (word == std::end(command_words) || (word->takes_argument && words.size() < 2)) {
    return usage_error("");
  }
  RunOptions options;
  options.command = word->command;
  if (options.command == Command::GetPrices) {
    options.entry_name = words[1];
  } else if (options.command == Command::BuildMatrix || options.command == Command::CheckStations) {
    options.toll_file = words[1];
  }
  if (auto not_applicable = check_options_apply(options.command)) {
    return *not_applicable;
  }
  if (auto bad_value = read_values(options)) {
    return *bad_value;
  }
  return options;
}

}  // namespace

std::variant<RunOptions, EarlyExit> parse_command_line(const std::vector<std::string>& args) {
  CommandLineParser parser;
  return parser.parse(args);
}
