"""Protocol-level tests of morvel-lsp through its standard input and output:
the lifecycle, bad input of every kind, and document sync.
Usage: protocol_test.py SECTION MORVEL_LSP"""
import sys

from client import Client

URI = "file:///work/prog.mc"


def crlf(text):
    return text.replace("\n", "\r\n")


def error_code(reply):
    assert "error" in reply, reply
    return reply["error"]["code"]


def test_lifecycle(server):
    c = Client(server)
    # Before initialize every request is refused, a notification ignored.
    assert error_code(c.request("textDocument/hover", {})) == -32002
    c.notify("textDocument/didOpen", {"textDocument": {"uri": URI, "version": 1, "text": "x"}})
    result = c.initialize()
    caps = result["capabilities"]
    assert result["serverInfo"]["name"] == "morvel-lsp"
    assert caps["textDocumentSync"] == {"openClose": True, "change": 2}
    assert caps["positionEncoding"] == "utf-16"
    for provider in ("hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider",
                     "workspaceSymbolProvider", "renameProvider", "completionProvider",
                     "signatureHelpProvider", "codeActionProvider", "semanticTokensProvider"):
        assert provider in caps, provider
    assert "documentFormattingProvider" not in caps  # a formatter could break the CR LF rule
    # The open before initialize was dropped.
    assert error_code(c.request("textDocument/hover", {"textDocument": {"uri": URI},
                                                        "position": {"line": 0, "character": 0}})) == -32602
    assert error_code(c.request("initialize", {"capabilities": {}})) == -32600
    assert c.call("shutdown") is None
    assert error_code(c.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})) == -32600
    assert c.call("shutdown") is None  # a repeated shutdown is harmless
    c.notify("exit")
    assert c.wait() == 0


def test_exit_without_shutdown(server):
    c = Client(server)
    c.initialize()
    c.notify("exit")
    assert c.wait() == 1


def test_disconnect(server):
    # A client that goes away, between messages or inside one, ends the
    # server with status 1, and never with a crash.
    for tail in (b"", b"Content-Length: 100\r\n\r\n{\"jsonrpc\"", b"Content-Len"):
        c = Client(server)
        c.initialize()
        c.send_raw(tail)
        c.proc.stdin.close()
        assert c.wait() == 1, tail


def test_bad_messages(server):
    c = Client(server)
    c.initialize()
    cases = [  # raw bytes, the error code of the reply, whether the reply carries the id 7
        (b"Content-Length: 8\r\n\r\nnot json", -32700, False),
        (b"Content-Length: 2\r\n\r\n[]", -32600, False),
        (b"Content-Length: 2\r\n\r\n42", -32600, False),
        (b'Content-Length: 27\r\n\r\n{"jsonrpc":"2.0","id":7}   ', -32600, True),
        (b'Content-Length: 39\r\n\r\n{"jsonrpc":"2.0","id":7,"method":false}', -32600, True),
        (b'Content-Length: 43\r\n\r\n{"jsonrpc":"2.0","id":[1],"method":"hover"}', -32600, False),
        (b"Content-Type: text/plain\r\n\r\n", -32700, False),  # no length at all
        (b"Content-Length: x12\r\n\r\n", -32700, False),
        (b"Content-Length: 99999999999999\r\n\r\n", -32700, False),
        (b"Garbage without a colon\r\nContent-Length: 2\r\n\r\n{}", -32700, False),
    ]
    for raw, code, with_id in cases:
        c.send_raw(raw)
        reply = c.read()
        assert reply.get("error", {}).get("code") == code, (raw, reply)
        assert reply["id"] == (7 if with_id else None), (raw, reply)
    # Unknown methods: a request gets MethodNotFound, a notification nothing.
    c.notify("$/cancelRequest", {"id": 1})
    c.notify("made/up", {})
    assert error_code(c.request("made/up", {})) == -32601
    # Params of the wrong shape are InvalidParams.
    for params in ([], {"textDocument": 5}, {"textDocument": {"uri": URI}}, {"position": {"line": "a"}}):
        assert error_code(c.request("textDocument/hover", params)) == -32602, params
    # A bare LF as the header's line end is taken too.
    c.send_raw(b'Content-Length: 40\n\n{"jsonrpc":"2.0","id":99,"method":"x/y"}')
    assert c.read()["id"] == 99
    # The server still works after all of it.
    assert c.open(URI, crlf("int main()\n{\n  return 0;\n}\n"))["diagnostics"] == []
    assert c.finish() == 0


def test_unknown_documents(server):
    c = Client(server)
    c.initialize()
    other = {"textDocument": {"uri": "file:///never/opened.mc"}}
    at = dict(other, position={"line": 0, "character": 0})
    requests = [("textDocument/hover", at), ("textDocument/definition", at), ("textDocument/references", at),
                ("textDocument/completion", at), ("textDocument/signatureHelp", at),
                ("textDocument/rename", dict(at, newName="x")), ("textDocument/prepareRename", at),
                ("textDocument/documentSymbol", other), ("textDocument/semanticTokens/full", other),
                ("textDocument/codeAction", dict(other, range={"start": at["position"], "end": at["position"]},
                                                 context={"diagnostics": []}))]
    for method, params in requests:
        reply = c.request(method, params)
        assert error_code(reply) == -32602, method
        assert "never/opened.mc" in reply["error"]["message"]
    # Changes and closes of unknown documents change nothing and crash nothing.
    c.notify("textDocument/didChange", {"textDocument": {"uri": "file:///x.mc", "version": 2},
                                        "contentChanges": [{"text": "int"}]})
    c.notify("textDocument/didClose", {"textDocument": {"uri": "file:///x.mc"}})
    assert c.call("workspace/symbol", {"query": ""}) == []
    assert c.finish() == 0


def test_positions_far_out(server):
    # Positions past a line's or the text's end are clamped, never trusted.
    c = Client(server)
    c.initialize()
    c.open(URI, crlf("int main()\n{\n  return 0;\n}\n"))
    for line, character in ((0, 10**6), (10**6, 0), (-5, -5), (3, 2**31 - 1)):
        c.call("textDocument/hover", {"textDocument": {"uri": URI},
                                      "position": {"line": line, "character": character}})
        c.call("textDocument/completion", {"textDocument": {"uri": URI},
                                           "position": {"line": line, "character": character}})
    assert c.finish() == 0


def test_sync(server):
    c = Client(server)
    c.initialize()
    c.open(URI, crlf("int main()\n{\n  return 0;\n}\n"))
    uri = {"textDocument": {"uri": URI}}

    def names():
        return [s["name"] for s in c.call("textDocument/documentSymbol", uri)]

    def change(version, *changes):
        c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": version},
                                            "contentChanges": list(changes)})
        published = c.diagnostics(URI)
        assert published["version"] == version
        return published

    def edit(start, end, text):
        return {"range": {"start": {"line": start[0], "character": start[1]},
                          "end": {"line": end[0], "character": end[1]}}, "text": text}

    assert names() == ["main"]
    # Incremental: insert a global before main, then rename main by a
    # replacement, then two edits in one notification.
    change(2, edit((0, 0), (0, 0), "int total;\r\n"))
    assert names() == ["total", "main"]
    change(3, edit((1, 4), (1, 8), "start"))
    assert names() == ["total", "start"]
    change(4, edit((0, 4), (0, 9), "sum"), edit((1, 4), (1, 9), "go"))
    assert names() == ["sum", "go"]
    # A whole-text change replaces everything.
    change(5, {"text": crlf("int f()\n{\n  return 1;\n}\n")})
    assert names() == ["f"]
    # UTF-16 columns: an edit after a name holding a non-ASCII character and
    # one outside the basic plane counts them as 1 and 2 units.
    change(6, {"text": "/* é😀 */int x;\r\n"})
    change(7, edit((0, 13), (0, 14), "why"))
    assert names() == ["why"]
    # Closing clears the diagnostics and forgets the text.
    c.notify("textDocument/didClose", uri)
    assert c.diagnostics(URI)["diagnostics"] == []
    assert error_code(c.request("textDocument/documentSymbol", uri)) == -32602
    assert c.finish() == 0


SECTIONS = {name[5:]: test for name, test in globals().items() if name.startswith("test_")}

if __name__ == "__main__":
    section, server = sys.argv[1], sys.argv[2]
    SECTIONS[section](server)
    print(f"{section}: passed")
