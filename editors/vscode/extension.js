// The morvel extension: starts morvel-lsp for morvel files and hands it the
// open documents, and runs morvel-dap for the debugger of type morvel. Line ends: VS Code keeps a document's line ends when an
// edit inserts text, so the server's "convert line ends to CR LF" action is
// carried out here, by switching the document's line end instead.
"use strict";
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

function serverOptions() {
  const config = vscode.workspace.getConfiguration("morvel.server");
  return { command: config.get("path", "morvel-lsp"), args: config.get("arguments", []) };
}

async function toCrLf(uri) {
  const doc = await vscode.workspace.openTextDocument(uri);
  const edit = new vscode.WorkspaceEdit();
  edit.set(doc.uri, [vscode.TextEdit.setEndOfLine(vscode.EndOfLine.CRLF)]);
  await vscode.workspace.applyEdit(edit);
}

// Rewrites the server's line-end action into the command above.
async function provideCodeActions(document, range, context, token, next) {
  const actions = (await next(document, range, context, token)) || [];
  return actions.map((action) => {
    if (!action.kind || action.kind.value !== "source.convertLineEnds") return action;
    const converted = new vscode.CodeAction(action.title, action.kind);
    converted.command = { title: action.title, command: "morvel.convertToCrLf", arguments: [document.uri] };
    return converted;
  });
}

// The debug adapter, started afresh for each debugging session.
const debugAdapters = {
  createDebugAdapterDescriptor() {
    const path = vscode.workspace.getConfiguration("morvel").get("debugger.path") || "morvel-dap";
    return new vscode.DebugAdapterExecutable(path, []);
  },
};

function activate(context) {
  context.subscriptions.push(vscode.commands.registerCommand("morvel.convertToCrLf", toCrLf));
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory("morvel", debugAdapters));
  client = new LanguageClient("morvel", "morvel", serverOptions(), {
    documentSelector: [{ language: "morvel" }],
    middleware: { provideCodeActions },
  });
  client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
