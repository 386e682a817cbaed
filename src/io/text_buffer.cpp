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
  // Within the reserved capacity, resizing only fills the new part; beyond it the string
  // grows as usual.
  text_.resize(needed <= text_.capacity() ? std::min(text_.capacity(), needed + step) : needed);
  data_ = text_.data();
}
