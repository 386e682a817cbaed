#pragma once

#include <array>
#include <boost/describe/class.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "parallel/job_count.hpp"

// The records of a toll file, as plain values. Each record's description (BOOST_DESCRIBE_STRUCT)
// lists its fields in the order in which their keys are written: the reader and the writer take
// the fields from it, so a new field is declared and named there.

// One map segment of a section.
struct Segment {
  std::string permalink;
  std::uint64_t id = 0;
  bool forwards = false;
  std::uint64_t from_node = 0;
  std::uint64_t to_node = 0;
  bool operator==(const Segment&) const = default;
};
BOOST_DESCRIBE_STRUCT(Segment, (), (permalink, id, forwards, from_node, to_node))

// One section (station) of a toll.
struct Section {
  std::string section_id;  // normalized, the station name that prices are looked up with
  std::string road_local_name;
  std::string section_local_name;
  std::array<double, 2> location{};
  std::vector<Segment> segments;
  bool operator==(const Section&) const = default;
};
BOOST_DESCRIBE_STRUCT(Section, (),
                      (section_id, road_local_name, section_local_name, location, segments))

// One entry/exit price matrix of a toll, in currency units.
struct Matrix {
  std::string friendly_name;
  std::vector<std::vector<double>> matrix_prices;  // row: entry section, column: exit section
  std::string permit_id;
  std::vector<std::string> limit_to_vehicles;
  bool operator==(const Matrix&) const = default;
};
BOOST_DESCRIBE_STRUCT(Matrix, (), (friendly_name, matrix_prices, permit_id, limit_to_vehicles))

// One tolled road.
struct Toll {
  std::string toll_id;
  std::string road_local_name;
  std::string currency;
  std::string currency_code;
  std::string polyline;
  std::string type;
  std::vector<std::string> rules;
  std::vector<Matrix> entry_exit_matrix;
  std::vector<Section> sections;
  bool operator==(const Toll&) const = default;
};
BOOST_DESCRIBE_STRUCT(Toll, (),
                      (toll_id, road_local_name, currency, currency_code, polyline, type, rules,
                       entry_exit_matrix, sections))

// The root of a toll file.
struct TollFile {
  std::vector<Toll> tolls;
  bool operator==(const TollFile&) const = default;
};
BOOST_DESCRIBE_STRUCT(TollFile, (), (tolls))

// Why a toll file could not be read: one line that says what is wrong and where.
struct TollFileError {
  std::string description;
};

// Reads the toll file at `path`. Fails with "{path}: {reason}" when the file cannot be opened or
// read, and with a description naming the line and column of the problem when it is not UTF-8,
// not strict JSON or not a valid toll file (a byte-order mark at its start is named as such). A
// file that is not a regular file (a pipe, a device) is parsed as it is read, so that its first
// bytes decide, whatever follows. Prints nothing; memory running out throws std::bad_alloc for
// the caller to report. With more than one thread in `jobs`, the tolls of a regular file are read
// side by side; the records, and any failure, are the same as with one. A regular file that is cut
// short while it is read ends the run as a fatal error.
[[nodiscard]] std::variant<TollFile, TollFileError> load_toll_file(const std::string& path,
                                                                   JobCount jobs = {});

// Reads toll file records from `text`, the whole content of the toll file at `path`, with the
// rules and failures of `load_toll_file`; `path` only names the file in descriptions. With one
// thread in `jobs`, all of it is read on the calling thread.
[[nodiscard]] std::variant<TollFile, TollFileError> parse_toll_file(std::string_view text,
                                                                    std::string_view path,
                                                                    JobCount jobs = {});

// The same from the open file `fd`, parsed piece by piece as each read gives it: memory holds a
// piece at a time, not the file. UTF-8 is checked piece by piece too, so a syntax error read
// before the first byte that is no UTF-8 is the one described; and a literal or number broken
// off by the end of a read may be described at the byte that shows the problem rather than at
// its start.
[[nodiscard]] std::variant<TollFile, TollFileError> parse_toll_stream(int fd,
                                                                      std::string_view path);

// A stand-in for the reads of a file: fills at most `capacity` bytes at `buffer` and returns
// how many, 0 at the end, or -1 with errno set on failure.
using PieceSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// The same with the pieces that `source` gives, as the reads of a file would.
[[nodiscard]] std::variant<TollFile, TollFileError> parse_toll_pieces(const PieceSource& source,
                                                                      std::string_view path);

// The whole toll file as indented JSON: two spaces per level, keys in field order, every field
// written, no line feed after the closing brace.
[[nodiscard]] std::string toll_file_to_json(const TollFile& toll_file);

// The part of that text that holds the tolls from `begin` up to `end` (at least one), each after
// the comma that parts it from the one before; with the text before the first toll when `begin`
// is 0, and the text after the last when `end` is the number of tolls. The parts of consecutive
// ranges of tolls, joined, are the whole text; the part of a toll file without tolls is all of
// it.
[[nodiscard]] std::string toll_file_json_part(const TollFile& toll_file, std::size_t begin,
                                              std::size_t end);

// A close upper guess of the size of the text of `toll` in the whole text.
[[nodiscard]] std::size_t toll_json_size_guess(const Toll& toll);

// The same text, handed to `write` in pieces of a few megabytes as they are built, so that a
// large toll file is never held twice in memory.
void write_toll_file_json(const TollFile& toll_file,
                          const std::function<void(std::string_view)>& write);
