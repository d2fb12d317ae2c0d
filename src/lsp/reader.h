// The transport: messages framed by `Content-Length` headers, read from a
// byte source and written to a sink. The reader never trusts the peer: a
// header block it cannot use is reported and skipped, a body beyond the
// limit is drained without being kept, so memory stays bounded.
#ifndef MORVEL_LSP_READER_H
#define MORVEL_LSP_READER_H

#include <cstddef>
#include <functional>
#include <string>

namespace morvel::lsp {

// Where the bytes come from; next() returns -1 at the end of the input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int next() = 0;
};

// A file descriptor read through a buffer of its own.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  int next() override;

 private:
  int fd_;
  char buffer_[65536];
  std::size_t used_ = 0, filled_ = 0;
};

// Bytes held in memory (tests and the fuzzer).
class MemorySource : public ByteSource {
 public:
  MemorySource(const char *data, std::size_t size) : data_(data), size_(size) {}
  int next() override { return at_ < size_ ? static_cast<unsigned char>(data_[at_++]) : -1; }

 private:
  const char *data_;
  std::size_t size_, at_ = 0;
};

struct Frame {
  enum Kind { kMessage, kMalformed, kEnd } kind;
  std::string body;   // kMessage: the content
  std::string error;  // kMalformed: what was wrong
};

class MessageReader {
 public:
  static constexpr std::size_t kMaxBody = 16u << 20;
  static constexpr std::size_t kMaxHeaderLine = 4096;

  explicit MessageReader(ByteSource &source) : source_(source) {}
  Frame next();

 private:
  enum class Line { kText, kEnd, kTooLong };
  Line read_line(std::string &line);
  Frame read_body(std::size_t length);

  ByteSource &source_;
};

// Frames body with its header and hands the bytes to write; false when the
// sink failed.
bool write_message(const std::string &body, const std::function<bool(const char *, std::size_t)> &write);

}  // namespace morvel::lsp

#endif
