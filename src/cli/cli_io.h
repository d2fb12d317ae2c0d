// The stdio host of both commands: a morvel_io over standard input and
// output, the signal handling that turns SIGINT and SIGTERM into the end of
// a run with nothing printed lost, and the file loading they share.
//
// Standard output is buffered in a block, or by line on a terminal, and is
// flushed before the program waits for an input byte, so a prompt shows
// first. A failed write is remembered: the run ends and the command says so.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

#include "morvel.h"

namespace cli {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the command opens later lands on one: a program's output must not
// go into a trace file. The mode is the opposite of the descriptor's use, so
// that a write to a closed standard output still fails (status 1) and a read
// from a closed standard input still reads as its end. False, said on
// standard error, when /dev/null cannot be opened: the command must then
// refuse to run (status 1).
bool ensure_standard_descriptors(const char* command);

// Writes to a file descriptor through a buffer; after the first failed write
// every write fails, so a run cannot go on printing into a closed pipe.
class fd_writer {
 public:
  fd_writer(int fd, bool line_buffered);
  fd_writer(const fd_writer&) = delete;
  fd_writer& operator=(const fd_writer&) = delete;

  bool write(const char* bytes, std::size_t count);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  bool flush();
  bool failed() const { return failed_; }
  int error() const { return error_; }  // errno of the failed write
  bool line_buffered() const { return line_buffered_; }
  // Whether the last byte given was a line end (or none was given yet).
  bool at_line_start() const { return at_line_start_; }
  void assume_line_start() { at_line_start_ = true; }

 private:
  bool write_out(const char* bytes, std::size_t count);

  int fd_;
  bool line_buffered_;
  bool failed_ = false;
  bool at_line_start_ = true;
  int error_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Ignores SIGPIPE (a closed pipe shows as a failed write) and sets handlers
// for SIGINT and SIGTERM that store 128 + the signal's number, without
// SA_RESTART so a blocked read returns. A second signal of the same kind
// ends the process at once (the handler resets itself).
void install_signal_handlers();
// Nonzero (130, 143) once a signal came: the run's morvel_options.interrupt.
const volatile sig_atomic_t* interrupt_flag();
// The run's status, or the signal's when one came: the library may notice it
// only at the next loop pass or call, and a program whose read it cut short
// may even end first.
int status_after_signal(int status);
// Says "<command>: out of memory" on standard error; returns status 1.
int out_of_memory(const char* command);

// The io a run reads and writes through.
class stdio_host {
 public:
  stdio_host();
  morvel_io io() { return {read_byte, write, this}; }
  fd_writer& out() { return out_; }
  // Another writer to flush before input is waited for (the trace).
  void also_flush_before_input(fd_writer* other) { also_flush_ = other; }

 private:
  static int read_byte(void* ctx);
  static int write(void* ctx, const char* bytes, std::size_t count);
  bool refill();

  fd_writer out_;
  fd_writer* also_flush_ = nullptr;
  std::vector<char> input_;  // off the stack: start-up must fit a small one
  std::size_t input_at_ = 0;
  std::size_t input_size_ = 0;
  bool input_ended_ = false;
};

// How much of a program file a command hands the library: the loader's
// buffer, the text it keeps and its terminator; it reads no more.
constexpr std::size_t PROGRAM_BYTES_READ = MORVEL_TEXT_MAX + 1;

// The first `limit` bytes of a file; false (errno set) when it cannot be
// opened or read, a directory among them. A stop signal ends a wait for a
// FIFO's writer or for its bytes (errno EINTR).
bool read_file(const char* path, std::size_t limit, std::string& bytes);

// Writes every byte to a descriptor, unbuffered; false (errno set) when it
// failed. The protocol servers write their messages through it too.
bool write_bytes(int fd, const char* bytes, std::size_t count);
// The same for a whole message.
bool write_all(int fd, const std::string& text);

}  // namespace cli
