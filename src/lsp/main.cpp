// morvel-lsp: the language server, over standard input and output.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli_io.h"
#include "reader.h"
#include "server.h"

namespace {

// Runs the server as one loop: frames read from standard input go to the server, and its messages
// come back through a callback that frames them onto standard output. The flag connected ties the
// two ends, since a failed write clears it and the loop stops before reading another frame. End of
// input or handle() returning false ends the loop too, and the server's state then gives the exit
// status.
bool write_all(const char *bytes, std::size_t count) { return cli::write_bytes(STDOUT_FILENO, bytes, count); }

int usage(FILE *to, int status) {
  std::fputs(
      "Usage: morvel-lsp [--readme URL]\n"
      "The morvel language server: speaks the Language Server Protocol on standard input and output.\n"
      "  --readme URL  where the diagnostics' links point (default: the installed README)\n",
      to);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  morvel::lsp::ServerOptions options{MORVEL_README_URL};
  for (int i = 1; i < argc; i++) {
    // As the last argument, --readme has no value to take, so it falls through to the usage text
    // and status 2.
    if (!std::strcmp(argv[i], "--readme") && i + 1 < argc) options.readme = argv[++i];
    else if (!std::strcmp(argv[i], "--version"))
      return std::printf("morvel-lsp %s\n", MORVEL_LSP_VERSION) < 0;
    else if (!std::strcmp(argv[i], "--help")) return usage(stdout, 0);
    else if (!std::strcmp(argv[i], "--stdio")) continue;  // what some clients pass
    else return usage(stderr, 2);
  }
  signal(SIGPIPE, SIG_IGN);  // a client gone is seen as a failed write
  bool connected = true;
  morvel::lsp::Server server(
      [&connected](const nlohmann::json &message) {
        if (!connected) return;
        // Invalid UTF-8 in a string becomes U+FFFD here; under the default strict handler dump()
        // would throw.
        std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        connected = morvel::lsp::write_message(body, write_all);
      },
      options);
  morvel::lsp::FdSource input(0);
  morvel::lsp::MessageReader reader(input);
  while (connected) {
    morvel::lsp::Frame frame = reader.next();
    if (frame.kind == morvel::lsp::Frame::kEnd) break;
    if (frame.kind == morvel::lsp::Frame::kMalformed) server.malformed(frame.error);
    else if (!server.handle(frame.body)) break;
  }
  return server.exit_status();
}
