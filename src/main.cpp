// The program's entry: reads the command line, runs the command with its reports and sets the
// exit status.

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/obsolescence_year.hpp"
#include "commands/command_table.hpp"
#include "commands/output_collisions.hpp"
#include "commands/run_command.hpp"
#include "html/html_report.hpp"
#include "io/exit_status.hpp"
#include "io/printable_text.hpp"
#include "io/temporary_names.hpp"
#include "io/terminal_line.hpp"
#include "parallel/job_count.hpp"
#include "report/fail_on.hpp"
#include "report/json_report.hpp"
#include "report/progress_report.hpp"
#include "report/text_report.hpp"

namespace {

void write_error_line(std::string_view line) {
  std::fflush(stdout);
  erase_terminal_line();
  // The words of the command line or the environment in a line may hold control characters.
  const bool ended = line.ends_with('\n');
  std::string text = printable_text(line.substr(0, line.size() - (ended ? 1 : 0)));
  if (ended) {
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Settles the year of a run that names none and whose command judges obsolescence by one (takes
// --year): the UTC year of SOURCE_DATE_EPOCH when it is set and not empty, else of today. Ends
// the program as a usage error when SOURCE_DATE_EPOCH is not a whole number of seconds.
void settle_year(RunOptions& options) {
  if (!command_row(options.command).takes(CommandOption::Year) || options.year) {
    return;
  }
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  const auto year = default_obsolescence_year(
      epoch == nullptr ? std::nullopt : std::optional<std::string_view>(epoch),
      std::chrono::system_clock::now());
  if (const auto* error = std::get_if<YearError>(&year)) {
    write_error_line("trel-toll-tool: " + error->message + "\n");
    exit_program(ExitStatus::Usage);
  }
  options.year = std::get<std::uint16_t>(year);
}

// Brings a --jobs above what the run may use down to that, saying so once.
void settle_jobs(RunOptions& options) {
  if (!options.jobs || options.jobs->threads <= most_job_threads()) {
    return;
  }
  write_error_line(fmt::format(
      "trel-toll-tool: --jobs {} is more threads than a run may use; running {} threads\n",
      options.jobs->threads, most_job_threads()));
  options.jobs = JobCount{.threads = most_job_threads()};
}

// Runs the command of `options` with the text report on standard output (standard error when an
// output goes there) and, with --report, the JSON report, with --html, the HTML view; when
// standard error is a terminal, the progress line and summary of a command that shows them. A
// diagnostic that ends the run is handed to `fatal` once the reports are closed, so that no
// temporary file is left behind and an earlier report stays as it was. A run that finished normally
// and found what --fail-on names ends with status 1.
ExitStatus run_reported(const RunOptions& options) {
  std::optional<std::string> fatal_error;
  CommandResult outcome;
  {
    // An output on standard output leaves no room there for the text.
    TextReport text(options.quiet ? PriceLines::Omitted : PriceLines::Shown,
                    writes_to_standard_output(options) ? stderr : stdout);
    std::optional<JsonReport> json;
    ReportFanout reports;
    reports.add(text);
    if (options.report) {
      json.emplace(*options.report);
      reports.add(*json);
    }
    std::optional<HtmlReport> html;
    if (options.html) {
      html.emplace(*options.html);
      reports.add(*html);
    }
    // Last, so that it draws once the other reports have written.
    std::optional<ProgressReport> progress;
    if (options.progress && command_row(options.command).shows_progress &&
        standard_error_is_terminal()) {
      progress.emplace();
      reports.add(*progress);
    }
    outcome = run_command(options, reports);
    fatal_error = outcome.fatal_error;
    std::vector<std::string> committed;
    if (!fatal_error && outcome.status == ExitStatus::Success && json) {
      fatal_error = json->commit();
      committed.push_back(*options.report);
    }
    if (!fatal_error && outcome.status == ExitStatus::Success && html) {
      fatal_error = html->commit();
      committed.push_back(*options.html);
    }
    if (progress && !fatal_error) {
      progress->finish(committed);
    }
  }
  if (fatal_error) {
    fatal("{}", *fatal_error);
  }
  if (outcome.status != ExitStatus::Success) {
    return outcome.status;
  }
  if (const auto failing = fail_on_message(outcome.counts, options.fail_on)) {
    write_error_line(*failing + "\n");
    return ExitStatus::Findings;
  }
  return ExitStatus::Success;
}

}  // namespace

int main(int argc, char** argv) {
  set_up_run_signals();
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto command_line = parse_command_line(args);
    if (const auto* early = std::get_if<EarlyExit>(&command_line)) {
      fmt::print("{}", early->out);
      write_error_line(early->err);
      exit_program(early->status);
    }
    RunOptions& options = std::get<RunOptions>(command_line);
    if (const auto collision = output_collision(options)) {
      write_error_line("trel-toll-tool: " + *collision + "\n");
      exit_program(ExitStatus::Usage);
    }
    settle_year(options);
    settle_jobs(options);
    exit_program(run_reported(options));
  } catch (const std::system_error& e) {
    // fmt::print throws when the stream does not take its text: the report's only stream, or
    // standard error with the reason a toll file failed to load.
    if (std::ferror(stdout) != 0) {
      standard_output_failed(e.code().value());
    }
    fatal("internal error: {}", e.what());
  } catch (const std::bad_alloc&) {
    // The steps that can take much memory say where it ran out; this is any other.
    fatal("out of memory");
  } catch (const std::exception& e) {
    fatal("internal error: {}", e.what());
  }
}
