#include "io/text_buffer.hpp"

#include <algorithm>

void TextBuffer::grow(std::size_t count) {
  if (sink_) {
    finish();
    if (text_.size() >= count) {
      return;
    }
  }
  const std::size_t needed = used_ + count;
  // Beyond the reserved capacity the reserve doubles, as a string's would: the size then runs
  // ahead within it as before.
  if (needed > text_.capacity()) {
    text_.reserve(std::max(needed, 2 * text_.capacity()));
  }
  // Within the reserved capacity, resizing only fills the new part.
  text_.resize(std::min(text_.capacity(), needed + step));
  data_ = text_.data();
}
