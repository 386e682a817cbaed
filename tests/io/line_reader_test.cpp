/*
 * Checks how a file or a text in memory is cut into lines, and which files are refused. The tests
 * write a file into a fresh ScratchDir, open it by relative name with read_lines, and get either a
 * LineReader or a std::error_code. They then call next() until it gives nothing; each item on the
 * way is a line or a LineReadError. The helpers flatten both into strings, so that one vector
 * comparison covers the content, the order and the end of a sequence.
 */
#include "io/line_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "test_support.hpp"

namespace {

// All items of `reader`'s line sequence, a read error shown as "error: " and its message, then
// the number of the last line.
std::vector<std::string> all_items(LineReader& reader) {
  std::vector<std::string> lines;
  // Each view is copied into a string before the following next(), so the result does not depend
  // on how long the reader keeps a line's bytes.
  while (auto item = reader.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      lines.push_back("error: " + error->message);
    } else {
      lines.emplace_back(std::get<std::string_view>(*item));
    }
  }
  // Added even when there were no lines, which is why all_lines can drop the last entry without
  // looking.
  lines.push_back("last line: " + std::to_string(reader.line_number()));
  return lines;
}

// All items of `path`'s line sequence, a read error shown as "error: " and its message.
std::vector<std::string> all_lines(const std::string& path) {
  auto opened = read_lines(path);
  // An ASSERT cannot be used in a function that returns a value. If the open failed, std::get
  // below throws and the test still ends as a failure.
  EXPECT_TRUE(std::holds_alternative<LineReader>(opened)) << path;
  std::vector<std::string> lines = all_items(std::get<LineReader>(opened));
  lines.pop_back();
  return lines;
}

// Makes the character devices "null" and "zero" (the kernel's null and zero devices) in the
// working directory, and gives why they cannot be made or opened here, if so.
std::optional<std::string> make_devices() {
  struct statvfs file_system {};
  // Checked before mknod, which can succeed on a nodev mount although opening the node then fails.
  // If statvfs itself fails, mknod decides.
  if (::statvfs(".", &file_system) == 0 && (file_system.f_flag & ST_NODEV) != 0) {
    return "the file system of the scratch directory opens no devices (nodev)";
  }
  for (const auto& [name, minor] : {std::pair{"null", 3U}, std::pair{"zero", 5U}}) {
    if (::mknod(name, S_IFCHR | 0600, makedev(1, minor)) != 0) {
      return std::string("mknod ") + name + ": " + std::strerror(errno);
    }
  }
  return std::nullopt;
}

}  // namespace

// A line feed ends a line rather than separating two, so "a\nb\n" has two lines and an empty file
// has none. In "a\r\r\n" only the second carriage return goes, and the one in "end\r" stays
// because no line feed follows.
TEST(ReadLinesTest, CutsLinesAtLineFeedAndDropsOneCarriageReturnBeforeIt) {
  ScratchDir dir;
  struct Case {
    std::string_view content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nlast", {"a", "last"}},
      {"a\r\r\n", {"a\r"}},
      {"in\rside\nend\r", {"in\rside", "end\r"}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) {
    write_file("lines.txt", c.content);
    EXPECT_EQ(all_lines("lines.txt"), c.lines) << "content: " << c.content;
  }
}

TEST(ReadLinesTest, ReadsLinesLongerThanTheBufferAndAcrossItsEdges) {
  ScratchDir dir;
  const std::string long_line(20000, 'x');
  std::string content;
  std::vector<std::string> expected;
  // With its ending, each of these lines takes 6 to 9 bytes, so their starts drift against any
  // fixed buffer size and an edge can fall inside "é" or between "\r" and "\n".
  for (int i = 0; i < 2000; ++i) {
    expected.push_back(std::to_string(i) + "-é");
    content += expected.back() + "\r\n";
  }
  expected.push_back(long_line);
  content += long_line;
  write_file("lines.txt", content);
  EXPECT_EQ(all_lines("lines.txt"), expected);
}

TEST(ReadLinesTest, ReportsInvalidUtf8AsAReadErrorOfItsLine) {
  ScratchDir dir;
  write_file("lines.txt", "good\nbad \xC3(\nnever\n");
  auto opened = read_lines("lines.txt");
  LineReader& reader = std::get<LineReader>(opened);
  ASSERT_TRUE(std::holds_alternative<std::string_view>(*reader.next()));
  const auto item = reader.next();
  ASSERT_TRUE(std::holds_alternative<LineReadError>(*item));
  EXPECT_EQ(std::get<LineReadError>(*item).message, "stream did not contain valid UTF-8");
  EXPECT_EQ(reader.line_number(), 2u);
}

TEST(ReadLinesTest, FailsToOpenAMissingFileOrADirectory) {
  ScratchDir dir;
  // Also brings the directory "sub" into being, which is opened below.
  write_file("sub/file.txt", "x");
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("missing.txt")));
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("sub")));
}

TEST(ReadLinesTest, SkipsAByteOrderMarkAtTheStartOfTheFirstLineOnly) {
  ScratchDir dir;
  struct Case {
    std::string_view content;
    std::vector<std::string> lines;
  };
  // A file of nothing but the mark counts as empty, and of two marks only the first goes. Literals
  // are split before "a" and "b" because a \x escape takes in every hex digit after it: "\xBFa"
  // would be one escape.
  const Case cases[] = {
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\n", {""}},
      {"\xEF\xBB\xBFST AVOLD,SAINT AVOLD\n", {"ST AVOLD,SAINT AVOLD"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a\n",
       {"\xEF\xBB\xBF"
        "a"}},
      {"a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"}},
      {" \xEF\xBB\xBF"
       "a",
       {" \xEF\xBB\xBF"
        "a"}},
  };
  for (const Case& c : cases) {
    write_file("lines.txt", c.content);
    EXPECT_EQ(all_lines("lines.txt"), c.lines) << "content: " << c.content;
  }
  // Past the first buffer of the file, too.
  write_file("lines.txt", "\xEF\xBB\xBF" + std::string(10000, 'x') + "\nb");
  EXPECT_EQ(all_lines("lines.txt"), (std::vector<std::string>{std::string(10000, 'x'), "b"}));
}

// The limit counts neither the line ending nor a skipped byte order mark: at limit 4, the mark and
// "abcd" pass, as does "abcd\r\n", while "abcde" fails.
TEST(ReadLinesTest, EndsTheSequenceAtALineLongerThanTheLimitNamingItsNumber) {
  ScratchDir dir;
  constexpr std::string_view too_long = "error: the line is longer than 4 bytes";
  struct Case {
    std::string content;
    std::size_t limit;
    std::vector<std::string> lines;
    // After an error, this is the number of the line that was too long.
    std::size_t last_line_number;
  };
  // In the first case "abcd" just fits, "abcde" is one byte over, and "never" must not come after
  // the error. The last case has a limit of 1 << 20 bytes, which the message gives as 1 MiB.
  const Case cases[] = {
      {"abcd\nabcde\nnever\n", 4, {"abcd", std::string(too_long)}, 2},
      {"abcd\r\n\xEF\xBB\xBF", 4, {"abcd", "\xEF\xBB\xBF"}, 2},
      {"\xEF\xBB\xBF"
       "abcd",
       3,
       {"error: the line is longer than 3 bytes"},
       1},
      {"\xEF\xBB\xBF"
       "abcd",
       4,
       {"abcd"},
       1},
      {"abcde", 4, {std::string(too_long)}, 1},
      {"ab\n" + std::string(30000, 'x') + "\nnever",
       20000,
       {"ab", "error: the line is longer than 20000 bytes"},
       2},
      {std::string(20001, 'x') + "\r\n", 20000, {"error: the line is longer than 20000 bytes"}, 1},
      {std::string(20000, 'x') + "\r\n", 20000, {std::string(20000, 'x')}, 1},
      {"\xEF\xBB\xBF" + std::string(20000, 'x') + "\r\n", 20000, {std::string(20000, 'x')}, 1},
      {std::string(3 << 20, 'x'), 1 << 20, {"error: the line is longer than 1 MiB"}, 1},
  };
  for (const Case& c : cases) {
    write_file("lines.txt", c.content);
    auto opened = read_lines("lines.txt", c.limit);
    LineReader& reader = std::get<LineReader>(opened);
    std::vector<std::string> lines;
    while (auto item = reader.next()) {
      if (const auto* error = std::get_if<LineReadError>(&*item)) {
        lines.push_back("error: " + error->message);
      } else {
        lines.emplace_back(std::get<std::string_view>(*item));
      }
    }
    EXPECT_EQ(lines, c.lines) << "content of " << c.content.size()
                              << " bytes: " << c.content.substr(0, 20);
    EXPECT_EQ(reader.line_number(), c.last_line_number) << c.content.substr(0, 20);
  }
  // Pins the constant at 67,108,864 bytes.
  EXPECT_EQ(line_length_limit, std::size_t{64} * 1024 * 1024);
}

TEST(ReadLinesTest, OpensOnlyRegularFilesAndNeverWaits) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  std::filesystem::create_directory("directory");
  // Devices of its own: those under /dev may be anything on a shared machine.
  const std::optional<std::string> no_devices = make_devices();
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"fifo", "not a regular file"},  // no writer: opening it normally would wait forever
      {"directory", "Is a directory"},
      {"missing", "No such file or directory"},
  };
  if (!no_devices) {
    // Reached through a link, so the check must judge what the link leads to, not the link.
    std::filesystem::create_symlink("zero", "zero-link");
    cases.push_back({"null", "not a regular file"});
    cases.push_back({"zero-link", "not a regular file"});  // endless
  }
  for (const Case& c : cases) {
    const auto opened = read_lines(c.path);
    // Stops at the first path that opens, since there is no error code to compare then.
    ASSERT_TRUE(std::holds_alternative<std::error_code>(opened)) << c.path;
    EXPECT_EQ(std::get<std::error_code>(opened).message(), c.reason) << c.path;
  }
  // A regular file behind a link is read as usual.
  write_file("real.txt", "line\n");
  std::filesystem::create_symlink("real.txt", "link.txt");
  EXPECT_EQ(all_lines("link.txt"), std::vector<std::string>{"line"});
  // Skipping comes last so that the cases needing no device have run by then.
  if (no_devices) {
    GTEST_SKIP() << "the devices were left out: " << *no_devices;
  }
}

TEST(LineReaderTest, ReadsATextByTheSameRulesAsAFile) {
  ScratchDir dir;
  // The 8191 "x" put "\r" at byte 8192 and "\n" just after it, on either side of an 8 KiB
  // boundary. The 100 "x" exceed the limit of 50 but not the large one, so that text is read both
  // to an error and to its end.
  const std::string contents[] = {
      "",
      "a\r\nb\n\nlast\r",
      "\xEF\xBB\xBF"
      "first\n\xEF\xBB\xBF"
      "second",
      "good\nbad \xC3(\nafter\n",
      std::string(8191, 'x') + "\r\n" + std::string(20000, 'y') + "\n" + std::string(8192, 'z'),
      "short\n" + std::string(100, 'x') + "\nnever\n",
  };
  for (const std::string& content : contents) {
    write_file("lines.txt", content);
    for (const std::size_t limit : {std::size_t{50}, line_length_limit}) {
      // Opened anew for each limit because all_items uses a reader up. Its closing entry makes the
      // comparison cover the line numbers too.
      auto opened = read_lines("lines.txt", limit);
      LineReader text_reader(content, limit);
      EXPECT_EQ(all_items(text_reader), all_items(std::get<LineReader>(opened)))
          << "limit " << limit << ", content of " << content.size()
          << " bytes: " << content.substr(0, 20);
    }
  }
}
