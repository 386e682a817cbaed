#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Where one toll stands in the text of a toll file: the bytes from `begin` up to `end`.
struct TollText {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TollText&) const = default;
};

// Finds the tolls in the text of a toll file one after the other without reading them, so that
// they can be read side by side: a quick scan that knows strings and their escapes and matches
// brackets. It knows only the plain layout of a toll file, `{"tolls": [...]}` or `[[...]]`, with
// JSON white space between the parts, the tolls given as objects or arrays and parted by
// commas. It stops where the text leaves that layout: then the text must be read as a whole.
// It checks nothing inside a toll, not even that the brackets match in kind.
class TollListScanner {
 public:
  explicit TollListScanner(std::string_view text) : text_(text) {}

  // The text of the next toll, or nothing after the last one or where the text leaves the
  // plain layout (`complete` tells which).
  [[nodiscard]] std::optional<TollText> next();

  // True once the scan has reached the end of the text, all of it in the plain layout.
  [[nodiscard]] bool complete() const { return state_ == State::Complete; }

 private:
  enum class State { Start, FirstToll, NextToll, Complete, Unusual };

  bool read_list_start();
  void read_list_end();
  void skip_white_space();
  bool read(char c);
  bool read(std::string_view word);

  std::string_view text_;
  std::size_t at_ = 0;
  State state_ = State::Start;
  char root_end_ = '}';  // what closes the root: '}' for the object form, ']' for the array form
};

// The offset of the bracket that closes the object or array opening at `begin` in `text`, from
// counting brackets outside strings of any kind, or nothing when the text ends first.
[[nodiscard]] std::optional<std::size_t> closing_bracket(std::string_view text, std::size_t begin);
