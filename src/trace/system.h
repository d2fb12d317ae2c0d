// The world of a morvel-trace process: its files, standard streams and
// signals.
#pragma once

#include <optional>

#include "command.h"

namespace trace {

class system_world : public world {
 public:
  bool read_program(const std::string& path, std::size_t limit, std::string& bytes) override;
  std::string output_refusal(const trace_options& options) override;
  int open_trace(const std::string& path) override;
  void close_trace(int fd) override;
  bool shares_destination(int trace_fd) override;
  bool print(const std::string& text) override;
  void tell(const std::string& text) override;
  program_streams start_run(cli::fd_writer& trace) override;

 private:
  std::optional<cli::stdio_host> host_;
};

}  // namespace trace
