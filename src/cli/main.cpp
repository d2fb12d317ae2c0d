// The command line: morvel <filename>. Loads at most as many bytes as the
// loader keeps, runs them through the library over the stdio host, and turns
// a failed standard output into status 1 with a message, and so memory
// that ran out.
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include "cli_io.h"
#include "morvel.h"

namespace {

int cannot_write() {
  cli::write_all(STDERR_FILENO, "morvel: cannot write standard output\n");
  return MORVEL_EXIT_FAILURE;
}

int run(int argc, char** argv) {
  cli::install_signal_handlers();
  if (argc != 2) {
    if (!cli::write_all(STDOUT_FILENO, "Usage: morvel <filename>\n")) return cannot_write();
    return MORVEL_EXIT_FAILURE;
  }
  std::string text;
  // A signal while a FIFO waits for its writer ends the command.
  if (!cli::read_file(argv[1], cli::PROGRAM_BYTES_READ, text))
    return cli::status_after_signal(MORVEL_EXIT_FAILURE);
  auto host = std::make_unique<cli::stdio_host>();  // off the stack: it may be small
  morvel_io io = host->io();
  morvel_options options;
  morvel_options_init(&options);
  options.interrupt = cli::interrupt_flag();
  int status = morvel_run_with(text.data(), text.size(), &io, &options);
  if (!host->out().flush()) return cannot_write();
  if (status == MORVEL_EXIT_NO_MEMORY) status = cli::out_of_memory("morvel");
  return cli::status_after_signal(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (!cli::ensure_standard_descriptors("morvel")) return MORVEL_EXIT_FAILURE;
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return cli::out_of_memory("morvel");
  }
}
