// The protocol's framing: header lines ("Content-Length: N"), an empty
// line, then N bytes of JSON. Bytes are fed in as they arrive; whole
// bodies come out.
#pragma once

#include <cstddef>
#include <string>

namespace dap {

class message_reader {
 public:
  static constexpr std::size_t HEADER_LIMIT = 8192;    // all header lines of one message
  static constexpr std::size_t BODY_LIMIT = 16 << 20;  // larger bodies end the session

  enum class result {
    body,       // *out holds a message body
    need_more,  // feed more bytes
    skipped,    // a header block without a usable length was dropped; *out says why
    fatal       // the stream cannot be followed any further; *out says why
  };

  void feed(const char* bytes, std::size_t count) { buffer_.append(bytes, count); }
  result next(std::string* out);

 private:
  result read_header(std::string* out);

  std::string buffer_;
  std::size_t at_ = 0;         // where the unread bytes start
  std::size_t body_size_ = 0;  // of the message whose header has been read
  bool in_body_ = false;
};

}  // namespace dap
