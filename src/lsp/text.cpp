// Places in a text (text.h): LF, CR LF and a lone CR each end a line, as
// the protocol counts them; columns are UTF-16 code units, and a byte of
// no valid UTF-8 sequence counts as one.
#include "text.h"

#include <algorithm>

namespace morvel::lsp {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    if (text[i] == '\n' || text[i] == '\r') starts_.push_back(i + 1);
  }
}

std::size_t LineIndex::line_start(int line) const {
  if (line < 0) return 0;
  if (line >= line_count()) return text_.size();
  return starts_[static_cast<std::size_t>(line)];
}

std::size_t LineIndex::line_end(int line) const {
  if (line < 0) line = 0;
  if (line >= line_count()) return text_.size();
  std::size_t end = line + 1 < line_count() ? starts_[static_cast<std::size_t>(line) + 1] : text_.size();
  while (end > starts_[static_cast<std::size_t>(line)] && (text_[end - 1] == '\n' || text_[end - 1] == '\r'))
    end--;
  return end;
}

// The length of the UTF-8 sequence at text[at], within [at, end): a lead
// byte without its continuation bytes is a stray byte of its own.
static std::size_t sequence_length(std::string_view text, std::size_t at, std::size_t end) {
  auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xF0 && lead < 0xF8   ? 4
                       : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xC0                ? 2
                                                     : 1;
  if (at + length > end) return 1;
  for (std::size_t i = 1; i < length; i++)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return length;
}

int utf16_units(std::string_view text, std::size_t from, std::size_t to) {
  int units = 0;
  to = std::min(to, text.size());
  while (from < to) {
    std::size_t length = sequence_length(text, from, to);
    units += length == 4 ? 2 : 1;
    from += length;
  }
  return units;
}

std::size_t LineIndex::offset(Position position) const {
  if (position.line >= line_count()) return text_.size();
  std::size_t at = line_start(position.line), end = line_end(position.line);
  for (int units = 0; at < end && units < position.character;) {
    std::size_t length = sequence_length(text_, at, end);
    units += length == 4 ? 2 : 1;
    at += length;
  }
  return at;
}

Position LineIndex::position(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  int line = static_cast<int>(after - starts_.begin()) - 1;
  std::size_t start = starts_[static_cast<std::size_t>(line)];
  std::size_t end = std::min(offset, line_end(line));
  return {line, utf16_units(text_, start, end)};
}

}  // namespace morvel::lsp
