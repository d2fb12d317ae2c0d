// libFuzzer target: morvel-trace's whole command, its command line and the
// program text together, over an in-memory world. An input is
//   WORD \0 WORD ... \0\0 PROGRAM [\0\0 STANDARD-INPUT]
// and the words become the options, before the file name prog.c; an input
// without a pair of zero bytes is a program run with no options. The trace
// and the program's output go to /dev/null; an odd-sized input has them
// share a destination, as on a terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace {

constexpr std::string_view PAIR("\0\0", 2);

int null_fd() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

class fuzz_world : public trace::world {
 public:
  fuzz_world(std::string_view program, std::string_view input, bool shared)
      : program_(program), input_(input), shared_(shared) {}

  bool read_program(const std::string&, std::size_t limit, std::string& bytes) override {
    bytes.assign(program_.substr(0, limit));
    return true;
  }
  std::string output_refusal(const trace::trace_options&) override { return ""; }
  int open_trace(const std::string&) override { return null_fd(); }
  void close_trace(int) override {}
  bool shares_destination(int) override { return shared_; }
  bool print(const std::string& text) override { return !text.empty(); }
  void tell(const std::string&) override {}

  trace::program_streams start_run(cli::fd_writer&) override {
    output_.emplace(null_fd(), shared_);
    return {{read_byte, write, this}, &*output_};
  }

  // An endless program ends within the fuzzer's timeout: without the caches
  // a statement may pass over the whole text.
  void adjust(morvel_options& options) override {
#ifdef MORVEL_NO_CACHES
    constexpr long long BOUND = 1000;
#else
    constexpr long long BOUND = 20000;
#endif
    if (options.max_statements == 0 || options.max_statements > BOUND) options.max_statements = BOUND;
  }

 private:
  static int read_byte(void* ctx) {
    auto* self = static_cast<fuzz_world*>(ctx);
    if (self->input_.empty()) return -1;
    auto byte = static_cast<unsigned char>(self->input_.front());
    self->input_.remove_prefix(1);
    return byte;
  }

  // Past 64 KB every write fails, which drives that path too.
  static int write(void* ctx, const char* bytes, std::size_t count) {
    auto* self = static_cast<fuzz_world*>(ctx);
    if (count > self->room_) return 1;
    self->room_ -= count;
    return self->output_->write(bytes, count) ? 0 : 1;
  }

  std::string_view program_;
  std::string_view input_;
  bool shared_;
  std::size_t room_ = 1 << 16;
  std::optional<cli::fd_writer> output_;
};

std::vector<std::string> words_of(std::string_view options) {
  std::vector<std::string> words;
  for (std::size_t start = 0;;) {
    std::size_t end = options.find('\0', start);
    words.emplace_back(options.substr(start, end - start));
    if (end == options.npos) return words;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  std::string_view program = all, input;
  if (auto split = all.find(PAIR); split != all.npos) {
    if (split > 0) words = words_of(all.substr(0, split));
    program = all.substr(split + 2);
    if (auto end = program.find(PAIR); end != program.npos) {
      input = program.substr(end + 2);
      program = program.substr(0, end);
    }
  }
  std::vector<const char*> argv{"morvel-trace"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back("prog.c");
  argv.push_back(nullptr);
  fuzz_world outside(program, input, size & 1);
  trace::run_command(static_cast<int>(argv.size() - 1), argv.data(), outside);
  return 0;
}
