#pragma once

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// A text built by appends into a buffer reserved ahead from a guess of its size, so that an
// append is a plain copy. The text's size runs ahead of the appends by one step at a time: only
// the part in use is ever filled and touched. Every text the program writes to a file or to
// standard output is built in one: whole, or handed to a sink a piece at a time.
class TextBuffer {
 public:
  // Hands each full piece of text to a sink, in order.
  using Sink = std::function<void(std::string_view)>;

  // A buffer for the whole text, reserved at `capacity`.
  explicit TextBuffer(std::size_t capacity) {
    text_.reserve(capacity);
    data_ = text_.data();
  }
  // A buffer of a fixed piece size that hands what it holds to `sink` whenever it is full.
  TextBuffer(std::size_t piece_size, Sink sink) : sink_(std::move(sink)) {
    text_.resize(piece_size);
    data_ = text_.data();
  }
  // Moved, the buffer takes the text with it; `data_` points into the text, so it follows.
  TextBuffer(TextBuffer&& other) noexcept
      : text_(std::move(other.text_)),
        data_(text_.data()),
        used_(other.used_),
        sink_(std::move(other.sink_)),
        scratch_(std::move(other.scratch_)) {
    other.data_ = nullptr;
    other.used_ = 0;
  }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  TextBuffer& operator=(TextBuffer&&) = delete;
  ~TextBuffer() = default;

  void put(char c) {
    make_room(1);
    data_[used_++] = c;
  }

  void put(std::string_view part) {
    make_room(part.size());
    std::memcpy(data_ + used_, part.data(), part.size());
    used_ += part.size();
  }

  void put(std::size_t count, char c) {
    make_room(count);
    std::memset(data_ + used_, c, count);
    used_ += count;
  }

  // `format` with `args`, as fmt formats them: the format is checked where it is written.
  template <typename... T>
  void format(fmt::format_string<T...> format, T&&... args) {
    const fmt::string_view text = format;
    const auto stored = fmt::make_format_args(args...);
    put_formatted(
        [&](char* at, std::size_t room) { return fmt::vformat_to_n(at, room, text, stored).size; });
  }
  // The same for a format compiled ahead by FMT_COMPILE, for lines written very many times. It
  // is formatted into a scratch buffer first: fmt writes a compiled format into a buffer of its
  // own at full speed, but into a bounded range of characters one character at a time.
  template <typename Compiled, typename... T,
            std::enable_if_t<fmt::detail::is_compiled_string<Compiled>::value, int> = 0>
  void format(const Compiled& format, const T&... args) {
    scratch_.clear();
    fmt::format_to(fmt::appender(scratch_), format, args...);
    put(std::string_view(scratch_.data(), scratch_.size()));
  }

  // The first `count` characters of `source`, which holds at least 64.
  void put_prefix(std::string_view source, std::size_t count) {
    make_room(64);
    std::memcpy(data_ + used_, source.data(), 64);  // a fixed size copies without a call
    used_ += count;
  }

  // The text appended and not yet handed to the sink.
  [[nodiscard]] std::string_view view() const { return std::string_view(data_, used_); }
  [[nodiscard]] std::size_t size() const { return used_; }

  // Drops the text appended and not yet handed to the sink, to build another in its room.
  void clear() { used_ = 0; }

  // The whole text, for a buffer without a sink.
  [[nodiscard]] std::string take() {
    text_.resize(used_);
    return std::move(text_);
  }

  // Hands the rest of the text to the sink.
  void finish() {
    if (used_ > 0) {
      sink_(std::string_view(data_, used_));
      used_ = 0;
    }
  }

 private:
  static constexpr std::size_t step = std::size_t{1} << 20;

  void make_room(std::size_t count) {
    if (text_.size() - used_ < count) [[unlikely]] {
      grow(count);
    }
  }

  // Kept out of line, so that the common path of every append stays small.
  [[gnu::noinline]] void grow(std::size_t count);

  // Has `write(at, room)` format in place into the room left, which gives the size of the whole
  // text; when the text does not fit, it formats again once room is made.
  template <typename Write>
  void put_formatted(const Write& write) {
    make_room(format_room);
    const std::size_t room = text_.size() - used_;
    const std::size_t size = write(data_ + used_, room);
    if (size > room) {
      make_room(size);
      write(data_ + used_, size);
    }
    used_ += size;
  }
  static constexpr std::size_t format_room = 256;

  std::string text_;
  char* data_ = nullptr;
  std::size_t used_ = 0;
  Sink sink_;
  fmt::memory_buffer scratch_;  // for compiled formats
};
