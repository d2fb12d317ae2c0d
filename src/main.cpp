// The command line: morvel <filename>. Loads at most as many bytes as the
// loader keeps, runs them through the library over the stdio host, and turns
// a failed standard output into status 1 with a message.
#include <unistd.h>

#include <string>

#include "cli_io.h"
#include "morvel.h"

namespace {

constexpr std::size_t FILE_BYTES_READ = 10000;  // the loader keeps no more

int cannot_write() {
  cli::write_all(STDERR_FILENO, "morvel: cannot write standard output\n");
  return MORVEL_EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  cli::install_signal_handlers();
  if (argc != 2) {
    if (!cli::write_all(STDOUT_FILENO, "Usage: morvel <filename>\n")) return cannot_write();
    return MORVEL_EXIT_FAILURE;
  }
  std::string text;
  if (!cli::read_file(argv[1], FILE_BYTES_READ, text)) return MORVEL_EXIT_FAILURE;
  cli::stdio_host host;
  morvel_io io = host.io();
  morvel_options options;
  morvel_options_init(&options);
  options.interrupt = cli::interrupt_flag();
  int status = morvel_run_with(text.data(), text.size(), &io, &options);
  if (!host.out().flush()) return cannot_write();
  return cli::status_after_signal(status);
}
