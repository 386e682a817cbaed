/*
 * Checks line reading, UTF-8 validation, field splitting, trimming and the TSV reader. The file
 * tests make a ScratchDir before anything else, then write small files under relative names and
 * read them back. The TSV cases bring the other steps together: a file is cut into lines, each
 * line is trimmed, and the rest is split at tabs.
 */
#include "io_tools.hpp"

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
  // Only an empty result from next() ends the loop, so whatever the reader gives after an error
  // would be listed too.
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
  // A line feed ends a line rather than separating two, so "\n" is one empty line and an empty
  // file has none. A carriage return is dropped only directly before a line feed: "a\r\r\n" keeps
  // the first of its two, and "end\r" at the end of the file keeps its own.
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
  // These lines take 6 to 9 bytes with their line ends ("0-é" is 4 bytes, "1999-é" 7), so line
  // ends and the two-byte é fall at shifting offsets.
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
  // Makes `sub` a directory. POSIX lets a directory be opened read-only and fails only the read,
  // so this differs from the missing file.
  write_file("sub/file.txt", "x");
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("missing.txt")));
  EXPECT_TRUE(std::holds_alternative<std::error_code>(read_lines("sub")));
}

TEST(IsValidUtf8Test, AcceptsWellFormedTextOnly) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII text longer than eight bytes", true},
      {"Saint-Étienne – Ærø 東京 😀", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong slash
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"abcdefgh\x80", false},      // stray continuation byte after the fast path
      {"\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << "text: " << c.text;
  }
}

TEST(SplitFieldsTest, KeepsEveryFieldAsItStands) {
  struct Case {
    std::string_view text;
    char separator;
    std::vector<std::string> fields;
  };
  // A text with n separators gives n + 1 fields, even when empty. Quotes protect nothing: the
  // comma inside them splits as well.
  const Case cases[] = {
      {"", '\t', {""}},
      {"one", '\t', {"one"}},
      {"a\tb", '\t', {"a", "b"}},
      {"a\t\tb", '\t', {"a", "", "b"}},
      {"\ta\t", '\t', {"", "a", ""}},
      {" a , \"b,c\" ", ',', {" a ", " \"b", "c\" "}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_fields(c.text, c.separator), c.fields) << "text: " << c.text;
    std::vector<std::string_view> views;
    split_field_views(c.text, c.separator, views);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.fields) << "text: " << c.text;
  }
}

TEST(TrimWhiteSpaceTest, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // In the last case the first two bytes are U+00A0 and go. The \xC2 that remains is a lead byte
  // with nothing after it, so it must stay.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  a b  ", "a b"},
      {"\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085x\u3000", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space
      {"é\u00A0", "é"},
      {"\xC2\xA0\xC2", "\xC2"},  // not white space once cut: left alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << "text: " << c.text;
  }
}

TEST(ReadTsvTest, TrimsEachLineThenSplitsAtTab) {
  ScratchDir dir;
  write_file("table.tsv",
             "\tcorner\tA\t\r\n"
             "  x \t y  \n"
             "\n"
             " \u00A0\t \n"
             "last");
  const auto table = read_tsv("table.tsv");
  ASSERT_TRUE(std::holds_alternative<Table>(table));
  // Trimming comes first, so the outer tabs of the first line make no empty fields, while the
  // spaces around the inner tab of the second survive as "x " and " y". A blank line, or one of
  // white space only, is still a row, with one empty field.
  const Table expected = {{"corner", "A"}, {"x ", " y"}, {""}, {""}, {"last"}};
  EXPECT_EQ(std::get<Table>(table), expected);
}

TEST(ReadTsvTest, GivesAnEmptyTableForAnEmptyFileAndAnErrorForAMissingOne) {
  ScratchDir dir;
  write_file("empty.tsv", "");
  EXPECT_EQ(std::get<Table>(read_tsv("empty.tsv")), Table{});
  const auto missing = read_tsv("missing.tsv");
  ASSERT_TRUE(std::holds_alternative<TableError>(missing));
  EXPECT_EQ(std::get<TableError>(missing).message, "Error reading file");
}

TEST(ReadTsvDeathTest, EndsTheRunOnALineThatIsNotUtf8) {
  ScratchDir dir;
  write_file("bad.tsv", "a\tb\nc\t\xFF\n");
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and
  // matches the pattern against the child's standard error.
  EXPECT_EXIT((void)read_tsv("bad.tsv"), testing::ExitedWithCode(101),
              "^trel-toll-tool: bad.tsv:2: stream did not contain valid UTF-8\n$");
}
