"""Every feature of morvel-lsp through the protocol, on small programs.
Usage: features_test.py SECTION MORVEL_LSP"""
import sys

from client import Client

URI = "file:///work/scopes.mc"

# Written with \n, sent with CR LF. Lines (0-based):
SCOPES = """int total, Count;
int add(int a, int b)
{
  int total;
  total = a + b;
  if (a > 0) {
    int late;
    late = 1;
  }
  late = late + TOTAL;
  return total;
}
char main()
{
  int x;
  x = add(1, add(2, 3));
  total = x + count;
  print(total);
  x = getnum();
  return 0;
}
"""


def crlf(text):
    return text.replace("\n", "\r\n")


def at(line, character, uri=URI):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


def span(r):
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


def started(text=SCOPES, uri=URI):
    c = Client(SERVER, "--readme", "https://example.invalid/README.md")
    c.initialize()
    published = c.open(uri, crlf(text))
    return c, published


def test_diagnostics():
    text = "int main()\n{\n  // not a comment\n  return 0;\n}\n"
    c, published = started(text)
    assert published["version"] == 1
    [d] = [d for d in published["diagnostics"] if d["code"] == "line-comment"]
    assert span(d["range"]) == (2, 2, 2, 18), d
    assert d["severity"] == 1 and d["source"] == "morvel" and d["message"]
    assert d["codeDescription"]["href"] == "https://example.invalid/README.md#the-learners-check"
    # Incremental change: an edit that makes the line a real comment clears it.
    c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2}, "contentChanges": [
        {"range": {"start": {"line": 2, "character": 2}, "end": {"line": 2, "character": 4}}, "text": "/*"},
        {"range": {"start": {"line": 2, "character": 18}, "end": {"line": 2, "character": 18}}, "text": " */"}]})
    published = c.diagnostics(URI)
    assert published == {"uri": URI, "version": 2, "diagnostics": []}, published
    # A full change brings a finding back; warnings keep their own severity.
    c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 3}, "contentChanges": [
        {"text": crlf("int main()\n{\n  int i;\n  while (i < 3) {\n    i = i + 1;\n    return i;\n  }\n}\n")}]})
    published = c.diagnostics(URI)
    assert published["version"] == 3
    assert published["diagnostics"], published
    for d in published["diagnostics"]:
        assert d["severity"] in (1, 2, 3) and d["code"] and d["codeDescription"]["href"].endswith("#the-learners-check")
    # Diagnostics are per document.
    other = c.open("file:///work/clean.mc", crlf("int main()\n{\n  return 0;\n}\n"))
    assert other["diagnostics"] == []
    assert c.finish() == 0


def test_code_actions():
    text = "int main()\n{\n  // note\n  return 0;\n}\n"
    c, published = started(text)
    [d] = [d for d in published["diagnostics"] if d["code"] == "line-comment"]
    whole = {"start": {"line": 0, "character": 0}, "end": {"line": 5, "character": 0}}
    actions = c.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": d["range"],
                                                 "context": {"diagnostics": [d]}})
    [fix] = [a for a in actions if a["kind"] == "quickfix"]
    assert fix["diagnostics"][0]["code"] == "line-comment" and fix["isPreferred"]
    [edit] = fix["edit"]["changes"][URI]
    assert edit["newText"].startswith("/*") and edit["newText"].endswith("*/"), edit
    assert span(edit["range"]) == (2, 2, 2, 9), edit
    # The file has CR LF ends: nothing to convert.
    assert not [a for a in actions if a["kind"] == "source.convertLineEnds"]
    # A range away from the finding gets no quick fix.
    far = {"start": {"line": 3, "character": 0}, "end": {"line": 3, "character": 1}}
    assert not [a for a in c.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": far,
                                                              "context": {"diagnostics": []}})
                if a["kind"] == "quickfix"]
    # Bare LF and lone CR ends: the conversion edits each to CR LF, and
    # applying the edits gives the CR LF text.
    mixed = "int main()\n{\r  return 0;\r\n}\n"
    c.notify("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                        "contentChanges": [{"text": mixed}]})
    c.diagnostics(URI)
    actions = c.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": whole,
                                                 "context": {"diagnostics": []}})
    [convert] = [a for a in actions if a["kind"] == "source.convertLineEnds"]
    assert convert["title"] == "Convert line ends to CR LF"
    assert apply(mixed, convert["edit"]["changes"][URI]) == "int main()\r\n{\r\n  return 0;\r\n}\r\n"
    # `only` keeps what the client asks for.
    only = c.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": whole,
                                              "context": {"diagnostics": [], "only": ["quickfix"]}})
    assert all(a["kind"] == "quickfix" for a in only)
    only = c.call("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": whole,
                                              "context": {"diagnostics": [], "only": ["source"]}})
    assert [a["kind"] for a in only] == ["source.convertLineEnds"]
    assert c.finish() == 0


def apply(text, edits):
    """Applies LSP edits (UTF-16 = bytes here: ASCII) to text, last first."""
    lines_start = [0]
    i = 0
    while i < len(text):
        if text[i] == "\r" and text[i + 1:i + 2] == "\n":
            i += 1
        if text[i] in "\r\n":
            lines_start.append(i + 1)
        i += 1

    def offset(p):
        return lines_start[p["line"]] + p["character"]
    for e in sorted(edits, key=lambda e: offset(e["range"]["start"]), reverse=True):
        text = text[:offset(e["range"]["start"])] + e["newText"] + text[offset(e["range"]["end"]):]
    return text


def test_symbols():
    c, _ = started()
    symbols = c.call("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    assert [(s["name"], s["kind"], s["detail"]) for s in symbols] == [
        ("total", 13, "int total"), ("Count", 13, "int Count"),
        ("add", 12, "int add(int a, int b)"), ("main", 12, "char main()")]
    add = symbols[2]
    assert [(p["name"], p["detail"]) for p in add["children"]] == [("a", "int a"), ("b", "int b")]
    assert span(add["selectionRange"]) == (1, 4, 1, 7)
    assert span(add["range"])[:3] == (1, 0, 11), add["range"]  # the whole definition
    c.open("file:///work/other.mc", crlf("int helper()\n{\n  return 1;\n}\nint totals;\n"))
    found = c.call("workspace/symbol", {"query": "TOT"})
    assert sorted((s["name"], s["location"]["uri"]) for s in found) == [
        ("total", URI), ("totals", "file:///work/other.mc")], found
    everything = c.call("workspace/symbol", {"query": ""})
    assert {s["name"] for s in everything} == {"total", "Count", "add", "main", "helper", "totals"}
    assert c.finish() == 0


def locations(result):
    return sorted((r["range"]["start"]["line"], r["range"]["start"]["character"]) for r in result)


def test_navigation():
    c, _ = started()
    cases = [
        # position, its definition: a local hides the global; names are case-insensitive
        ((4, 3), (3, 6)),    # total in add: add's local
        ((9, 16), (3, 6)),   # TOTAL in add: add's local too
        ((16, 3), (0, 4)),   # total in main: the global
        ((16, 15), (0, 11)), # count: Count
        ((4, 10), (1, 12)),  # a: the parameter
        ((15, 7), (1, 4)),   # add: the function
        ((9, 3), (6, 8)),    # late, outside its block: still the block's local
    ]
    for position, definition in cases:
        result = c.call("textDocument/definition", at(*position))
        assert (result["range"]["start"]["line"], result["range"]["start"]["character"]) == definition, position
        assert result["uri"] == URI
    # Built-ins, keywords, numbers and blanks have no definition.
    for position in ((17, 3), (10, 3), (15, 10), (2, 0)):
        assert c.call("textDocument/definition", at(*position)) is None, position
    # References of the global: declaration, main's uses; not add's local.
    assert locations(c.call("textDocument/references", dict(at(0, 5), context={"includeDeclaration": True}))) == [
        (0, 4), (16, 2), (17, 8)]
    assert locations(c.call("textDocument/references", dict(at(16, 2), context={"includeDeclaration": False}))) == [
        (16, 2), (17, 8)]
    # ... and of add's local total, from its use in return.
    assert locations(c.call("textDocument/references", dict(at(10, 10), context={"includeDeclaration": True}))) == [
        (3, 6), (4, 2), (9, 16), (10, 9)]
    assert c.call("textDocument/references", dict(at(17, 3), context={"includeDeclaration": True})) == []
    assert c.finish() == 0


def test_rename():
    c, _ = started()
    prepared = c.call("textDocument/prepareRename", at(9, 17))
    assert span(prepared["range"]) == (9, 16, 9, 21) and prepared["placeholder"] == "TOTAL"
    assert c.call("textDocument/prepareRename", at(17, 3)) is None  # a built-in
    edit = c.call("textDocument/rename", dict(at(4, 3), newName="sum"))
    assert locations(edit["changes"][URI]) == [(3, 6), (4, 2), (9, 16), (10, 9)]
    assert all(e["newText"] == "sum" for e in edit["changes"][URI])
    edit = c.call("textDocument/rename", dict(at(1, 5), newName="plus"))
    assert locations(edit["changes"][URI]) == [(1, 4), (15, 6), (15, 13)]
    refused = [
        ((1, 5), "main"),    # another function
        ((1, 5), "TOTAL"),   # a global, whatever its case
        ((4, 10), "b"),      # another parameter of the same function
        ((4, 10), "late"),   # a local of the same function
        ((14, 7), "count"),  # a global that main uses
        ((1, 5), "print"),   # a built-in
        ((1, 5), "while"),   # a keyword
        ((1, 5), "2x"),      # no name
        ((1, 5), "a b"),
        ((1, 5), "x" * 31),  # only 30 characters count
        ((17, 3), "y"),      # a built-in cannot be renamed
    ]
    for position, name in refused:
        reply = c.request("textDocument/rename", dict(at(*position), newName=name))
        assert reply.get("error", {}).get("code") == -32803, (position, name, reply)
    # A name that only another function's locals bear is fine.
    edit = c.call("textDocument/rename", dict(at(14, 7), newName="late"))
    assert locations(edit["changes"][URI]) == [(14, 6), (15, 2), (16, 10), (18, 2)]
    assert c.finish() == 0


def markdown(result):
    assert result["contents"]["kind"] == "markdown"
    return result["contents"]["value"]


def test_hover():
    c, _ = started()
    cases = [
        ((15, 7), ["int add(int a, int b)", "function"]),
        ((12, 6), ["char main()", "function"]),
        ((16, 3), ["int total", "global variable"]),
        ((4, 3), ["int total", "local variable of add"]),
        ((4, 10), ["int a", "parameter of add"]),
        ((17, 3), ["print(e);", "followed by one space"]),
        ((18, 8), ["getnum()", "A line without a number gives 0", "end of input", "white space and a sign"]),
        ((5, 3), ["`if (e) { ... }`"]),
    ]
    for position, parts in cases:
        text = markdown(c.call("textDocument/hover", at(*position)))
        for part in parts:
            assert part in text, (position, part, text)
    result = c.call("textDocument/hover", at(15, 7))
    assert span(result["range"]) == (15, 6, 15, 9)
    assert c.call("textDocument/hover", at(2, 0)) is None
    assert c.finish() == 0


def test_completion():
    c, _ = started()

    def labels(line, character):
        return {i["label"]: i for i in c.call("textDocument/completion", at(line, character))["items"]}
    in_add = labels(4, 2)
    for name in ("if", "while", "return", "end", "int", "getche", "putch", "puts", "print", "getnum",
                 "add", "main", "a", "b", "total", "Count"):
        assert name in in_add, name
    assert in_add["total"]["detail"] == "int total" and "local" in in_add["total"]["documentation"]["value"]
    assert "late" not in in_add  # declared later
    assert "x" not in in_add      # main's
    assert in_add["add"]["kind"] == 3 and in_add["a"]["kind"] == 6 and in_add["while"]["kind"] == 14
    in_main = labels(16, 2)
    assert "x" in in_main and "a" not in in_main and "late" not in in_main
    assert "global" in in_main["total"]["documentation"]["value"]
    assert "late" in labels(9, 2)  # after its declaration, also outside its block
    assert c.finish() == 0
    # Nothing inside a comment or a string; right after either, everything.
    c, _ = started('int main()\n{\n  /* a note */ print("text");\n  puts("open\n}\n')
    for position in ((2, 4), (2, 13), (2, 22), (3, 8)):
        assert labels(*position) == {}, position
    for position in ((2, 15), (2, 28)):
        assert "print" in labels(*position), position
    assert c.finish() == 0


def test_signature_help():
    c, _ = started()
    cases = [
        # position, label, active parameter
        ((15, 10), "int add(int a, int b)", 0),
        ((15, 17), "int add(int a, int b)", 0),  # the inner add's first argument
        ((15, 20), "int add(int a, int b)", 1),
        ((15, 22), "int add(int a, int b)", 1),  # after the inner call: the outer's second
        ((17, 8), "print(e);", 0),
    ]
    for position, label, active in cases:
        result = c.call("textDocument/signatureHelp", at(*position))
        assert result["signatures"][0]["label"] == label, (position, result)
        assert result["activeParameter"] == active, (position, result)
    assert c.call("textDocument/signatureHelp", at(16, 5)) is None  # no call here
    result = c.call("textDocument/signatureHelp", at(18, 13))
    assert result["signatures"][0]["label"] == "getnum()" and result["signatures"][0]["parameters"] == []
    assert c.finish() == 0


def test_semantic_tokens():
    c, _ = started()
    types = ["function", "variable", "parameter", "keyword"]
    modifiers = ["declaration", "defaultLibrary", "globalScope", "functionScope"]
    data = c.call("textDocument/semanticTokens/full", {"textDocument": {"uri": URI}})["data"]
    assert len(data) % 5 == 0
    tokens, line, col = {}, 0, 0
    for i in range(0, len(data), 5):
        dl, dc, length, kind, mods = data[i:i + 5]
        line, col = line + dl, (col + dc if dl == 0 else dc)
        tokens[(line, col)] = (length, types[kind], {m for b, m in enumerate(modifiers) if mods >> b & 1})
    expected = {
        (0, 0): (3, "keyword", set()),
        (0, 4): (5, "variable", {"declaration", "globalScope"}),
        (1, 4): (3, "function", {"declaration", "globalScope"}),
        (1, 12): (1, "parameter", {"declaration", "functionScope"}),
        (3, 6): (5, "variable", {"declaration", "functionScope"}),
        (4, 10): (1, "parameter", {"functionScope"}),
        (5, 2): (2, "keyword", set()),
        (15, 6): (3, "function", {"globalScope"}),
        (16, 2): (5, "variable", {"globalScope"}),
        (17, 2): (5, "function", {"defaultLibrary"}),
        (18, 6): (6, "function", {"defaultLibrary"}),
    }
    for place, token in expected.items():
        assert tokens.get(place) == token, (place, tokens.get(place), token)
    assert (2, 0) not in tokens  # a brace is no token
    assert c.finish() == 0


def test_utf16_columns():
    # A name after a comment holding characters of 1, 2 (UTF-16) units:
    # every range counts them as the client does.
    c, _ = started("/* é😀 */int x;\nint main()\n{\n  x = 1;\n  return x;\n}\n")
    symbols = c.call("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    assert span(symbols[0]["selectionRange"]) == (0, 13, 0, 14), symbols[0]
    assert locations(c.call("textDocument/references", dict(at(3, 2), context={"includeDeclaration": True}))) == [
        (0, 13), (3, 2), (4, 9)]
    assert c.finish() == 0


SECTIONS = {name[5:]: test for name, test in globals().items() if name.startswith("test_")}

if __name__ == "__main__":
    section, SERVER = sys.argv[1], sys.argv[2]
    SECTIONS[section]()
    print(f"{section}: passed")
