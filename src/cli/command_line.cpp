#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <system_error>

#include "commands/command_table.hpp"
#include "io/utf8_text.hpp"

namespace {

// Where build-matrix writes the rebuilt toll file when no other file is given.
constexpr std::string_view default_output = "out.json";

// The usage lines: "trel-toll-tool WORD ARGUMENT" for each command that has a place among them.
std::string usage_lines() {
  std::vector<const CommandRow*> listed;
  for (const CommandRow& row : command_table()) {
    if (row.usage_line > 0) {
      listed.push_back(&row);
    }
  }
  std::sort(listed.begin(), listed.end(),
            [](const CommandRow* a, const CommandRow* b) { return a->usage_line < b->usage_line; });
  std::string lines;
  for (const CommandRow* row : listed) {
    lines += fmt::format("trel-toll-tool {}{}{}\n", row->word,
                         row->argument_name.empty() ? "" : " ", row->argument_name);
  }
  return lines;
}

// Where the help's descriptions start, counted from the start of the line.
constexpr std::size_t help_column = 35;

// The help's list of the commands, each with its argument and summary.
std::string commands_section() {
  std::string section = "\nCommands:\n";
  for (const CommandRow& row : command_table()) {
    std::string words(row.word);
    if (!row.argument_name.empty()) {
      words += ' ';
      words += row.argument_name;
    }
    std::string summary(row.summary);
    for (std::size_t at = summary.find('\n'); at != std::string::npos;
         at = summary.find('\n', at + 1)) {
      summary.insert(at + 1, help_column, ' ');
    }
    section += fmt::format("  {:<{}}{}\n", words, help_column - 2, summary);
  }
  return section;
}

// "for build-matrix", "for check-prices and build-matrix", "for every command": the commands
// that take `option`, in the order the help names them.
std::string commands_phrase(CommandOption option) {
  std::vector<std::string_view> words;
  for (const CommandRow& row : command_table()) {
    if (row.takes(option)) {
      words.push_back(row.word);
    }
  }
  if (words.size() == command_table().size()) {
    return "for every command";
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
  HelpFormatter() { column_width(help_column); }
  std::string make_help(const CLI::App* app, std::string /*name*/,
                        CLI::AppFormatMode mode) const override {
    std::string options = make_groups(app, mode);
    // CLI11 ends the last group with a blank line.
    while (options.ends_with("\n\n")) {
      options.pop_back();
    }
    return usage_lines() + commands_section() + options;
  }
};

// The command line's grammar in CLI11's terms: every option of every command, and the words
// that are not options. What a command accepts is checked after parsing, so that options may
// come before the command word and help wins over every error.
//
// A new option is added in the constructor (`add_value` or `add_flag`; the help lists options in
// the order they are added), kept in a member, read into `RunOptions` in `read_values`, and
// named in the rows of the commands that take it.
class CommandLineParser {
 public:
  CommandLineParser() {
    app_.set_help_flag();  // help is an ordinary flag here, looked at before any error
    app_.allow_extras();   // unknown options are collected and named, not thrown
    app_.formatter(std::make_shared<HelpFormatter>());
    help_ = app_.add_flag("-h,--help")->description("print this help and end");
    version_ = app_.add_flag("--version")->description("print the program's version and end");
    prices_ = add_value("--prices", "DIR", "the price directory (default: prices)",
                        CommandOption::Prices);
    year_ = add_value("--year", "YEAR",
                      "prices from a year before YEAR (1 to 9999) are obsolete\n"
                      "(default: the UTC year of SOURCE_DATE_EPOCH, else of today)",
                      CommandOption::Year);
    output_ =
        add_value("-o,--output", "FILE", "where the rebuilt toll file goes (default: out.json)",
                  CommandOption::Output);
    report_ =
        add_value("--report", "FILE", "also write the JSON report to FILE", CommandOption::Report);
    html_ = add_value("--html", "FILE", "also write the HTML view of the run to FILE",
                      CommandOption::Html);
    quiet_ = add_flag("-q,--quiet", "leave the per-price lines out of standard output",
                      CommandOption::Quiet);
    fail_on_ = add_value("--fail-on", "LIST",
                         "end with status 1 when the finished run found any of LIST,\n"
                         "a comma-separated list of errors, missing, obsolete, unmatched",
                         CommandOption::FailOn);
    jobs_ = add_value("-j,--jobs", "N", "the number of threads, at least 1 (default: one per core)",
                      CommandOption::Jobs);
    words_ = app_.add_option("words")->group("")->expected(-1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
  }
  CommandLineParser(const CommandLineParser&) = delete;
  CommandLineParser& operator=(const CommandLineParser&) = delete;

  std::variant<RunOptions, EarlyExit> parse(const std::vector<std::string>& args);

 private:
  CLI::Option* add_value(std::string names, std::string value_name, std::string description,
                         CommandOption which) {
    CLI::Option* option = app_.add_option(names)
                              ->description(describe(description, which))
                              ->type_name(value_name)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    scoped_.push_back({option, which});
    values_.push_back(option);
    return option;
  }
  CLI::Option* add_flag(std::string names, std::string description, CommandOption which) {
    CLI::Option* option = app_.add_flag(names)->description(describe(description, which));
    scoped_.push_back({option, which});
    return option;
  }
  static std::string describe(std::string description, CommandOption which) {
    return description + "\n" + commands_phrase(which);
  }

  std::optional<EarlyExit> check_short_forms(const std::vector<std::string>& args) const;
  std::optional<EarlyExit> check_options_apply(const CommandRow& command) const;
  std::optional<EarlyExit> read_values(const CommandRow& command, RunOptions& options) const;

  struct ScopedOption {
    CLI::Option* option = nullptr;
    CommandOption which = CommandOption::Prices;
  };

  CLI::App app_{"", "trel-toll-tool"};
  std::vector<ScopedOption> scoped_;  // every option but help and version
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
                   .out = usage_lines(),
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

std::optional<EarlyExit> CommandLineParser::check_options_apply(const CommandRow& command) const {
  for (const ScopedOption& scoped : scoped_) {
    if (scoped.option->count() > 0 && !command.takes(scoped.which)) {
      return usage_error(
          fmt::format("option {} does not apply to {}", scoped.option->get_name(), command.word));
    }
  }
  return std::nullopt;
}

std::optional<EarlyExit> CommandLineParser::read_values(const CommandRow& command,
                                                        RunOptions& options) const {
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
  if (command.takes(CommandOption::Output)) {
    options.output = value(output_).value_or(std::string(default_output));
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
                     .out = args.size() == 1 ? usage_lines() : app_.help(),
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
  const CommandRow* command = words.empty() ? nullptr : find_command(words.front());
  if (command == nullptr || (command->argument != CommandArgument::None && words.size() < 2)) {
    return usage_error("");
  }
  RunOptions options;
  options.command = command->command;
  if (command->argument == CommandArgument::EntryName) {
    options.entry_name = words[1];
  } else if (command->argument == CommandArgument::TollFile) {
    options.toll_file = words[1];
  }
  if (auto not_applicable = check_options_apply(*command)) {
    return *not_applicable;
  }
  if (auto bad_value = read_values(*command, options)) {
    return *bad_value;
  }
  return options;
}

}  // namespace

std::variant<RunOptions, EarlyExit> parse_command_line(const std::vector<std::string>& args) {
  CommandLineParser parser;
  return parser.parse(args);
}
