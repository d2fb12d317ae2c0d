// The whole of morvel-trace as a function of its command line and of the
// world it reads and writes: main hands it the process's files and streams,
// the fuzz target in-memory ones.
#pragma once

#include <string>

#include "cli_io.h"
#include "morvel.h"
#include "options.h"

namespace trace {

// Where the traced program reads and writes.
struct program_streams {
  morvel_io io;
  cli::fd_writer* output;  // what io writes through; flushed after the run
};

class world {
 public:
  virtual ~world() = default;
  // The first `limit` bytes of the program file; false with errno set.
  virtual bool read_program(const std::string& path, std::size_t limit, std::string& bytes) = 0;
  // Why --output may not name its file (a directory, or an input the trace
  // would overwrite), or "".
  virtual std::string output_refusal(const trace_options& options) = 0;
  // The trace's descriptor (standard error's for an empty path); -1 with
  // errno set. close_trace gets every descriptor open_trace opened.
  virtual int open_trace(const std::string& path) = 0;
  virtual void close_trace(int fd) = 0;
  // Output and trace must then keep their order.
  virtual bool shares_destination(int trace_fd) = 0;
  // Whole messages, unbuffered: standard output (false when not written)
  // and standard error.
  virtual bool print(const std::string& text) = 0;
  virtual void tell(const std::string& text) = 0;
  // Just before the run: the program's streams, which flush `trace` before
  // they wait for input.
  virtual program_streams start_run(cli::fd_writer& trace) = 0;
  // The last word on the run's options (a fuzz target bounds every run).
  virtual void adjust(morvel_options&) {}
};

// main's status.
int run_command(int argc, const char* const* argv, world& outside);

}  // namespace trace
