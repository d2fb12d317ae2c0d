// The adapter's loop (server.h): each framed message is parsed and handed
// to the session; a message that is not JSON is answered with an error and
// the loop goes on, a framing it cannot read past ends it.
#include "server.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "cli_io.h"

namespace dap {
namespace {

bool write_stdout(void*, const char* bytes, std::size_t count) {
  return cli::write_bytes(STDOUT_FILENO, bytes, count);
}

}  // namespace

void dispatch(session& s, channel& out, const std::string& body) {
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    out.fail_seq(0, "", "a message that is not valid JSON was ignored");
    std::fprintf(stderr, "morvel-dap: a message that is not valid JSON was ignored\n");
    return;
  }
  s.handle(message);
}

bool drain(message_reader& reader, session& s, channel& out) {
  std::string body;
  for (;;) {
    switch (reader.next(&body)) {
      case message_reader::result::body:
        dispatch(s, out, body);
        if (s.done()) return false;
        break;
      case message_reader::result::skipped:
        std::fprintf(stderr, "morvel-dap: ignored %s\n", body.c_str());
        out.console("morvel-dap: ignored " + body + "\n");
        break;
      case message_reader::result::fatal:
        std::fprintf(stderr, "morvel-dap: cannot go on after %s\n", body.c_str());
        return false;
      case message_reader::result::need_more: return true;
    }
  }
}

int serve_stdio() {
  std::signal(SIGPIPE, SIG_IGN);  // a vanished client shows as a failed write
  channel out(write_stdout, nullptr);
  session s(out);
  message_reader reader;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the client is gone
    reader.feed(buffer, static_cast<std::size_t>(n));
    if (!drain(reader, s, out)) return s.done() ? 0 : 1;
  }
  s.close();
  return 0;
}

}  // namespace dap
