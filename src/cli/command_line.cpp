#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <string_view>
#include <system_error>

#include "cli/option_table.hpp"
#include "commands/command_table.hpp"
#include "io/utf8_text.hpp"
#include "report/suggestion_phrase.hpp"
#include "stations/edit_distance.hpp"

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

// Where the help's descriptions start, counted from the start of the line, and where its lines
// end at the latest: the width of a small terminal.
constexpr std::size_t help_column = 35;
constexpr std::size_t help_width = 80;

// `text` cut into lines of at most `width` bytes between its words, parted by '\n'.
std::string wrapped(std::string_view text, std::size_t width) {
  std::string lines;
  std::size_t line_length = 0;
  for (const std::string& word : split_fields(text, ' ')) {
    if (line_length > 0 && line_length + 1 + word.size() > width) {
      lines += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      lines += ' ';
      ++line_length;
    }
    lines += word;
    line_length += word.size();
  }
  return lines;
}

// A description of the help, wrapped, its lines after the first indented to the column.
std::string help_description(std::string_view text) {
  std::string lines = wrapped(text, help_width - help_column);
  for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) {
    lines.insert(at + 1, help_column, ' ');
  }
  return lines;
}

// The help's list of the commands, each with its argument and summary.
std::string commands_section() {
  std::string section = "\nCommands:\n";
  for (const CommandRow& row : command_table()) {
    std::string words(row.word);
    if (!row.argument_name.empty()) {
      words += ' ';
      words += row.argument_name;
    }
    section += fmt::format("  {:<{}}{}\n", words, help_column - 2, help_description(row.summary));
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

EarlyExit usage_error(std::string_view message) {
  return EarlyExit{.status = ExitStatus::Usage,
                   .out = usage_lines(),
                   .err = fmt::format("trel-toll-tool: {}\n", message)};
}

EarlyExit value_error(std::string_view message) {
  return EarlyExit{
      .status = ExitStatus::Usage, .out = "", .err = fmt::format("trel-toll-tool: {}\n", message)};
}

// The words a mistyped `word` may have been meant as: every command word, "help" and every long
// option with its dashes; the options first when `word` is one.
std::vector<std::string> known_words(std::string_view word) {
  std::vector<std::string> commands;
  for (const CommandRow& row : command_table()) {
    commands.emplace_back(row.word);
  }
  commands.emplace_back("help");
  std::vector<std::string> options;
  for (const OptionRow& row : option_table()) {
    options.push_back("--" + std::string(row.long_name));
  }
  std::vector<std::string>& first = word.starts_with('-') ? options : commands;
  std::vector<std::string>& then = word.starts_with('-') ? commands : options;
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// `word` without the dashes it starts with.
std::string_view without_dashes(std::string_view word) {
  return word.substr(std::min(word.find_first_not_of('-'), word.size()));
}

// The known words that `word` is a close mistyping of, dashes aside: those at the fewest typing
// mistakes, when that is at most one for a word of three or four letters and two from five on.
// A shorter word, or one far from every known word, gets none: a suggestion that is merely the
// least distant misleads.
std::vector<std::string> close_words(std::string_view word) {
  const std::string_view stem = without_dashes(word);
  const int limit = stem.size() < 3 ? 0 : stem.size() < 5 ? 1 : 2;
  std::vector<std::string> closest;
  int best = limit + 1;
  for (std::string& known : known_words(word)) {
    const std::string_view known_stem = without_dashes(known);
    // `help` and `--help` are one suggestion: the first, of the word's kind.
    const bool same_stem_listed = std::any_of(
        closest.begin(), closest.end(),
        [&](const std::string& listed) { return without_dashes(listed) == known_stem; });
    if (known == word || same_stem_listed) {
      continue;
    }
    const int distance = edit_distance(stem, known_stem, limit);
    if (distance < best) {
      best = distance;
      closest.clear();
    }
    if (distance == best && distance <= limit) {
      closest.push_back(std::move(known));
    }
  }
  return closest;
}

// "WHAT WORD", followed by " (did you mean ...?)" when it is close to a known word.
std::string unknown_word_message(std::string_view what, std::string_view word) {
  // A word that is empty or holds a blank is quoted, so that the message shows where it ends.
  const bool quoted = word.empty() || word.find_first_of(" \t") != std::string_view::npos;
  const std::string shown = quoted ? fmt::format("\"{}\"", word) : std::string(word);
  const std::vector<std::string> close = close_words(word);
  if (close.empty()) {
    return fmt::format("{} {}", what, shown);
  }
  return fmt::format("{} {} ({})", what, shown, suggestion_phrase(close));
}

// What a walk through the words finds before CLI11 reads them: whether help or the version is
// asked for, where the command word stands, and the first word that CLI11 would misread.
struct WordScan {
  bool help = false;
  bool version = false;
  std::optional<std::size_t> command_word{};  // its index
  std::size_t mark = std::string::npos;       // the index of the `--` that ends the options
  std::optional<EarlyExit> problem{};         // about the first misread word
};

// Notes `problem` when it is the first.
void note(WordScan& scan, EarlyExit problem) {
  if (!scan.problem) {
    scan.problem = std::move(problem);
  }
}

// Reads the value of the option `row` from the word after it at `args[*i + 1]`,
// moving `*i` past it. A path that starts with "-" (but "-" alone) is no value: it is an option
// given by mistake, or needs the joined form; that word is then read on its own.
void take_next_word(const std::vector<std::string>& args, std::size_t* i, const OptionRow& row,
                    WordScan& scan) {
  if (*i + 1 == args.size()) {
    note(scan, value_error(fmt::format("option --{} needs a value", row.long_name)));
    return;
  }
  const std::string& value = args[*i + 1];
  if (row.takes_path() && value.starts_with('-') && value != "-") {
    note(scan, value_error(fmt::format(
                   "option --{} needs a value, not {} (write --{}={} or ./{} for a name that "
                   "starts with -)",
                   row.long_name, value, row.long_name, value, value)));
    return;
  }
  ++*i;
}

// Scans `word`, a word of single-dash options (`-q`, `-qj4`, `-ofile`) at `args[*i]`.
void scan_short_options(const std::vector<std::string>& args, std::size_t* i, WordScan& scan) {
  const std::string_view word = args[*i];
  // `-help`, `-jobs`: a long option with a dash too few, not `-h` then `-e`.
  if (const OptionRow* row = find_long_option(word.substr(1)); row != nullptr) {
    note(scan, usage_error(unknown_word_message("unknown option", word)));
    return;
  }
  bool help = false;
  for (std::size_t at = 1; at < word.size(); ++at) {
    const OptionRow* row = find_short_option(word[at]);
    if (row == nullptr) {
      // `-qiet`: a long option mistyped; `-qx`: an unknown letter among known ones.
      const std::string letter{'-', word[at]};
      const bool mistyped_long = !close_words(word).empty();
      note(scan, usage_error(unknown_word_message(
                     "unknown option", mistyped_long ? word : std::string_view(letter))));
      return;
    }
    const std::string_view rest = word.substr(at + 1);
    if (rest.starts_with('=')) {
      // CLI11 would take `-o=x.json` as the file "=x.json" and `-q=1` as the options "-=" and "-1".
      note(scan, value_error(fmt::format("option --{}: the short form -{} takes no \"=\"",
                                         row->long_name, row->short_name)));
      return;
    }
    if (row->takes_value()) {
      if (rest.empty()) {
        take_next_word(args, i, *row, scan);
      }
      break;  // the rest of the word is the value
    }
    help = help || row->long_name == "help";
  }
  scan.help = scan.help || help;
}

// Walks the words as CLI11 reads them: options with their values, the words that are not
// options, and after `--` only those.
WordScan scan_words(const std::vector<std::string>& args) {
  WordScan scan;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (scan.mark == std::string::npos && word == "--") {
      scan.mark = i;
      continue;
    }
    if (scan.mark != std::string::npos || word == "-" || !word.starts_with('-')) {
      if (!scan.command_word) {
        scan.command_word = i;
      }
      continue;
    }
    if (!word.starts_with("--")) {
      scan_short_options(args, &i, scan);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(2, equals - std::min(equals, std::size_t{2}));
    const OptionRow* row = find_long_option(name);
    if (row == nullptr) {
      note(scan, usage_error(unknown_word_message("unknown option", word.substr(0, equals))));
      continue;
    }
    scan.help = scan.help || name == "help";
    scan.version = scan.version || name == "version";
    if (row->takes_value() && equals == std::string_view::npos) {
      take_next_word(args, &i, *row, scan);
    }
  }
  // The word help in the command word's place asks for the help; after `--` it is a word like
  // any other, a toll file's name say.
  if (scan.command_word && *scan.command_word < scan.mark && args[*scan.command_word] == "help") {
    scan.help = true;
  }
  return scan;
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

// The kinds that `list` names, or why it names none. A new kind gets its word here, in the
// message below and in the option's completed values.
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

// The command line's grammar in CLI11's terms, built from the option table: every option of
// every command, and the words that are not options. What a command accepts is checked after
// parsing, so that options may come before the command word and help wins over every error.
class CommandLineParser {
 public:
  CommandLineParser() {
    app_.set_help_flag();  // help is an ordinary flag here, looked at before any error
    app_.allow_extras();   // unknown options are collected and named, not thrown
    app_.formatter(std::make_shared<HelpFormatter>());
    for (const OptionRow& row : option_table()) {
      std::string names = "--" + std::string(row.long_name);
      if (row.short_name != 0) {
        names = std::string{'-', row.short_name, ','} + names;
      }
      // CLI11 indents the lines of a description itself.
      std::string description = wrapped(row.description, help_width - help_column);
      if (row.option) {
        description += "\n" + wrapped(commands_phrase(*row.option), help_width - help_column);
      }
      CLI::Option* option = nullptr;
      if (row.takes_value()) {
        option = app_.add_option(names)
                     ->type_name(std::string(row.value_name))
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      } else {
        option = app_.add_flag(names);
      }
      option->description(description);
      options_.push_back({&row, option});
    }
    words_ = app_.add_option("words")->group("")->expected(-1)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
  }
  CommandLineParser(const CommandLineParser&) = delete;
  CommandLineParser& operator=(const CommandLineParser&) = delete;

  std::variant<RunOptions, EarlyExit> parse(const std::vector<std::string>& args);

 private:
  // The option `option`'s last value, when it was given.
  [[nodiscard]] std::optional<std::string> value(CommandOption option) const {
    const CLI::Option* given = find(option);
    if (given->count() == 0) {
      return std::nullopt;
    }
    return given->as<std::string>();
  }
  [[nodiscard]] bool given(CommandOption option) const { return find(option)->count() > 0; }
  [[nodiscard]] const CLI::Option* find(CommandOption option) const {
    return std::find_if(options_.begin(), options_.end(),
                        [&](const ParsedOption& parsed) { return parsed.row->option == option; })
        ->option;
  }

  std::optional<EarlyExit> check_options_apply(const CommandRow& command) const;
  std::optional<EarlyExit> read_values(const CommandRow& command, RunOptions& options) const;

  struct ParsedOption {
    const OptionRow* row = nullptr;
    CLI::Option* option = nullptr;
  };

  CLI::App app_{"", "trel-toll-tool"};
  std::vector<ParsedOption> options_;  // in the order of the option table
  CLI::Option* words_ = nullptr;       // the command word, its argument and any words after them
};

std::optional<EarlyExit> CommandLineParser::check_options_apply(const CommandRow& command) const {
  for (const ParsedOption& parsed : options_) {
    if (parsed.row->option && parsed.option->count() > 0 && !command.takes(*parsed.row->option)) {
      return usage_error(
          fmt::format("option --{} does not apply to {}", parsed.row->long_name, command.word));
    }
  }
  return std::nullopt;
}

std::optional<EarlyExit> CommandLineParser::read_values(const CommandRow& command,
                                                        RunOptions& options) const {
  for (const ParsedOption& parsed : options_) {
    if (parsed.option->count() == 0) {
      continue;
    }
    if (parsed.row->takes_value() && parsed.option->as<std::string>().empty()) {
      return value_error(fmt::format("option --{} needs a value", parsed.row->long_name));
    }
    if (!parsed.row->takes_value()) {
      for (const std::string& flag : parsed.option->results()) {
        // A bare flag gives "true"; `--quiet=...` gives what follows the sign.
        if (flag != "true") {
          return value_error(fmt::format("option --{} takes no value", parsed.row->long_name));
        }
      }
    }
  }
  options.price_directory = value(CommandOption::Prices).value_or(options.price_directory);
  if (const auto year = value(CommandOption::Year)) {
    const auto number = whole_number<std::uint16_t>(*year);
    if (!number || *number < 1 || *number > 9999) {
      return value_error(fmt::format("option --year: {} is not a year from 1 to 9999", *year));
    }
    options.year = *number;
  }
  if (command.takes(CommandOption::Output)) {
    options.output = value(CommandOption::Output).value_or(std::string(default_output));
  }
  options.report = value(CommandOption::Report);
  options.html = value(CommandOption::Html);
  options.quiet = given(CommandOption::Quiet);
  options.progress = !given(CommandOption::NoProgress);
  if (const auto list = value(CommandOption::FailOn)) {
    auto kinds = fail_on_kinds(*list);
    if (const auto* why = std::get_if<std::string>(&kinds)) {
      return value_error(fmt::format("option --fail-on: {}", *why));
    }
    options.fail_on = std::get<FailOn>(kinds);
  }
  if (const auto jobs = value(CommandOption::Jobs)) {
    const auto threads = whole_number<std::uint32_t>(*jobs);
    if (!threads || *threads < 1) {
      return value_error(fmt::format("option --jobs: {} is not a whole number from 1 up", *jobs));
    }
    options.jobs = JobCount{.threads = *threads};
  }
  return std::nullopt;
}

std::variant<RunOptions, EarlyExit> CommandLineParser::parse(const std::vector<std::string>& args) {
  const WordScan scan = scan_words(args);
  std::optional<std::string> parse_problem;
  try {
    // CLI11 takes the words last one first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app_.parse(reversed);
  } catch (const CLI::ParseError& error) {
    // What CLI11 refuses is an option that ends the line without its value, which the scan
    // names first. Its message starts with the option's name.
    const std::string_view what = error.what();
    parse_problem = fmt::format("option {} needs a value", what.substr(0, what.find(':')));
  }

  if (scan.help) {
    return EarlyExit{.status = ExitStatus::Success, .out = app_.help(), .err = ""};
  }
  if (scan.version) {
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
  if (scan.problem) {
    return *scan.problem;
  }
  if (parse_problem) {
    return value_error(*parse_problem);
  }

  const std::vector<std::string>& words = words_->results();
  if (words.empty()) {
    return usage_error("no command given (--help lists them)");
  }
  // Command words are compared byte for byte: no trimming, no case folding.
  const CommandRow* command = find_command(words.front());
  if (command == nullptr) {
    return usage_error(unknown_word_message("unknown command", words.front()));
  }
  if (command->argument != CommandArgument::None && words.size() < 2) {
    return usage_error(fmt::format("{} needs {}", command->word, command->argument_noun));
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
