// Places in a text. The protocol counts lines from 0 and columns in UTF-16
// code units; morvel_position counts from 1 and in bytes; both end a line at
// LF, CR LF or a lone CR. A LineIndex converts between them and byte offsets.
#ifndef MORVEL_LSP_TEXT_H
#define MORVEL_LSP_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvel::lsp {

struct Position {  // the protocol's: 0-based line, UTF-16 column
  int line = 0;
  int character = 0;
  bool operator==(const Position &) const = default;
};

struct Range {
  Position start, end;
  bool operator==(const Range &) const = default;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  int line_count() const { return static_cast<int>(starts_.size()); }
  // The offset of a position; a line past the end gives the text's end, a
  // column past the line's end the end of the line (before its line end).
  std::size_t offset(Position position) const;
  // The position of an offset (clamped to the text); an offset inside a
  // UTF-8 sequence or a CR LF counts as the character it belongs to.
  Position position(std::size_t offset) const;
  Range range(std::size_t start, std::size_t end) const { return {position(start), position(end)}; }
  // [start, end) of a line's content, without its line end.
  std::size_t line_start(int line) const;
  std::size_t line_end(int line) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

// UTF-16 code units of the UTF-8 bytes [from, to) of text; a stray byte
// counts as one unit, as a client's decoder shows it as one replacement.
int utf16_units(std::string_view text, std::size_t from, std::size_t to);

}  // namespace morvel::lsp

#endif
