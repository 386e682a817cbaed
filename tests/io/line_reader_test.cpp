#include "io/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "test_support.hpp"

namespace {

// All items of `path`'s line sequence, a read error shown as "error: " and its message.
std::vector<std::string> all_lines(const std::string& path) {
  auto opened = read_lines(path);
  EXPECT_TRUE(std::holds_alternative<LineReader>(opened)) << path;
  std::vector<std::string> lines;
  LineReader& reader = std::get<LineReader>(opened);
  while (auto item = reader.next()) {
    if (const auto* error = std::get_if<LineReadError>(&*item)) {
      lines.push_back("error: " + error->message);
    } else {
      lines.emplace_back(std::get<std::string_view>(*item));
    }
  }
  return lines;
}

}  // namespace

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
  write_file("sub/file.txt", "x");
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("missing.txt")));
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("sub")));
}
