"""A small JSON-RPC client for morvel-lsp: frames messages with
Content-Length headers over the server's standard input and output, and
reads its replies and notifications with a deadline, so that a server that
hangs fails the test instead of stalling it."""
import json
import os
import select
import subprocess


class Client:
    def __init__(self, server, *args):
        self.proc = subprocess.Popen([server, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 0
        self.notifications = []

    # ---- writing ----
    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def request(self, method, params=None):
        """Sends a request and returns its whole reply (result or error)."""
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.reply(self.next_id)

    def call(self, method, params=None):
        """A request that must succeed: its result."""
        reply = self.request(method, params)
        assert "error" not in reply, f"{method}: {reply}"
        return reply["result"]

    # ---- reading ----
    def _fill(self, timeout):
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            raise TimeoutError("no answer from the server")
        chunk = os.read(self.proc.stdout.fileno(), 65536)
        if not chunk:
            raise EOFError("the server closed its output")
        self.buffer += chunk

    def read(self, timeout=10):
        """The next message the server sends."""
        while b"\r\n\r\n" not in self.buffer:
            self._fill(timeout)
        header, rest = self.buffer.split(b"\r\n\r\n", 1)
        lengths = [line for line in header.split(b"\r\n") if line.lower().startswith(b"content-length:")]
        assert len(lengths) == 1, header
        length = int(lengths[0].split(b":")[1])
        while len(rest) < length:
            self._fill(timeout)
            rest = self.buffer.split(b"\r\n\r\n", 1)[1]
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def reply(self, id):
        while True:
            message = self.read()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            elif message.get("id") == id:
                return message

    def diagnostics(self, uri):
        """The next diagnostics published for uri (waiting for them)."""
        for i, message in enumerate(self.notifications):
            if message["method"] == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                del self.notifications[i]
                return message["params"]
        while True:
            message = self.read()
            if message.get("method") == "textDocument/publishDiagnostics" and message["params"]["uri"] == uri:
                return message["params"]
            if "method" in message:
                self.notifications.append(message)

    # ---- lifecycle ----
    def initialize(self):
        result = self.call("initialize", {"processId": os.getpid(), "rootUri": None, "capabilities": {}})
        self.notify("initialized", {})
        return result

    def open(self, uri, text, version=1):
        self.notify("textDocument/didOpen",
                    {"textDocument": {"uri": uri, "languageId": "morvel", "version": version, "text": text}})
        return self.diagnostics(uri)

    def finish(self, timeout=10):
        """shutdown, exit, and the exit status."""
        assert self.call("shutdown") is None
        self.notify("exit")
        return self.wait(timeout)

    def wait(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        finally:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait()
