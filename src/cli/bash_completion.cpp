/*
 * Builds a bash script as text by filling one format template from the option and command tables.
 * Option rows become word lists for `compgen` and `|`-joined `case` patterns, while command rows
 * become the `case` arms that narrow the options once a command word is typed. The script carries
 * these lists inside it and does not run the program to complete a word, so it has to be written
 * again after either table changes.
 */
#include "cli/bash_completion.hpp"

#include <fmt/format.h>

#include <string_view>
#include <vector>

#include "cli/option_table.hpp"
#include "commands/command_table.hpp"

namespace {

// The names of `row` as the command line takes them: "-o --output".
std::string names_of(const OptionRow& row) {
  std::string names;
  // A row without a letter holds 0, which would otherwise put a zero character in the script: jobs
  // gives "-j --jobs", year just "--year".
  if (row.short_name != 0) {
    names = fmt::format("-{} ", row.short_name);
  }
  return names + "--" + std::string(row.long_name);
}

// The options that `command` takes, and help and version; every option when it is null.
std::string options_of(const CommandRow* command) {
  std::vector<std::string> names;
  for (const OptionRow& row : option_table()) {
    // The null test comes first because it guards the call through `command`. Help and version
    // have no `option`, so they pass for each command, and that test also guards the dereference.
    if (command == nullptr || !row.option || command->takes(*row.option)) {
      names.push_back(names_of(row));
    }
  }
  return fmt::format("{}", fmt::join(names, " "));
}

// The names of the options whose value is of the kind `value`, as a pattern of a bash `case`.
std::string pattern_of(OptionValue value) {
  std::vector<std::string> names;
  for (const OptionRow& row : option_table()) {
    // File gives "-o|--output|--report|--html". A kind without rows would give an empty string,
    // and bash rejects a `case` arm with an empty pattern, so each kind used below needs a row.
    if (row.value == value) {
      if (row.short_name != 0) {
        names.push_back(fmt::format("-{}", row.short_name));
      }
      names.push_back("--" + std::string(row.long_name));
    }
  }
  return fmt::format("{}", fmt::join(names, "|"));
}

}  // namespace

std::string bash_completion_script() {
  std::string value_cases;
  for (const OptionRow& row : option_table()) {
    // These arms stand before the `{other}` arm in the template. `--fail-on` matches both, and
    // bash takes the first match, so its words are offered rather than nothing.
    if (!row.completed_values.empty()) {
      // A comma-separated list: the word is completed after its last comma.
      value_cases += fmt::format("    --{}) _trel_toll_tool_list '{}'; return ;;\n", row.long_name,
                                 row.completed_values);
    }
  }
  std::string command_cases;
  std::vector<std::string> words;
  for (const CommandRow& row : command_table()) {
    words.emplace_back(row.word);
    // The arm overwrites the script's defaults, which are every option and `takes_file=0`.
    command_cases += fmt::format("    {}) options='{}'", row.word, options_of(&row));
    if (row.argument == CommandArgument::TollFile) {
      command_cases += "; takes_file=1";
    }
    command_cases += " ;;\n";
  }
  // The word gets no arm here, so after it the defaults stay in force.
  words.emplace_back("help");
  // Doubled braces come out single for bash, and inserted text is not scanned for braces again.
  // `takes_value` joins all three kinds so that the loop can step over a value: in `--prices dir
  // build-matrix`, `dir` is not taken for the command.
  return fmt::format(
      R"(# bash completion for trel-toll-tool, written from its command and option tables.

# Completes the last item of the comma-separated list being typed from the words of $1.
_trel_toll_tool_list() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}}
  local head="" last=$cur
  if [[ $cur == *,* ]]; then
    head=${{cur%,*}},
    last=${{cur##*,}}
  fi
  local word
  COMPREPLY=()
  for word in $(compgen -W "$1" -- "$last"); do
    COMPREPLY+=("$head$word")
  done
  compopt -o nospace 2>/dev/null || true
}}

_trel_toll_tool() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}}
  local prev=""
  if ((COMP_CWORD > 1)); then
    prev=${{COMP_WORDS[COMP_CWORD - 1]}}
  fi
  COMPREPLY=()
  case "$prev" in
    {directory})
      compopt -o filenames 2>/dev/null || true
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    {file})
      compopt -o filenames 2>/dev/null || true
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      [[ -z $cur ]] && COMPREPLY+=(-)
      return ;;
{value_cases}    {other})
      return ;;
  esac

  # The command word and the words after it, past the options and their values.
  local i word command="" arguments=0 marked=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${{COMP_WORDS[i]}}
    if ((marked)) || [[ $word != -* || $word == - ]]; then
      if [[ -z $command ]]; then
        command=$word
      else
        ((arguments++))
      fi
    elif [[ $word == -- ]]; then
      marked=1
    elif [[ $word == @({takes_value}) ]]; then
      ((i++))
    fi
  done

  local options='{all}' takes_file=0
  case "$command" in
{command_cases}  esac
  if ((!marked)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  elif [[ -z $command ]]; then
    mapfile -t COMPREPLY < <(compgen -W '{words}' -- "$cur")
  elif ((takes_file && arguments == 0)); then
    compopt -o filenames 2>/dev/null || true
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}}

complete -F _trel_toll_tool trel-toll-tool
)",
      fmt::arg("directory", pattern_of(OptionValue::Directory)),
      fmt::arg("file", pattern_of(OptionValue::File)), fmt::arg("value_cases", value_cases),
      fmt::arg("other", pattern_of(OptionValue::Other)),
      fmt::arg("takes_value", pattern_of(OptionValue::Directory) + "|" +
                                  pattern_of(OptionValue::File) + "|" +
                                  pattern_of(OptionValue::Other)),
      fmt::arg("all", options_of(nullptr)), fmt::arg("command_cases", command_cases),
      fmt::arg("words", fmt::join(words, " ")));
}
