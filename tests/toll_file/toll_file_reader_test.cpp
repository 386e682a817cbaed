/*
 * Checks how JSON toll files become records, and how failures are described, along three routes: a
 * whole text in memory, a file on disk and a stream read from a descriptor. Most tests replace one
 * passage of a known base text and compare the outcome with hand-built records or a literal
 * message. Other tests compare routes: several job counts and many piece sizes must give what a
 * plain parse of the same text gives. Such comparisons can't reveal a mistake that both sides
 * share, so single values and messages are pinned down separately.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "parallel/job_count.hpp"
#include "test_support.hpp"
#include "toll_file/toll_file.hpp"
#include "toll_file/toll_file_test_support.hpp"

namespace {

// Returns a reference into the given records, so assigning through it changes the expected value
// in place. The toll, section and segment lists must not be empty; base_records() gives each one
// element.
Segment& first_segment(TollFile& toll_file) { return toll_file.tolls[0].sections[0].segments[0]; }
Section& first_section(TollFile& toll_file) { return toll_file.tolls[0].sections[0]; }

TEST(TollFileReaderTest, ReadsEveryFieldOfEveryRecord) {
  EXPECT_EQ(records_of(parse(base_text)), base_records());
  EXPECT_EQ(records_of(parse(" \t\r\n{\"tolls\": []} \n")), TollFile{});
}

TEST(TollFileReaderTest, ReadsValuesByFieldType) {
  // A `change` that does nothing states that the edit of the text must not affect the records at
  // all.
  struct Case {
    std::string_view from;
    std::string_view to;
    std::function<void(TollFile&)> change;  // from the base records to the expected ones
  };
  // 2 to the power 64, one more than the largest unsigned 64-bit integer. A double holds it
  // exactly, and the same digits written as an integer in a location must arrive as this value.
  const double largest_u64_as_float = 18446744073709551616.0;
  // The escaped polyline is expected with an explicit length because it holds a zero byte, where a
  // plain literal would end. The 13 bytes are seven one-byte characters, two bytes for é and four
  // for the car.
  const Case cases[] = {
      {R"("id": 17)", R"("id": 18446744073709551615)",
       [](TollFile& f) { first_segment(f).id = std::numeric_limits<std::uint64_t>::max(); }},
      {R"("id": 17)", R"("id": 0)", [](TollFile& f) { first_segment(f).id = 0; }},
      {R"("forwards": true)", R"("forwards": false)",
       [](TollFile& f) { first_segment(f).forwards = false; }},
      // Integers become floats; Boost's own conversion rounds 24528.6585665469584 one unit off.
      {"[48.5, 2]", "[2, 48]",
       [](TollFile& f) {
         first_section(f).location = {2.0, 48.0};
       }},
      {"[48.5, 2]", "[24528.6585665469584, 18446744073709551616]",
       [&](TollFile& f) {
         first_section(f).location = {24528.6585665469584, largest_u64_as_float};
       }},
      {"[48.5, 2]", "[123456.789012345, -0.000000000000003]",
       [](TollFile& f) {
         first_section(f).location = {123456.789012345, -0.000000000000003};
       }},
      {"[48.5, 2]", "[1E-400, 4.9e-324]",
       [](TollFile& f) {
         // 1E-400 is below the smallest subnormal double and becomes zero, while 4.9e-324 is that
         // smallest value and must survive. Underflow is accepted, unlike overflow, which the next
         // tests expect to be rejected.
         first_section(f).location = {0.0, 4.9e-324};
       }},
      // Exponents beyond what a 32-bit integer holds: zero, and a string left as it is.
      {"[48.5, 2]", "[0e99999999999999999999, 1e-99999999999999999999]",
       [](TollFile& f) {
         first_section(f).location = {0.0, 0.0};
       }},
      {R"("_p~iF~ps|U", "type": "toll")",
       R"("1e-99999999999999999999", "type": "toll", "x": -0.0E+000099999999999999999999)",
       [](TollFile& f) { f.tolls[0].polyline = "1e-99999999999999999999"; }},
      {"[48.5, 2]", "[-1e-99999999999999999999, 0.000e-1000000000]",
       [](TollFile& f) {
         first_section(f).location = {-0.0, 0.0};
       }},
      {"[48.5, 2]", "[-0.1e1, 1.7976931348623157e308]",
       [](TollFile& f) {
         first_section(f).location = {-1.0, 1.7976931348623157e308};
       }},
      {"[[0, 2.5], [2.5, 0]]", "[[], [1, 2, 3]]",
       [](TollFile& f) {
         // Rows may be empty and may differ in length; the reader does not require a square
         // matrix.
         f.tolls[0].entry_exit_matrix[0].matrix_prices = {{}, {1.0, 2.0, 3.0}};
       }},
      {R"("polyline": "_p~iF~ps|U")", R"("polyline": "a\\\"\/\u0041\n\u0000\u00e9\ud83d\ude97")",
       [](TollFile& f) { f.tolls[0].polyline = std::string("a\\\"/A\n\0é🚗", 13); }},
      // Keys are compared after their escapes are decoded.
      {R"("toll_id")", R"("toll\u005fid")", [](TollFile&) {}},
      // Keys that name no field are dropped, may repeat, and may hold any value.
      {R"({"permalink")", R"({"x": [1, {"y": null}], "x": -1e999, "X": "", "permalink")",
       [](TollFile&) {}},
      {R"("type": "toll")", R"("Type": 1, "type": "toll", "toll_id ": null)", [](TollFile&) {}},
      {R"({"permalink": "https://map/17", "id": 17, "forwards": true, "fromNode": 3, "toNode": 4})",
       R"({"toNode": 4, "fromNode": 3, "forwards": true, "id": 17, "permalink": "https://map/17"})",
       [](TollFile&) {}},
      {R"("rules": ["entry_exit_price"])", R"("rules": [])",
       [](TollFile& f) { f.tolls[0].rules.clear(); }},
  };
  for (const Case& c : cases) {
    const std::string text = edited(c.from, c.to);
    TollFile expected = base_records();
    c.change(expected);
    EXPECT_EQ(records_of(parse(text)), expected) << text;
  }
}

TEST(TollFileReaderTest, ReadsRecordsInArrayForm) {
  // In array form a record is a list of its values in field order, without keys. The root is a
  // list too, with the list of tolls as its only value, hence the three opening brackets before
  // "A1".
  const std::string_view text =
      R"([[["A1", "A 1", "EUR", "978", "_p~iF~ps|U", "toll", ["entry_exit_price"], )"
      R"([["Car", [[0, 2.5], [2.5, 0]], "P", ["CAR"]]], )"
      R"([["NORTH", "A 1", "North", [48.5, 2], [["https://map/17", 17, true, 3, 4]]]]]]])";
  EXPECT_EQ(records_of(parse(text)), base_records());
}

TEST(TollFileReaderTest, RejectsValuesThatDoNotFitTheField) {
  struct Case {
    std::string_view from;
    std::string_view to;
    std::string_view problem;  // part of the description
  };
  // When several keys are missing, the first in field order is named. A key that differs only in
  // case counts as unknown, so the proper one is reported missing. A number with a fraction,
  // exponent or minus sign is no unsigned integer even if its value would fit, as with 1.0, 1e3
  // and -0. 18446744073709551616 has the right form but is one too large, so it gets the range
  // message.
  const Case cases[] = {
      {R"("forwards": true, )", "", R"(the segment has no key "forwards")"},
      {R"("toll_id": "A1", "road_local_name": "A 1", "currency": "EUR", )", "",
       R"(the toll has no key "toll_id")"},
      {R"("toll_id")", R"("Toll_id")", R"(the toll has no key "toll_id")"},
      {R"("type": "toll")", R"("type": "toll", "type": "toll")",
       R"(the key "type" is given twice)"},
      {R"("toll_id": "A1")", R"("toll_id": null)", R"("toll_id" must be a string)"},
      {R"(["entry_exit_price"])", "[null]", R"(an element of "rules" must be a string)"},
      {R"("rules": ["entry_exit_price"])", R"("rules": "entry_exit_price")",
       R"("rules" must be an array)"},
      {R"("segments": [{)", R"("segments": [null, {)",
       R"(an element of "segments" must be an object)"},
      {R"("id": 17)", R"("id": 1.0)", R"("id" must be an unsigned 64-bit integer)"},
      {R"("id": 17)", R"("id": 1e3)", R"("id" must be an unsigned 64-bit integer)"},
      {R"("id": 17)", R"("id": -1)", R"("id" must be an unsigned 64-bit integer)"},
      {R"("id": 17)", R"("id": -0)", R"("id" must be an unsigned 64-bit integer)"},
      {R"("id": 17)", R"("id": "17")", R"("id" must be an unsigned 64-bit integer)"},
      {R"("id": 17)", R"("id": 18446744073709551616)",
       R"("id" is beyond the range of unsigned 64-bit integers)"},
      {R"("forwards": true)", R"("forwards": 1)", R"("forwards" must be true or false)"},
      {"[48.5, 2]", "[48.5]", R"("location" must be an array of two numbers)"},
      {"[48.5, 2]", "[48.5, 2, 0]", R"("location" must be an array of two numbers)"},
      {"[48.5, 2]", R"([48.5, "2"])", R"(an element of "location" must be a number)"},
      {"[48.5, 2]", R"({"lat": 48.5, "lon": 2})", R"("location" must be an array of two numbers)"},
      {"[48.5, 2]", "[48.5, 1.7976931348623159e308]",
       R"(an element of "location" is beyond the range of floating-point numbers)"},
      {"[[0, 2.5]", "[[0, -1e400]", R"(is beyond the range of floating-point numbers)"},
      {"[[0, 2.5]", "[[0, 1e99999999999999999999]",
       R"(an element of "matrix_prices" is beyond the range of floating-point numbers)"},
      {"[48.5, 2]", "[48.5, -0.5e+99999999999999999999]",
       R"(an element of "location" is beyond the range of floating-point numbers)"},
      {"[[0, 2.5]", "[[0, null]", R"(an element of "matrix_prices" must be a number)"},
      {R"({"permalink": "https://map/17", "id": 17, "forwards": true, "fromNode": 3, "toNode": 4})",
       R"(["https://map/17", 17, true, 3])",
       R"(the segment given as an array has no value for "toNode")"},
      {R"({"permalink": "https://map/17", "id": 17, "forwards": true, "fromNode": 3, "toNode": 4})",
       R"(["https://map/17", 17, true, 3, 4, 5])",
       "the segment given as an array has more than 5 values"},
  };
  for (const Case& c : cases) {
    const std::string text = edited(c.from, c.to);
    EXPECT_NE(description_of(parse(text)).find(c.problem), std::string::npos)
        << text << "\n"
        << description_of(parse(text));
  }
}

TEST(TollFileReaderTest, RejectsDocumentsThatAreNotOneStrictJsonObject) {
  struct Case {
    std::string text;
    std::string_view description;
  };
  // The text before the first bracket is 19 characters long, so column 1019 is the 1000th bracket.
  // With the root object counted, that bracket would open level 1001, one more than the reader
  // takes.
  const std::string deep_unknown_value =
      R"({"tolls": [], "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}";
  // Columns count characters from 1, not bytes: after the key "é", the quote that opens 'x' is
  // character 20 but byte 21. The position is where reading could not go on, so a lone surrogate
  // is reported behind its escape: at the closing quote in column 27, or inside the next escape if
  // one follows.
  const Case cases[] = {
      {"", "tolls.json: line 1, column 1: not valid JSON: incomplete JSON"},
      {"\"tolls\"", "tolls.json: line 1, column 7: the toll file must be an object or an array"},
      {"null", "tolls.json: line 1, column 1: the toll file must be an object or an array"},
      {"-1.5", "tolls.json: line 1, column 5: the toll file must be an object or an array"},
      {"\xEF\xBB\xBF{\"tolls\": []}",
       "tolls.json: line 1, column 1: the file starts with a byte-order mark (U+FEFF), which "
       "JSON does not allow"},
      {" \xEF\xBB\xBF{\"tolls\": []}",
       "tolls.json: line 1, column 2: not valid JSON: syntax error"},
      {"{\"tolls\": []}\n{}",
       "tolls.json: line 2, column 1: content after the end of the toll file"},
      {"{\"tolls\": []} x",
       "tolls.json: line 1, column 15: content after the end of the toll file"},
      {"{\n  \"tolls\": [],\n}", "tolls.json: line 3, column 1: not valid JSON: syntax error"},
      {"{\"tolls\": [] /* no comments */}",
       "tolls.json: line 1, column 14: not valid JSON: syntax error"},
      {"{\"tolls\": [], \"é\": 'x'}",
       "tolls.json: line 1, column 20: not valid JSON: syntax error"},
      {"{\"tolls\": [], \"x\": \"\t\"}",
       "tolls.json: line 1, column 21: not valid JSON: syntax error"},
      {"{\"tolls\": [], \"x\": NaN}",
       "tolls.json: line 1, column 20: not valid JSON: syntax error"},
      // Escapes of UTF-16 surrogates that are not one half of a pair are named as such.
      {"{\"tolls\": [], \"x\": \"\\ud800\"}",
       "tolls.json: line 1, column 27: not valid JSON: \\ud800 is a lone UTF-16 surrogate: an "
       "escaped high surrogate (\\ud800 to \\udbff) must be followed by an escaped low one "
       "(\\udc00 to \\udfff)"},
      {"{\"tolls\": [], \"x\": \"\\uDBFF\\n\"}",
       "tolls.json: line 1, column 28: not valid JSON: \\uDBFF is a lone UTF-16 surrogate: an "
       "escaped high surrogate (\\ud800 to \\udbff) must be followed by an escaped low one "
       "(\\udc00 to \\udfff)"},
      {"{\"tolls\": [], \"x\": \"\\ud800\\u0041\"}",
       "tolls.json: line 1, column 29: not valid JSON: \\ud800 is a lone UTF-16 surrogate: an "
       "escaped high surrogate (\\ud800 to \\udbff) must be followed by an escaped low one "
       "(\\udc00 to \\udfff)"},
      {"{\"tolls\": [], \"x\": \"\\udc00\"}",
       "tolls.json: line 1, column 27: not valid JSON: \\udc00 is a lone UTF-16 surrogate: an "
       "escaped low surrogate (\\udc00 to \\udfff) must follow an escaped high one (\\ud800 to "
       "\\udbff)"},
      // Text that only looks like such an escape, before a real syntax error.
      {"{\"tolls\": [], \"x\": \"\\\\ud800\\q\"}",
       "tolls.json: line 1, column 29: not valid JSON: syntax error"},
      {deep_unknown_value, "tolls.json: line 1, column 1019: not valid JSON: too deep"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(description_of(parse(c.text)), c.description) << c.text.substr(0, 80);
  }
  const std::string nested_unknown_value =
      R"({"tolls": [], "x": )" + std::string(990, '[') + std::string(990, ']') + "}";
  EXPECT_TRUE(std::holds_alternative<TollFile>(parse(nested_unknown_value)));
}

TEST(TollFileReaderTest, JoinsLongStringsAndKeysThatArriveInParts) {
  // Strings with escapes are handed over in pieces of a few kilobytes.
  std::string polyline;
  // The same 3000 units in two spellings: 5 bytes each when decoded, 15000 in all, and 8 bytes
  // each as JSON, 24000 in all. The value therefore has to be joined from several pieces.
  std::string polyline_json;
  for (int i = 0; i < 3000; ++i) {
    polyline += "ab\\\"\n";
    polyline_json += R"(ab\\\"\n)";
  }
  const std::string long_key = std::string(5000, 'k') + "\\u00e9";
  const std::string text =
      edited(R"("polyline": "_p~iF~ps|U")",
             R"("polyline": ")" + polyline_json + R"(", ")" + long_key + R"(": 1)");
  // This key decodes to 5000 spaces and an A. It takes the place of toll_id, so the toll must be
  // reported as lacking that key.
  const std::string key_text = edited(R"("toll_id")", "\"" + std::string(5000, ' ') + "\\u0041\"");
  TollFile expected = base_records();
  expected.tolls[0].polyline = polyline;
  EXPECT_EQ(records_of(parse(text)), expected);
  EXPECT_NE(description_of(parse(key_text)).find(R"(the toll has no key "toll_id")"),
            std::string::npos);
}

// `file` with its toll `index` replaced by `toll`.
std::string with_toll(const GeneratedTollFile& file, std::size_t index, std::string_view toll) {
  // Works on a copy, so `file` and its offsets stay usable for further cases.
  std::string text = file.text;
  const std::size_t begin = file.toll_begins[index];
  return text.replace(begin, file.toll_ends[index] - begin, toll);
}

// The toll of `base_text` with its first `from` replaced by `to`.
std::string edited_toll(std::string_view from, std::string_view to) {
  // `from` must occur in the toll: given npos as the position, std::string::replace throws
  // std::out_of_range.
  std::string toll(base_toll_text());
  return toll.replace(toll.find(from), from.size(), to);
}

TEST(TollFileReaderTest, ReadsTheSameOnAnyNumberOfThreads) {
  // The fixed seed makes another call with the same arguments give the same text, so the offsets
  // in `file` fit that text too.
  const GeneratedTollFile file = generate_toll_file(300, false, 1);
  const std::string bad_id = edited_toll(R"("id": 17)", R"("id": -1)");
  const std::string bad_syntax = edited_toll(R"("currency": "EUR")", R"("currency" "EUR")");
  // The brackets lie inside the root object, the list of tolls and the toll, which are 3 levels.
  // With 997 brackets the depth is exactly 1000 and the text loads; with 998 it is 1001 and the
  // text fails.
  const std::string deep =
      edited_toll(R"("type": "toll")",
                  R"("type": "toll", "x": )" + std::string(997, '[') + std::string(997, ']'));
  const std::string deeper =
      edited_toll(R"("type": "toll")",
                  R"("type": "toll", "x": )" + std::string(998, '[') + std::string(998, ']'));
  // Ending with the base toll gives a known string to cut: rfind finds its polyline, and keeping 3
  // bytes from there ends the text at `_p~`, with the quote still open.
  const std::string last_toll = with_toll(file, 299, base_toll_text());
  // Only whitespace may stand between a toll and its comma, so the first comma after toll 150 is
  // the one that separates it from toll 151.
  const std::size_t gap = file.text.find(',', file.toll_ends[150]);
  const std::string after_root_brace = file.text.substr(file.text.find('{') + 1);
  struct Case {
    std::string_view name;
    std::string text;
    bool loads = false;
  };
  // The case with two bad tolls replaces toll 100 first and toll 50 second: toll 50 lies earlier,
  // so its offsets still hold after the first edit. Its syntax error must be reported even if
  // another thread meets the bad id in toll 100 sooner. The unknown key at the root holds a nested
  // "tolls", which must not be taken for the real one.
  const Case cases[] = {
      {"the root as an object", file.text, true},
      {"the root as an array", generate_toll_file(200, true, 2).text, true},
      {"no tolls", "{\"tolls\": [\n]}", true},
      {"a toll nested as deep as a toll file may be", with_toll(file, 250, deep), true},
      {"a key that names no field at the root",
       R"({"source": [{"tolls": []}], )" + after_root_brace, true},
      {"a toll that is not valid, late in the file", with_toll(file, 298, bad_id)},
      {"a syntax error inside a toll", with_toll(file, 150, bad_syntax)},
      {"a key given twice inside a toll",
       with_toll(file, 299, edited_toll(R"("type": "toll")", R"("type": "toll", "type": "")"))},
      {"an unterminated string",
       with_toll(file, 200, edited_toll(R"("_p~iF~ps|U")", R"("_p~iF~ps|U)"))},
      {"a file that ends inside a string", last_toll.substr(0, last_toll.rfind("_p~iF") + 3)},
      {"a file that ends inside a toll", file.text.substr(0, file.toll_ends[299] - 1)},
      {"invalid UTF-8 late in the file", with_toll(file, 299, edited_toll("_p~iF", "_p\xC0\xAF"))},
      {"a toll nested one level deeper", with_toll(file, 250, deeper)},
      {"two tolls that are not valid, the first one reported",
       with_toll(generate_toll_file(300, false, 1), 100, bad_id)
           .replace(file.toll_begins[50], file.toll_ends[50] - file.toll_begins[50], bad_syntax)},
      {"two commas between tolls", std::string(file.text).insert(gap, ",")},
      {"a null between tolls", std::string(file.text).insert(gap, ", null")},
      {"a semicolon between tolls", std::string(file.text).replace(gap, 1, ";")},
      {"a form feed between tolls", std::string(file.text).insert(gap, "\f")},
      {"the tolls key given twice", R"({"tolls": [], )" + after_root_brace},
      {"content after the end of the toll file", file.text + "\n[]"},
      {"a byte order mark", "\xEF\xBB\xBF" + file.text},
  };
  for (const Case& c : cases) {
    const std::variant<TollFile, TollFileError> expected = parse(c.text);
    // Checks the reference outcome itself first; otherwise a text that wrongly failed on every
    // thread count would pass the comparisons below.
    ASSERT_EQ(std::holds_alternative<TollFile>(expected), c.loads)
        << c.name << ": " << description_of(expected);
    for (const std::uint32_t threads : {2U, 3U, 8U}) {
      const std::variant<TollFile, TollFileError> loaded =
          parse_toll_file(c.text, "tolls.json", JobCount{.threads = threads});
      EXPECT_EQ(description_of(loaded), description_of(expected)) << c.name << ", " << threads;
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both sets of records, hundreds
      // of tolls, as EXPECT_EQ would.
      EXPECT_TRUE(records_of(loaded) == records_of(expected)) << c.name << ", " << threads;
    }
  }
}

TEST(LoadTollFileTest, ReadsTheFileOrFailsNamingThePath) {
  ScratchDir dir;
  write_file("tolls.json", base_text);
  // In UTF-8 the byte E9 opens a three-byte sequence, but here a quote follows it. C0 AF in the
  // next file is an overlong form of the slash, which UTF-8 forbids.
  write_file("latin1.json", "{\"tolls\": [], \"x\": \"caf\xE9\"}");
  write_file("overlong.json", "{\"tolls\": [], \"x\": \"\xC0\xAF\"}");
  std::filesystem::create_directory("directory.json");
  EXPECT_EQ(records_of(load_toll_file("tolls.json")), base_records());
  EXPECT_EQ(records_of(load_toll_file("tolls.json", JobCount{.threads = 4})), base_records());
  struct Case {
    std::string path;
    std::string description;
  };
  const Case cases[] = {
      {"missing.json", "missing.json: No such file or directory"},
      {"directory.json", "directory.json: Is a directory"},
      {"latin1.json", "latin1.json: line 1, column 24: not valid UTF-8"},
      {"overlong.json", "overlong.json: line 1, column 21: not valid UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(description_of(load_toll_file(c.path)), c.description);
    EXPECT_EQ(description_of(load_toll_file(c.path, JobCount{.threads = 4})), c.description);
  }
}

// `pieces` read as the toll file "tolls.json" from a stream whose every read gives exactly one
// piece (a packet socket), at most 64 KiB each.
std::variant<TollFile, TollFileError> parse_pieces(const std::vector<std::string>& pieces) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets) != 0) {
    ADD_FAILURE() << "no socket pair";
    return TollFileError{};
  }
  // Sending needs its own thread because send blocks once the socket buffer is full; on one thread
  // a long text would wait forever for a reader that has not started. `pieces` and `sockets` are
  // captured by reference, so the thread must be joined before this function returns.
  std::thread writer([&] {
    for (const std::string& piece : pieces) {
      // An empty packet would read as the end of the stream.
      if (!piece.empty() && ::send(sockets[1], piece.data(), piece.size(), MSG_NOSIGNAL) < 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process. This is the ordinary way out when the parse failed early.
        break;
      }
    }
    ::shutdown(sockets[1], SHUT_WR);
  });
  std::variant<TollFile, TollFileError> loaded = parse_toll_stream(sockets[0], "tolls.json");
  // A parse that stopped early leaves the writer's next send failing, not waiting.
  ::close(sockets[0]);
  // Must come before sockets[1] is closed, since the thread may still be sending on it.
  writer.join();
  ::close(sockets[1]);
  return loaded;
}

// `text` cut into pieces of `size` bytes.
std::vector<std::string> pieces_of(std::string_view text, std::size_t size) {
  // `size` must not be 0, or the loop would not advance. The last piece holds what remains: 7
  // bytes in pieces of 3 give 3, 3 and 1. An empty text gives no pieces, which the reader sees as
  // a stream that ends at once.
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += size) {
    pieces.emplace_back(text.substr(at, size));
  }
  return pieces;
}

TEST(TollFileReaderTest, ReadsAStreamPieceByPieceAsItReadsTheWholeText) {
  std::string long_polyline;
  for (int i = 0; i < 2000; ++i) {
    // Each unit is 17 bytes: a two-byte escape, a six-byte one, and characters of 2, 3 and 4
    // bytes. Repeated 2000 times it gives 34000 bytes, so even pieces of 4096 bytes cut it several
    // times.
    long_polyline += R"(\"\u00e9é€😀)";
  }
  const std::string texts[] = {
      std::string(base_text),
      edited(R"("_p~iF~ps|U")", "\"" + long_polyline + "\""),
      edited(R"("North")", R"("Saint-Étienne € 😀")"),
      edited(R"("id": 17)", R"("id": 12345678901234567890)"),
      edited(R"([48.5, 2])", R"([-1.25e-3, 1E2])"),
      edited(R"([48.5, 2])", R"([0e99999999999999999999, -1E-000099999999999999999999])"),
      edited(R"([[0, 2.5], [2.5, 0]])", R"([[0, 1e99999999999999999999], [2.5, 0]])"),
      // Longer than a stream holds back: left as it is, in a stream and in the whole text.
      edited(R"([48.5, 2])", "[0." + std::string(5000, '0') + "1e-99999999999999999999, 2]"),
      edited(R"("_p~iF~ps|U")", R"("\"1e99999999999999999999")") + " 0e99999999999999999999",
      edited(R"("North")", "\"\\ud800\""),
      edited(R"("North")", "\"caf\xE9\""),
      "",
      "  \n\t",
      "\xEF\xBB\xBF{\"tolls\": []}",
      "\xEF\xBB\xBF",
      "{\"tolls\": []}\n\n  {}",
      "{\"tolls\": []}   ",
      "{\"tolls\": [}",
      "{\n  \"tolls\": [],\n  \"é\": ]\n}",
      "{\"tolls\": [], \"x\": 12",
      "[[]]",
      edited(R"("toll_id": "A1")", R"("toll_id": 1)"),
      edited(R"("fromNode": 3)", R"("fromNode": -3)"),
      R"({"tolls": [], "x": )" + std::string(1000, '[') + std::string(1000, ']') + "}",
  };
  for (const std::string& text : texts) {
    const auto whole = parse(text);
    // The small sizes cut inside numbers, escapes and multi-byte characters; the large ones put
    // many tokens, or a whole text, into one piece.
    for (const std::size_t size : {1U, 2U, 3U, 5U, 4096U, 65536U}) {
      const auto streamed = parse_pieces(pieces_of(text, size));
      EXPECT_EQ(description_of(streamed), description_of(whole))
          << "pieces of " << size << " bytes: " << text.substr(0, 60);
      EXPECT_EQ(records_of(streamed), records_of(whole)) << text.substr(0, 60);
    }
  }
}

TEST(TollFileReaderTest, ChecksTheUtf8OfAStreamAcrossItsPieces) {
  // The text up to the opening quote is 20 characters, so column 21 is the first byte of the bad
  // sequence. That byte is reported even when the fault only shows later: at the `(` in the next
  // piece, or at the end of the stream after E2 82.
  const std::string failed = "tolls.json: line 1, column 21: not valid UTF-8";
  struct Case {
    std::vector<std::string> pieces;
    std::string description;
  };
  // The first two cases split the four bytes of 😀 and the two of é between pieces. They must load,
  // so an incomplete sequence at the end of a piece is not yet an error.
  const Case cases[] = {
      {{"{\"tolls\": [], \"x\": \"\xF0\x9F", "\x98\x80\"}"}, "(loaded)"},
      {{"{\"tolls\": [], \"x\": \"\xC3", "\xA9\"}"}, "(loaded)"},
      {{"{\"tolls\": [], \"x\": \"caf\xE9\"}"}, "tolls.json: line 1, column 24: not valid UTF-8"},
      {{"{\"tolls\": [], \"x\": \"\xC3", "(\"}"}, failed},
      {{"{\"tolls\": [], \"x\": \"\xE2\x82"}, failed},
      {{"{\"tolls\": [], \"x\": \"\xC0\xAF\"}"}, failed},
      // A syntax error read before the first byte that is no UTF-8 is the one described.
      {{"{\"tolls\": [}", "\xFF"}, "tolls.json: line 1, column 12: not valid JSON: syntax error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(description_of(parse_pieces(c.pieces)), c.description) << c.pieces.front();
  }
}

// Every file of the public JSON conformance corpus, as the value of a key that names no field:
// y_ files must load, n_ files must fail, and so must the i_ files of strings and keys (lone
// surrogates, invalid UTF-8).
TEST(TollFileReaderTest, FollowsTheJsonConformanceCorpus) {
  const std::filesystem::path corpus = std::filesystem::path(JSON_TEST_SUITE_DIR) / "test_parsing";
  if (!std::filesystem::is_directory(corpus)) {
    const std::string where =
        "the JSON conformance corpus is not at " + corpus.string() +
        ": put its test_parsing folder there, or configure with -DJSON_TEST_SUITE_DIR=<folder>";
    // With JSON_TEST_SUITE_REQUIRED set, a missing corpus is a failure; otherwise the test is
    // skipped with the same hint. FAIL returns from the test, so the skip is not reached.
    if (JSON_TEST_SUITE_REQUIRED) {
      FAIL() << where;
    }
    GTEST_SKIP() << where;
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    // The corpus text comes before "tolls", so a value left open runs into the text that follows
    // and fails there.
    const std::string text = "{\"x\": " + read_file(entry.path()) + ", \"tolls\": []}";
    const bool loads = std::holds_alternative<TollFile>(parse(text));
    // Reading in pieces of 7 bytes must agree with the whole text for each file, including the i_
    // files that neither branch below covers.
    EXPECT_EQ(std::holds_alternative<TollFile>(parse_pieces(pieces_of(text, 7))), loads) << name;
    if (name.starts_with("y_")) {
      EXPECT_TRUE(loads) << name << ": " << description_of(parse(text));
    } else if (name.starts_with("n_") || name.starts_with("i_string_") ||
               name.starts_with("i_object_key_")) {
      EXPECT_FALSE(loads) << name;
    }
    ++files;
  }
  // An empty or partly copied folder would otherwise pass with little or nothing checked.
  EXPECT_GT(files, 300) << "the corpus at " << corpus.string() << " is incomplete";
}

}  // namespace
