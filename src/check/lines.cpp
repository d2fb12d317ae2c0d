// The loaded text and editor positions (lines.h).
#include "check/lines.h"

#include <algorithm>

namespace morvel::check {
namespace {

constexpr std::size_t BUFFER = LOADED_MAX + 1;  // the program buffer: the text and its terminator
constexpr char CTRL_Z = 0x1A;

bool ends_line_at(std::string_view s, std::size_t i) {
  return s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'));
}

}  // namespace

Lines::Lines(std::string_view input, bool lf_as_crlf) : input_(input), lf_(lf_as_crlf) {
  // The bytes the loader reads: the input, or the input with each bare LF
  // made CR LF. Only the first BUFFER of them are kept.
  std::string stored;
  stored.reserve(std::min(BUFFER, input.size() + 16));
  run_size_ = input.size();
  for (std::size_t i = 0; i < input.size(); ++i) {
    bool add_cr = lf_ && input[i] == '\n' && (i == 0 || input[i - 1] != '\r');
    if (add_cr) ++run_size_;
    if (stored.size() < BUFFER && add_cr) {
      added_cr_.push_back(stored.size());
      stored += '\r';
    }
    if (stored.size() < BUFFER) stored += input[i];
    if (stored.size() == BUFFER && !lf_) break;  // without conversion the size is known
  }
  // The loader's terminator: over a Ctrl-Z just before the last stored byte
  // (the end-of-file byte when the file is shorter), else over the last one.
  std::size_t n = stored.size();
  std::size_t len;
  if (n < BUFFER) len = n >= 1 && stored[n - 1] == CTRL_Z ? n - 1 : n;
  else len = stored[BUFFER - 2] == CTRL_Z ? BUFFER - 2 : BUFFER - 1;
  std::size_t zero = stored.find('\0');
  if (zero < len) {
    len = zero;
    end_ = TextEnd::zero_byte;
  } else if (n == BUFFER && !(run_size_ == len + 1 && stored[len] == CTRL_Z) && run_size_ > len) {
    end_ = TextEnd::cut;
  }
  loaded_ = stored.substr(0, len);
  while (!added_cr_.empty() && added_cr_.back() >= len) added_cr_.pop_back();
  input_end_ = input_offset(len);
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < input_end_ && i < input.size(); ++i)
    if (ends_line_at(input, i)) line_starts_.push_back(i + 1);
}

std::size_t Lines::input_offset(std::size_t loaded_offset) const {
  auto before = std::lower_bound(added_cr_.begin(), added_cr_.end(), loaded_offset) - added_cr_.begin();
  return loaded_offset - static_cast<std::size_t>(before);
}

Position Lines::at_input(std::size_t offset) const {
  offset = std::min(offset, input_.size());
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  int line = static_cast<int>(after - line_starts_.begin());
  std::size_t start = *(after - 1);
  // Past the indexed part (the cut-off rest): count on from its last line.
  for (std::size_t i = std::max(start, input_end_); i < offset; ++i) {
    if (i + 1 > start && ends_line_at(input_, i)) {
      ++line;
      start = i + 1;
    }
  }
  return {line, static_cast<int>(offset - start) + 1, offset};
}

std::size_t Lines::line_start(std::size_t offset) const {
  offset = std::min(offset, loaded_.size());
  while (offset > 0 && loaded_[offset - 1] != '\n' && loaded_[offset - 1] != '\r') --offset;
  return offset;
}

std::size_t Lines::line_end(std::size_t offset) const {
  while (offset < loaded_.size() && loaded_[offset] != '\n' && loaded_[offset] != '\r') ++offset;
  return offset;
}

}  // namespace morvel::check
