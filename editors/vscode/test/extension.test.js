// The extension's wiring, with VS Code's API and the language client
// replaced by recorders: it starts the configured morvel-lsp for the
// language morvel, and turns the server's line-end action into the
// command that switches the document's line ends.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Module = require("node:module");

const seen = { clients: [], commands: {}, edits: [], adapters: {} };
class CodeAction {
  constructor(title, kind) { Object.assign(this, { title, kind }); }
}
const vscode = {
  CodeAction,
  EndOfLine: { CRLF: 2 },
  TextEdit: { setEndOfLine: (eol) => ({ eol }) },
  WorkspaceEdit: class { set(uri, edits) { this.uri = uri; this.edits = edits; } },
  commands: { registerCommand: (name, fn) => { seen.commands[name] = fn; return { dispose() {} }; } },
  debug: {
    registerDebugAdapterDescriptorFactory: (type, factory) => { seen.adapters[type] = factory; return { dispose() {} }; },
  },
  DebugAdapterExecutable: class { constructor(command, args) { Object.assign(this, { command, args }); } },
  workspace: {
    getConfiguration: (section) => ({
      get: (key, fallback) =>
        ({ "morvel.server:path": "/opt/morvel-lsp", "morvel:debugger.path": "/opt/morvel-dap" })[`${section}:${key}`] ??
        fallback,
    }),
    openTextDocument: async (uri) => ({ uri }),
    applyEdit: async (edit) => { seen.edits.push(edit); return true; },
  },
};
class LanguageClient {
  constructor(id, name, server, options) {
    Object.assign(this, { id, server, options, started: false });
    seen.clients.push(this);
  }
  start() { this.started = true; }
  stop() { this.started = false; }
}
const load = Module._load;
Module._load = function (request, ...rest) {
  if (request === "vscode") return vscode;
  if (request === "vscode-languageclient/node") return { LanguageClient };
  return load.call(this, request, ...rest);
};
const extension = require("../extension.js");
const manifest = require("../package.json");

test("activate starts morvel-lsp for morvel documents", () => {
  extension.activate({ subscriptions: [] });
  const [client] = seen.clients;
  assert.deepStrictEqual(client.server, { command: "/opt/morvel-lsp", args: [] });
  assert.deepStrictEqual(client.options.documentSelector, [{ language: "morvel" }]);
  assert.ok(client.started);
  extension.deactivate();
  assert.ok(!client.started);
});

test("the line-end action becomes a switch of the document's line ends", async () => {
  const { provideCodeActions } = seen.clients[0].options.middleware;
  const fix = { title: "Write /* */", kind: { value: "quickfix" }, edit: {} };
  const convert = { title: "Convert line ends to CR LF", kind: { value: "source.convertLineEnds" }, edit: {} };
  const doc = { uri: "file:///p.mc" };
  const actions = await provideCodeActions(doc, null, null, null, async () => [fix, convert]);
  assert.strictEqual(actions[0], fix);
  assert.strictEqual(actions[1].edit, undefined);
  assert.deepStrictEqual(actions[1].command,
                         { title: convert.title, command: "morvel.convertToCrLf", arguments: [doc.uri] });
  await seen.commands["morvel.convertToCrLf"](doc.uri);
  assert.deepStrictEqual(seen.edits[0].edits, [{ eol: 2 }]);
  assert.deepStrictEqual(await provideCodeActions(doc, null, null, null, async () => null), []);
});

test("the debugger: its contributions from debugger.json, and morvel-dap as its adapter", () => {
  const fragment = require("../debugger.json");
  assert.deepStrictEqual(manifest.contributes.debuggers, fragment.contributes.debuggers);
  assert.deepStrictEqual(manifest.contributes.breakpoints, fragment.contributes.breakpoints);
  for (const [key, value] of Object.entries(fragment.contributes.configuration.properties))
    assert.deepStrictEqual(manifest.contributes.configuration.properties[key], value, key);
  for (const event of fragment.activationEvents) assert.ok(manifest.activationEvents.includes(event), event);
  const adapter = seen.adapters.morvel.createDebugAdapterDescriptor({});
  assert.deepStrictEqual({ ...adapter }, { command: "/opt/morvel-dap", args: [] });
});
