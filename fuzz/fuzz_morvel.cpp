// libFuzzer target: runs one program text in-process. The bytes after the
// first pair of zero bytes (which end the text anyway) are standard input.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string_view>

#include "morvel.h"

namespace {

// Standard output that takes a bounded amount and then fails, which also
// drives the interpreter's failed-output path.
class capped_buffer : public std::streambuf {
 public:
  explicit capped_buffer(std::size_t cap) : room_(cap) {}

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (room_ == 0) return traits_type::eof();
    --room_;
    return ch;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    std::streamsize taken = n < static_cast<std::streamsize>(room_) ? n : static_cast<std::streamsize>(room_);
    room_ -= static_cast<std::size_t>(taken);
    return taken;
  }

 private:
  std::size_t room_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::string_view program = all, input;
  if (auto split = all.find(std::string_view("\0\0", 2)); split != std::string_view::npos) {
    program = all.substr(0, split);
    input = all.substr(split + 2);
  }
  std::istringstream in{std::string(input)};
  capped_buffer sink(1 << 16);
  std::ostream out(&sink);
  morvel::run_options opts;
  opts.max_tokens = 100000;  // an interpreted endless loop ends the run
  morvel::run_source(program, in, out, opts);
  return 0;
}
