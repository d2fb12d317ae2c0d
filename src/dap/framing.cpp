// Header lines end with CR LF (a bare LF is taken too). Unknown headers
// are ignored; a block without a usable Content-Length is dropped up to
// its empty line, which is where the next message must start. A length
// past the limit cannot be skipped safely and ends the stream.
#include "framing.h"

#include <cctype>
#include <string_view>

namespace dap {
namespace {

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Digits only, no sign; false past `limit`.
bool parse_length(std::string_view s, std::size_t limit, std::size_t& out, bool& too_big) {
  too_big = false;
  if (s.empty()) return false;
  std::size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::size_t>(c - '0');
    if (n > limit) {
      too_big = true;
      return false;
    }
  }
  out = n;
  return true;
}

}  // namespace

message_reader::result message_reader::next(std::string* out) {
  if (at_ > 0 && at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  if (!in_body_) {
    result r = read_header(out);
    if (r != result::body) return r;
  }
  if (buffer_.size() - at_ < body_size_) return result::need_more;
  out->assign(buffer_, at_, body_size_);
  at_ += body_size_;
  in_body_ = false;
  if (at_ > (1u << 20)) {  // keep the buffer from growing with every message
    buffer_.erase(0, at_);
    at_ = 0;
  }
  return result::body;
}

// result::body here means: the header is read, the body follows.
message_reader::result message_reader::read_header(std::string* out) {
  std::string_view rest = std::string_view(buffer_).substr(at_);
  std::size_t length = 0;
  bool have_length = false, bad_length = false;
  std::size_t pos = 0;
  for (;;) {
    std::size_t end = rest.find('\n', pos);
    if (end == std::string_view::npos) {
      if (rest.size() > HEADER_LIMIT) {
        *out = "a header longer than 8192 bytes";
        return result::fatal;
      }
      return result::need_more;
    }
    if (end + 1 > HEADER_LIMIT) {
      *out = "a header longer than 8192 bytes";
      return result::fatal;
    }
    std::string_view line = trimmed(rest.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      bad_length = true;  // not a header line: the block is dropped
      continue;
    }
    if (!same_word(trimmed(line.substr(0, colon)), "Content-Length")) continue;
    bool too_big = false;
    have_length = parse_length(trimmed(line.substr(colon + 1)), BODY_LIMIT, length, too_big);
    if (too_big) {
      *out = "a Content-Length above 16 MiB";
      return result::fatal;
    }
    if (!have_length) bad_length = true;
  }
  at_ += pos;
  if (!have_length || bad_length) {
    *out = have_length ? "a malformed header line" : "a header without a valid Content-Length";
    return result::skipped;
  }
  body_size_ = length;
  in_body_ = true;
  return result::body;
}

}  // namespace dap
