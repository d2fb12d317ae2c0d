// Dispatch follows the protocol's lifecycle: before `initialize` every
// request is refused (ServerNotInitialized), after `shutdown` every request
// but a repeated shutdown is refused (InvalidRequest), and `exit` ends the
// loop. Unknown requests get MethodNotFound; unknown notifications, and
// `$/` ones, are dropped as the protocol asks.
#include "server.h"

#include "requests.h"

namespace morvel::lsp {

// Routes each JSON-RPC message by method name through one of two handler tables filled at
// construction: a message with an id is a request, one without is a notification. Request handlers
// return a result or throw, and dispatch() turns either into a reply; notification handlers keep
// docs_ current and send diagnostics. The flags initialized_, shutdown_ and exited_ decide what is
// accepted and when the caller's loop stops. The handlers capture this, so those in a copied or
// moved Server would still point at the old object.
Server::Server(Send send, ServerOptions options) : send_(std::move(send)), options_(std::move(options)) {
  register_requests();
  register_notifications();
}

void Server::reply_error(const json &id, int code, const std::string &message) {
  send_({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

// The id of an unusable frame is unknown, so the reply carries a null one.
void Server::malformed(const std::string &error) { reply_error(nullptr, kParseError, error); }

bool Server::handle(const std::string &body) {
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
  json message = json::parse(body, nullptr, false);
  if (message.is_discarded()) {
    reply_error(nullptr, kParseError, "the message is not JSON");
    return !exited_;
  }
  dispatch(message);
  return !exited_;
}

// A fractional number is refused: a request with id 1.5 gets an InvalidRequest error whose id is
// null.
static bool valid_id(const json &id) { return id.is_string() || id.is_number_integer() || id.is_null(); }

// Checks go from the message's shape to the lifecycle to the method name, so an unknown request
// before initialize gets ServerNotInitialized, not MethodNotFound.
void Server::dispatch(const json &message) {
  if (!message.is_object()) return reply_error(nullptr, kInvalidRequest, "a message must be an object");
  auto method = message.find("method");
  bool has_id = message.contains("id");
  // An explicit null id still makes a request and gets a reply; leaving the id out makes a
  // notification.
  json id = has_id ? message["id"] : json(nullptr);
  if (method == message.end()) {
    if (has_id && (message.contains("result") || message.contains("error"))) return;  // a reply to us
    return reply_error(valid_id(id) ? id : json(nullptr), kInvalidRequest, "no method");
  }
  if (!method->is_string() || (has_id && !valid_id(id)))
    return reply_error(valid_id(id) ? id : json(nullptr), kInvalidRequest, "bad method or id");
  const std::string &name = method->get_ref<const std::string &>();
  // Missing params become an empty object, so a handler that needs a key throws from at() and the
  // client sees InvalidParams.
  json params = message.value("params", json::object());
  if (!has_id) {
    // This comes before the lifecycle check so that exit works even without initialize. It has no
    // table entry: the flag makes handle() return false.
    if (name == "exit") exited_ = true;
    if (!initialized_ && name != "exit") return;
    auto found = notifications_.find(name);
    if (found == notifications_.end()) return;
    try {
      found->second(params);
    } catch (const std::exception &) {
      // A notification gets no reply; a bad one changes nothing.
    }
    return;
  }
  if (!initialized_ && name != "initialize")
    return reply_error(id, kServerNotInitialized, "initialize first");
  if (shutdown_ && name != "shutdown") return reply_error(id, kInvalidRequest, "the server is shut down");
  auto found = requests_.find(name);
  if (found == requests_.end()) return reply_error(id, kMethodNotFound, "unknown method: " + name);
  // RpcError is not a std::exception and needs its own clause; json::exception is one, so it must
  // be caught before the general clause or bad params would be reported as internal errors.
  try {
    json result = found->second(params);
    send_({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
  } catch (const RpcError &error) {
    reply_error(id, error.code, error.message);
  } catch (const json::exception &error) {
    reply_error(id, kInvalidParams, std::string("bad params: ") + error.what());
  } catch (const std::exception &error) {
    reply_error(id, kInternalError, error.what());  // the server goes on
  }
}

// A missing or non-string uri throws a JSON error and an unopened document an RpcError; dispatch()
// answers both with InvalidParams.
const Document &Server::document(const json &params) const {
  const std::string &uri = params.at("textDocument").at("uri").get_ref<const std::string &>();
  const Document *doc = docs_.find(uri);
  if (!doc) throw RpcError{kInvalidParams, "document not open: " + uri};
  return *doc;
}

json Server::initialize(const json &params) {
  // The flag is set after both checks, so a refused call leaves the server uninitialized and the
  // client can try again. Absent params pass as an empty object, but an explicit null is refused.
  if (initialized_) throw RpcError{kInvalidRequest, "initialize was already called"};
  if (!params.is_object()) throw RpcError{kInvalidParams, "params must be an object"};
  initialized_ = true;
  // The 2 is the protocol's incremental sync, which lets didChange send ranges instead of whole
  // texts.
  json sync = {{"openClose", true}, {"change", 2}};
  // Each provider announced here has its handler in register_requests(), so the two must change
  // together.
  json capabilities = {
      {"positionEncoding", "utf-16"},
      {"textDocumentSync", sync},
      {"hoverProvider", true},
      {"completionProvider", {{"triggerCharacters", json::array()}, {"resolveProvider", false}}},
      {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}},
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"codeActionProvider", {{"codeActionKinds", {"quickfix", "source.convertLineEnds"}}}},
      {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}}},
  };
  return {{"capabilities", capabilities},
          {"serverInfo", {{"name", "morvel-lsp"}, {"version", MORVEL_LSP_VERSION}}}};
}

// The list is complete and replaces the client's earlier one for this uri; the version tells which
// text it belongs to.
void Server::publish(const Document &doc) {
  send_({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params",
          {{"uri", doc.uri}, {"version", doc.version}, {"diagnostics", diagnostics(doc, options_.readme)}}}});
}

void Server::register_requests() {
  requests_["initialize"] = [this](const json &params) { return initialize(params); };
  // Only the flag changes: the loop runs on until exit or the end of input, and exit_status()
  // gives 0 from here on.
  requests_["shutdown"] = [this](const json &) {
    shutdown_ = true;
    return json(nullptr);
  };
  // Handlers capture this by copy, since the local is gone by the time they run.
  auto at = [](const json &params) { return position_from(params.at("position")); };
  requests_["textDocument/hover"] = [this, at](const json &p) { return hover(document(p), at(p)); };
  requests_["textDocument/completion"] = [this, at](const json &p) { return completion(document(p), at(p)); };
  requests_["textDocument/signatureHelp"] = [this, at](const json &p) {
    return signature_help(document(p), at(p));
  };
  requests_["textDocument/definition"] = [this, at](const json &p) { return definition(document(p), at(p)); };
  requests_["textDocument/references"] = [this, at](const json &p) {
    // A client that leaves out context or the flag gets the declaration too.
    bool with_declaration = p.value("context", json::object()).value("includeDeclaration", true);
    return references(document(p), at(p), with_declaration);
  };
  requests_["textDocument/prepareRename"] = [this, at](const json &p) {
    return prepare_rename(document(p), at(p));
  };
  requests_["textDocument/rename"] = [this, at](const json &p) {
    return rename(document(p), at(p), p.at("newName").get<std::string>());
  };
  requests_["textDocument/documentSymbol"] = [this](const json &p) { return document_symbols(document(p)); };
  requests_["workspace/symbol"] = [this](const json &p) {
    return workspace_symbols(docs_, p.value("query", std::string()));
  };
  requests_["textDocument/codeAction"] = [this](const json &p) {
    return code_actions(document(p), p, options_.readme);
  };
  requests_["textDocument/semanticTokens/full"] = [this](const json &p) {
    return semantic_tokens(document(p));
  };
}

void Server::register_notifications() {
  notifications_["textDocument/didOpen"] = [this](const json &params) {
    const json &item = params.at("textDocument");
    const std::string &uri = item.at("uri").get_ref<const std::string &>();
    docs_.open(uri, item.at("text").get<std::string>(), item.value("version", 0LL));
    publish(*docs_.find(uri));
  };
  notifications_["textDocument/didChange"] = [this](const json &params) {
    const json &item = params.at("textDocument");
    const std::string &uri = item.at("uri").get_ref<const std::string &>();
    long long version = item.value("version", 0LL);
    for (const json &change : params.at("contentChanges")) {
      std::optional<Range> range;
      // Without a range the change is passed on with an empty optional, the protocol's form for
      // replacing the whole text.
      if (change.contains("range")) range = range_from(change["range"]);
      if (!docs_.change(uri, range, change.at("text").get<std::string>(), version)) return;
    }
    // Diagnostics are computed once, after the last change of the batch, not for each step.
    if (const Document *doc = docs_.find(uri)) publish(*doc);
  };
  notifications_["textDocument/didClose"] = [this](const json &params) {
    const std::string &uri = params.at("textDocument").at("uri").get_ref<const std::string &>();
    if (!docs_.find(uri)) return;
    docs_.close(uri);
    // An empty list clears the markers the client still shows for the closed document.
    send_({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  };
}

}  // namespace morvel::lsp
