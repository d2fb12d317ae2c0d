// The language server: JSON-RPC dispatch, the protocol's lifecycle and the
// open documents. Messages come in one at a time through handle(); replies
// and notifications leave through the send callback, in order.
#ifndef MORVEL_LSP_SERVER_H
#define MORVEL_LSP_SERVER_H

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "documents.h"

namespace morvel::lsp {

using nlohmann::json;

// JSON-RPC and protocol error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
  kRequestFailed = -32803,
};

// Thrown by a handler to answer with an error.
struct RpcError {
  int code;
  std::string message;
};

struct ServerOptions {
  std::string readme;  // where the diagnostics' links point: a URL without its anchor
};

class Server {
 public:
  using Send = std::function<void(const json &)>;
  Server(Send send, ServerOptions options);

  // One message's content; false once `exit` has come.
  bool handle(const std::string &body);
  // A frame the reader could not use.
  void malformed(const std::string &error);
  // The status to exit with: 0 after shutdown and exit, else 1.
  int exit_status() const { return shutdown_ ? 0 : 1; }
  const Documents &documents() const { return docs_; }

 private:
  using Handler = std::function<json(const json &params)>;
  using Notification = std::function<void(const json &params)>;

  void dispatch(const json &message);
  void reply_error(const json &id, int code, const std::string &message);
  json initialize(const json &params);
  void publish(const Document &doc);
  const Document &document(const json &params) const;
  void register_requests();
  void register_notifications();

  Send send_;
  ServerOptions options_;
  Documents docs_;
  std::map<std::string, Handler> requests_;
  std::map<std::string, Notification> notifications_;
  bool initialized_ = false, shutdown_ = false, exited_ = false;
};

}  // namespace morvel::lsp

#endif
