// The progress line and the summary that a run shows when standard error is a terminal, seen
// through a pseudo-terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "end_to_end/fixtures.hpp"
#include "end_to_end/program_run.hpp"
#include "test_support.hpp"

namespace {

// What a run on a terminal showed.
struct TerminalRun {
  int status = -1;
  std::string terminal;  // what reached the terminal, its line ends as "\n"
  std::string out;       // standard output, when it was not the terminal
  double seconds = 0;    // how long the run took, as the test saw it
};

// Runs the program with `args`, its standard error on a pseudo-terminal of 120 columns, and its
// standard output there too when `output_on_terminal`, else in a file.
TerminalRun run_on_terminal(const std::vector<std::string>& args, bool output_on_terminal) {
  int controller = -1;
  int terminal = -1;
  winsize size{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::openpty(&controller, &terminal, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, controller);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output_on_terminal) {
    posix_spawn_file_actions_adddup2(&actions, terminal, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, ".terminal-stdout", O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_adddup2(&actions, terminal, 2);
  posix_spawn_file_actions_addclose(&actions, terminal);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn_program(args, actions);
  posix_spawn_file_actions_destroy(&actions);
  ::close(terminal);
  TerminalRun run;
  if (pid < 0) {
    ADD_FAILURE() << "cannot start the program";
    ::close(controller);
    return run;
  }
  // Read until every end of the terminal is closed, which reads as EIO.
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(controller, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    run.terminal.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(controller);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  // The terminal turns each line end into "\r\n".
  run.terminal = std::regex_replace(run.terminal, std::regex("\r\n"), "\n");
  if (!output_on_terminal) {
    run.out = read_file(".terminal-stdout");
    std::filesystem::remove(".terminal-stdout");
  }
  return run;
}

constexpr std::string_view erase = "\r\x1b[K";

// The pieces of what reached the terminal between the erasures of the line.
std::vector<std::string> pieces_between_erasures(const std::string& terminal) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= terminal.size()) {
    const std::size_t next = terminal.find(erase, at);
    const std::string piece = terminal.substr(at, next == std::string::npos ? next : next - at);
    if (!piece.empty()) {
      pieces.push_back(piece);
    }
    if (next == std::string::npos) {
      break;
    }
    at = next + erase.size();
  }
  return pieces;
}

// Whether `piece` is a drawing of the progress line of `command`.
bool is_progress(const std::string& piece, const std::string& command) {
  return piece.starts_with(command + ": ") && piece.find('\n') == std::string::npos;
}

// The sums of build-matrix's count lines in `text`, as the summary words them.
std::string counted_in(const std::string& text) {
  std::size_t sums[2][3] = {};
  const std::regex line(
      "(Car        |Motocycles ): Found (\\d+) prices, (\\d+) obsolete, (\\d+) not found");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it) {
    const std::size_t vehicle = (*it)[1] == "Car        " ? 0 : 1;
    for (std::size_t k = 0; k < 3; ++k) {
      sums[vehicle][k] += std::stoul((*it)[k + 2]);
    }
  }
  return "Car " + std::to_string(sums[0][0]) + " found, " + std::to_string(sums[0][1]) +
         " obsolete, " + std::to_string(sums[0][2]) + " missing; Motorcycle " +
         std::to_string(sums[1][0]) + " found, " + std::to_string(sums[1][1]) + " obsolete, " +
         std::to_string(sums[1][2]) + " missing";
}

}  // namespace

TEST(ProgressEndToEndTest, TerminalShowsTheProgressLineThenTheSummaryOnStandardErrorOnly) {
  ScratchDir dir;
  write_generated_prices();
  write_file("tolls.json", generated_toll_file(400, false));
  const std::vector<std::string> args = {"build-matrix", "tolls.json", "--report", "report.json"};
  const RunResult plain = run_program(args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  const TerminalRun run = run_on_terminal(args, false);
  EXPECT_EQ(run.status, 0) << run.terminal;
  EXPECT_TRUE(run.out == plain.out) << "standard output differs";
  const std::vector<std::string> pieces = pieces_between_erasures(run.terminal);
  ASSERT_GE(pieces.size(), 2U) << run.terminal;
  EXPECT_TRUE(run.terminal.starts_with(erase)) << run.terminal;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_TRUE(is_progress(pieces[i], "build-matrix")) << pieces[i];
    EXPECT_TRUE(std::regex_match(pieces[i],
                                 std::regex("build-matrix: (loading prices, \\d+ price files? read|"
                                            "\\d+ of 400 tolls done \\(\\d+%\\))")))
        << pieces[i];
  }
  // At most ten drawings a second, the first at once.
  EXPECT_LE(static_cast<double>(pieces.size() - 1), 1 + 10 * run.seconds) << pieces.size();
  const std::regex summary(
      "trel-toll-tool: 400 tolls: (\\d+) rebuilt, (\\d+) skipped; (.*); wrote out.json, "
      "report.json; \\d+\\.\\d+ s\n");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(pieces.back(), parts, summary)) << pieces.back();
  EXPECT_EQ(std::stoul(parts[1]) + std::stoul(parts[2]), 400U);
  EXPECT_EQ(parts[3], counted_in(plain.out));

  // With standard output on the terminal too, the line is erased before each of its writes.
  const TerminalRun both = run_on_terminal(args, true);
  EXPECT_EQ(both.status, 0);
  std::string text;
  for (const std::string& piece : pieces_between_erasures(both.terminal)) {
    if (!is_progress(piece, "build-matrix")) {
      text += piece;
    }
  }
  ASSERT_TRUE(text.starts_with(plain.out)) << "standard output differs";
  EXPECT_TRUE(std::regex_match(text.substr(plain.out.size()), summary)) << text;
}

TEST(ProgressEndToEndTest, CheckStationsSumsUpItsUnmatchedStations) {
  ScratchDir dir;
  write_station_spellings();
  write_file("tolls.json", many_unmatched_tolls());
  const RunResult plain = run_program({"check-stations", "tolls.json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::smatch found;
  ASSERT_TRUE(std::regex_search(plain.out, found,
                                std::regex("Found (\\d+) unmatched stations in (\\d+) tolls")));
  const TerminalRun run = run_on_terminal({"check-stations", "tolls.json"}, false);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out == plain.out) << "standard output differs";
  const std::vector<std::string> pieces = pieces_between_erasures(run.terminal);
  ASSERT_FALSE(pieces.empty());
  EXPECT_TRUE(std::regex_match(
      pieces.back(),
      std::regex("trel-toll-tool: 150 tolls: " + found[1].str() + " unmatched stations in " +
                 found[2].str() + " tolls; \\d+\\.\\d+ s\n")))
      << pieces.back();
}

TEST(ProgressEndToEndTest, NothingIsShownWithoutProgressOrWhenTheRunFails) {
  ScratchDir dir;
  write_generated_prices();
  write_file("tolls.json", generated_toll_file(40, false));
  write_file("broken.json", generated_toll_file(40, true));
  // Turned off, or a command that shows none: nothing reaches the terminal.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"build-matrix", "tolls.json", "--no-progress"},
                                             {"--no-progress", "check-stations", "tolls.json"},
                                             {"check-prices"},
                                             {"get-prices", "GARE 1"}}) {
    const TerminalRun run = run_on_terminal(args, false);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.terminal, "") << args[0];
  }
  // A run that does not finish erases the line and ends with its reason alone.
  const TerminalRun failed = run_on_terminal({"build-matrix", "broken.json"}, false);
  EXPECT_EQ(failed.status, 65);
  const std::vector<std::string> pieces = pieces_between_erasures(failed.terminal);
  ASSERT_FALSE(pieces.empty());
  EXPECT_TRUE(pieces.back().starts_with("trel-toll-tool: broken.json: line ")) << pieces.back();
  EXPECT_EQ(std::count(pieces.back().begin(), pieces.back().end(), '\n'), 1) << pieces.back();
}
