// Each line's start, end and last visible byte, and where the next visible
// byte stands after each byte, are found once: a place is a binary search
// away and a statement's text a lookup, so the trace costs the same per
// statement however long the statement's line.
#include "source.h"

#include <algorithm>

namespace trace {
namespace {

// The loader stops at a zero byte; no place lies beyond it.
std::string_view loaded(const std::string& bytes) {
  return std::string_view(bytes).substr(0, bytes.find('\0'));
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

unsigned char byte_at(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

}  // namespace

source::source(std::string file_bytes, bool lf_as_crlf) : file_(std::move(file_bytes)) {
  index_lines();
  visible_.resize(file_.size() + 1, file_.size());
  for (std::size_t i = file_.size(); i-- > 0;) visible_[i] = is_blank(file_[i]) ? visible_[i + 1] : i;
  if (!lf_as_crlf) {
    run_ = file_;
    return;
  }
  run_.reserve(file_.size() + file_.size() / 8);
  for (std::size_t i = 0; i < file_.size(); ++i) {
    if (file_[i] == '\n' && (i == 0 || file_[i - 1] != '\r')) {
      inserted_cr_.push_back(run_.size());
      run_ += '\r';
    }
    run_ += file_[i];
  }
}

// A line's end is its line end or a zero byte in it: each search stops
// within its own line, so the whole takes one pass over the text.
void source::index_lines() {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < file_.size(); ++i) {
    bool crlf = file_[i] == '\r' && i + 1 < file_.size() && file_[i + 1] == '\n';
    if ((file_[i] == '\r' && !crlf) || file_[i] == '\n') line_starts_.push_back(i + 1);
  }
  for (std::size_t start : line_starts_) {
    std::size_t end = std::min(file_.find_first_of(std::string_view("\r\n\0", 3), start), file_.size());
    line_ends_.push_back(end);
    while (end > start && is_blank(file_[end - 1])) --end;
    text_ends_.push_back(end);
  }
}

// An added CR maps to the LF it stands before.
std::size_t source::file_offset(std::size_t run_offset) const {
  auto added = std::lower_bound(inserted_cr_.begin(), inserted_cr_.end(), run_offset) - inserted_cr_.begin();
  return std::min(run_offset - static_cast<std::size_t>(added), file_.size());
}

place source::locate(std::size_t run_offset) const { return locate_file(file_offset(run_offset)); }

place source::locate_file(std::size_t offset) const {
  place p{};
  p.offset = std::min(offset, file_.size());
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), p.offset);
  p.line = static_cast<int>(after - line_starts_.begin());
  p.line_start = *(after - 1);
  p.column = static_cast<int>(p.offset - p.line_start) + 1;
  p.line_end = line_ends_[p.line - 1];
  return p;
}

std::string_view source::text_from(const place& p) const {
  std::size_t start = visible_[std::min(p.offset, file_.size())];
  std::size_t end = text_ends_[p.line - 1];
  if (start >= end) return {};
  return std::string_view(file_).substr(start, end - start);
}

std::string_view source::line_of(const place& p) const {
  return std::string_view(file_).substr(p.line_start, p.line_end - p.line_start);
}

bool source::lf_without_cr() const {
  std::string_view text = loaded(file_);
  return text.find('\n') != text.npos && text.find('\r') == text.npos;
}

// Overlong forms and surrogates are no sequence: a terminal would not show
// them as one character either.
std::size_t utf8_length(std::string_view text, std::size_t at) {
  unsigned char lead = byte_at(text, at);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!is_continuation(text[at + i])) return 0;
  unsigned char second = byte_at(text, at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
  if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
  return length;
}

// Counts characters as shown, so the cut holds whatever the bytes.
std::string printable(std::string_view text, char tab, std::size_t limit) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (limit && characters++ == limit) return shown + "...";
    std::size_t length = utf8_length(text, at);
    unsigned char byte = byte_at(text, at);
    if (length > 1) shown.append(text.substr(at, length));
    else shown += byte == '\t' ? tab : (length == 0 || byte < 0x20 || byte == 0x7F) ? '?' : text[at];
    at += length ? length : 1;
  }
  return shown;
}

}  // namespace trace
