// The language server from its input bytes on: the message reader's
// framing, JSON-RPC dispatch and every request on whatever documents the
// input opens and edits. Every reply must be JSON the server can write.
#include <cstddef>
#include <cstdint>

#include "lsp/reader.h"
#include "lsp/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  morvel::lsp::Server server(
      [](const nlohmann::json &message) {
        (void)message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      },
      {"file:///README.md"});
  morvel::lsp::MemorySource source(reinterpret_cast<const char *>(data), size);
  morvel::lsp::MessageReader reader(source);
  for (;;) {
    morvel::lsp::Frame frame = reader.next();
    if (frame.kind == morvel::lsp::Frame::kEnd) break;
    if (frame.kind == morvel::lsp::Frame::kMalformed) server.malformed(frame.error);
    else if (!server.handle(frame.body)) break;
  }
  return 0;
}
