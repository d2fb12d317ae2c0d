// Framing: "Content-Length: N\r\n", other headers ignored, an empty line,
// then N bytes. A bare LF is accepted as a header line end, as lenient peers
// send it.
#include "reader.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace morvel::lsp {

int FdSource::next() {
  if (used_ == filled_) {
    ssize_t got;
    do got = ::read(fd_, buffer_, sizeof buffer_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    used_ = 0;
    filled_ = static_cast<std::size_t>(got);
  }
  return static_cast<unsigned char>(buffer_[used_++]);
}

// header-line: any bytes up to LF, a CR before it dropped
MessageReader::Line MessageReader::read_line(std::string &line) {
  line.clear();
  bool too_long = false;
  for (;;) {
    int c = source_.next();
    if (c < 0) return Line::kEnd;
    if (c == '\n') break;
    if (line.size() < kMaxHeaderLine) line.push_back(static_cast<char>(c));
    else too_long = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return too_long ? Line::kTooLong : Line::kText;
}

// A decimal number of at most 9 digits, nothing else but blanks around it.
static bool parse_length(const std::string &value, std::size_t &length) {
  std::size_t i = 0, digits = 0;
  length = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) i++;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); i++, digits++) {
    if (digits == 9) return false;
    length = length * 10 + static_cast<std::size_t>(value[i] - '0');
  }
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) i++;
  return digits > 0 && i == value.size();
}

static bool is_content_length(const std::string &name) {
  static const char want[] = "content-length";
  if (name.size() != sizeof want - 1) return false;
  for (std::size_t i = 0; i < name.size(); i++)
    if (std::tolower(static_cast<unsigned char>(name[i])) != want[i]) return false;
  return true;
}

Frame MessageReader::read_body(std::size_t length) {
  Frame frame{Frame::kMessage, {}, {}};
  bool keep = length <= kMaxBody;
  if (keep) frame.body.reserve(length);
  for (std::size_t i = 0; i < length; i++) {
    int c = source_.next();
    if (c < 0) return {Frame::kEnd, {}, {}};
    if (keep) frame.body.push_back(static_cast<char>(c));
  }
  if (!keep) return {Frame::kMalformed, {}, "message longer than the limit of 16 MiB"};
  return frame;
}

// message: header-line* empty-line body
Frame MessageReader::next() {
  std::string line, error;
  bool have_length = false, any_header = false;
  std::size_t length = 0;
  for (;;) {
    Line got = read_line(line);
    if (got == Line::kEnd) return {Frame::kEnd, {}, {}};
    if (got == Line::kTooLong) error = "header line too long";
    if (line.empty()) {
      if (!any_header) continue;  // blank lines between messages
      break;
    }
    any_header = true;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (error.empty()) error = "header line without a colon";
      continue;
    }
    if (!is_content_length(line.substr(0, colon))) continue;
    if (have_length || !parse_length(line.substr(colon + 1), length)) {
      if (error.empty()) error = "bad Content-Length header";
      continue;
    }
    have_length = true;
  }
  if (!have_length && error.empty()) error = "no Content-Length header";
  if (!error.empty()) {
    // A usable length still tells where the next message starts.
    if (have_length && read_body(length).kind == Frame::kEnd) return {Frame::kEnd, {}, {}};
    return {Frame::kMalformed, {}, error};
  }
  return read_body(length);
}

bool write_message(const std::string &body, const std::function<bool(const char *, std::size_t)> &write) {
  std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return write(header.data(), header.size()) && write(body.data(), body.size());
}

}  // namespace morvel::lsp
