// Line starts are found once; a place is a binary search away, so the trace
// costs the same per statement wherever the statement stands.
#include "source.h"

#include <algorithm>

namespace trace {
namespace {

// The loader stops at a zero byte; no place lies beyond it.
std::string_view loaded(const std::string& bytes) {
  return std::string_view(bytes).substr(0, bytes.find('\0'));
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

source::source(std::string file_bytes, bool lf_as_crlf) : file_(std::move(file_bytes)) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < file_.size(); ++i) {
    bool crlf = file_[i] == '\r' && i + 1 < file_.size() && file_[i + 1] == '\n';
    if ((file_[i] == '\r' && !crlf) || file_[i] == '\n') line_starts_.push_back(i + 1);
  }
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

// An added CR maps to the LF it stands before.
std::size_t source::file_offset(std::size_t run_offset) const {
  auto added = std::lower_bound(inserted_cr_.begin(), inserted_cr_.end(), run_offset) - inserted_cr_.begin();
  return std::min(run_offset - static_cast<std::size_t>(added), file_.size());
}

place source::locate(std::size_t run_offset) const {
  place p{};
  p.offset = file_offset(run_offset);
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), p.offset);
  p.line = static_cast<int>(after - line_starts_.begin());
  p.line_start = *(after - 1);
  p.column = static_cast<int>(p.offset - p.line_start) + 1;
  p.line_end = file_.find_first_of(std::string_view("\r\n\0", 3), p.line_start);
  if (p.line_end == std::string::npos) p.line_end = file_.size();
  return p;
}

std::string_view source::line_of(const place& p) const {
  return std::string_view(file_).substr(p.line_start, p.line_end - p.line_start);
}

bool source::lf_without_cr() const {
  std::string_view text = loaded(file_);
  return text.find('\n') != text.npos && text.find('\r') == text.npos;
}

std::string printable(std::string_view text, char tab, std::size_t limit) {
  std::string shown;
  std::size_t characters = 0;
  for (char c : text) {
    if (!is_continuation(c) && limit && characters++ == limit) return shown + "...";
    auto byte = static_cast<unsigned char>(c);
    shown += c == '\t' ? tab : (byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  return shown;
}

}  // namespace trace
